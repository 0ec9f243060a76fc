/*
 * Converts file! values to the operating system's paths and back, reads a file's bytes, and raises
 * the access errors that name why a file could not be used. to_os_path builds the local text with
 * to_local_path in a scratch string on the evaluation stack, turns it into OS-name bytes and drops
 * the scratch cell again. read_bytes hands that path to the platform reader and turns each failed
 * status into an error. get_current_dir supplies the prefix for a full local path. Every error
 * with a cause goes through fail_with_cause, which pairs the target with the cause's word.
 */
#include "runtime/datatypes/string/file_path.h"

#include <string>
#include <utility>

#include "platform/os.h"
#include "runtime/core/raise.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/string/buffer.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/memory/series.h"
#include "runtime/text/unicode.h"

namespace vek::file {

namespace {

// An empty file, or one whose head is at the tail, counts as relative.
bool absolute(const Cell* file) {
    const SeriesBuffer* buffer = read_buffer(file);
    uint32_t head = series_index(file);
    return head < buffer->length() && string::get_char(buffer->at(head), buffer->unit()) == '/';
}

void append_text(const Cell* output, const Cell* source) {
    string::concatenate(const_cast<Cell*>(output), const_cast<Cell*>(source), -1, 0, false, string::Mode::append);
}

// What a series can hold: a larger read is refused before it is made.
constexpr size_t LONGEST_READ = size_t(INT32_MAX);

// The target is copied first: interning the cause's word may allocate.
[[noreturn]] void fail_with_cause(err::AnyId id, const Cell* target, const char* cause) {
    Cell held = *target;
    Cell word = word::unbound(TYPE_WORD, symbol::make(cause));
    fire(id, &held, &word);
}

}  // namespace

const char* cause_name(platform::FileFailure failure) {
    using platform::FileFailure;
    // none and failed share the fallback, so an unlisted failure is named "failed".
    switch (failure) {
    case FileFailure::not_found: return "not-found";
    case FileFailure::no_permission: return "no-permission";
    case FileFailure::is_directory: return "is-directory";
    case FileFailure::not_directory: return "not-directory";
    case FileFailure::no_space: return "no-space";
    case FileFailure::too_large: return "too-large";
    case FileFailure::no_memory: return "no-memory";
    case FileFailure::read_only: return "read-only";
    case FileFailure::none:
    case FileFailure::failed: break;
    }
    return "failed";
}

void to_local_path(const Cell* file, const Cell* output, bool full) {
    if (full && !absolute(file)) {
        // get_current_dir pushes a string; resetting the top drops it once its text has been
        // copied into the output.
        Cell* mark = stack::top;
        append_text(output, get_current_dir());
        stack::top = mark;
    }
    append_text(output, file);
}

Cell* to_vek_path(const Cell* path) {
    Cell* result = string::rs_make_at(stack::push_cell(), 16);
    append_text(result, path);
    return set_type(result, TYPE_FILE);
}

Cell* get_current_dir() {
    std::string dir = platform::get_current_dir();
    // An unnamed directory becomes ".", then "./"; "/home/x" becomes "/home/x/".
    if (dir.empty()) dir.push_back('.');
    if (dir.back() != '/') dir += '/';
    return string::load(reinterpret_cast<const uint8_t*>(dir.data()), uint32_t(dir.size()), nullptr,
                        string::Encoding::utf8);
}

// The local text is built in a string of its own, so that the conversion
// cache is not hung on the caller's cell.
const char* to_os_path(const Cell* file) {
    // A position of 0 or more means the text holds U+0000.
    if (string::find_char(file, 0) >= 0) fire(err::script::invalid_arg, file);
    Cell* mark = stack::top;
    Cell* local = string::rs_make_at(stack::push_cell(), 16);
    to_local_path(file, local, false);
    int32_t length = -1;
    const uint8_t* bytes = unicode::to_os_name_cstring(local, &length);
    // The scratch cell is dropped, but the returned bytes still live in the heap.
    stack::top = mark;
    return reinterpret_cast<const char*>(bytes);
}

std::vector<uint8_t> read_bytes(const Cell* file, int64_t offset, int64_t limit) {
    // The path is copied at once, since the bytes from to_os_path last only until the next
    // allocation.
    std::string path = to_os_path(file);
    platform::FileBytes got = platform::read_file(path.c_str(), offset, limit, LONGEST_READ);
    switch (got.status) {
    case platform::ReadStatus::ok: break;
    // Each of these cases raises, so control never reaches the next case or the return.
    case platform::ReadStatus::cannot_open: fail_to_open(file, got.failure);
    case platform::ReadStatus::too_long: fire(err::script::too_long);
    case platform::ReadStatus::no_memory: fire(err::internal::no_memory);
    }
    return std::move(got.bytes);
}

void fail_to_open(const Cell* target, platform::FileFailure failure) { fail_to_open(target, cause_name(failure)); }

void fail_to_open(const Cell* target, const char* cause) { fail_with_cause(err::access::cannot_open, target, cause); }

void fail_to_create(const Cell* target, platform::FileFailure failure) {
    fail_with_cause(err::access::no_create, target, cause_name(failure));
}

}  // namespace vek::file
