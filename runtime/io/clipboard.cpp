/*
 * Moves values between the language and the system clipboard. read turns what the platform layer
 * reports into a string!, a block! of file! values or an image!, pushed on the evaluation stack.
 * write turns none!, string!, block! or image! into the matching platform call. Text crosses as
 * UTF-8, files as absolute paths, and images as PNG bytes that pass through a binary! on the
 * stack.
 */
#include "runtime/io/clipboard.h"

#include <span>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/os.h"
#include "runtime/core/raise.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/block/array.h"
#include "runtime/datatypes/image/image.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/string/binary.h"
#include "runtime/datatypes/string/buffer.h"
#include "runtime/text/unicode.h"

namespace vek::clipboard {

namespace system = platform::clipboard;

namespace {

// ---------------------------------------------------------------- reading

Cell* push_text(const std::vector<uint8_t>& utf8) {
    return string::load_push(utf8.data(), uint32_t(utf8.size()), string::Encoding::utf8);
}

Cell* push_files(const std::vector<std::string>& paths) {
    Cell* block = block::make_at(stack::push_cell(), int32_t(paths.size()));
    for (const std::string& path : paths) {
        // load_in puts each path's string into the block; its type is then changed, so every entry
        // is a file! rather than a string!.
        Cell* file = string::load_in(reinterpret_cast<const uint8_t*>(path.data()), uint32_t(path.size()), block,
                                     string::Encoding::utf8);
        set_type(file, TYPE_FILE);
    }
    return block;
}

// The bytes go through a binary!, as an image codec's input does.
Cell* push_image(const std::vector<uint8_t>& bytes) {
    Cell* binary = binary::load_push(bytes.data(), uint32_t(bytes.size()));
    // The image is copied over the binary's cell and the stack is cut to just above it, so the
    // answer takes the binary's place.
    Cell* image = image::from_binary(binary);
    *binary = *image;
    stack::top = binary + 1;
    return binary;
}

// ---------------------------------------------------------------- writing

// The UTF-8 of the text from its head.
std::string utf8_of(const Cell* text) {
    const SeriesBuffer* buffer = read_buffer(text);
    // The index is clamped to the length, so a head past the tail gives empty text; the size is
    // counted first so the string is sized exactly.
    uint32_t head = std::min(series_index(text), buffer->length());
    uint32_t size = unicode::utf8_size_of_range(buffer->at(head), buffer->at(buffer->length()), buffer->unit());
    std::string out(size, '\0');
    unicode::string_to_utf8(text, reinterpret_cast<uint8_t*>(out.data()), -1, false);
    return out;
}

std::span<const uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The absolute paths of the block's file! and string! values; a relative
// one is left out when the current directory has no name.
std::vector<std::string> paths_of(const Cell* block) {
    std::vector<std::string> paths;
    std::string directory;
    for (const Cell* value = block::read_head(block); value < block::read_tail(block); value++) {
        if (cell_type(value) != TYPE_FILE && cell_type(value) != TYPE_STRING) continue;
        std::string path = utf8_of(value);
        // A path holding a NUL byte is refused with invalid-arg rather than passed on.
        if (path.find('\0') != std::string::npos) fire(err::script::invalid_arg, value);
        if (!path.starts_with('/')) {
            // The current directory is fetched only when the first relative path is met, then
            // reused.
            if (directory.empty()) directory = platform::get_current_dir();
            if (directory.empty()) continue;
            // The separator is added only when missing: "/home/u" with "a.txt" gives
            // "/home/u/a.txt", while "/" gives "/a.txt".
            path = directory + (directory.ends_with('/') ? "" : "/") + path;
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

bool write_image(const Cell* value) {
    // An image with no pixels clears the clipboard instead of writing a PNG.
    if (image::pixel_count(value) == 0) return system::clear();
    Cell* mark = stack::top;
    const Cell* png = image::encode(value, nullptr, int32_t(image::FileFormat::png));
    const SeriesBuffer* buffer = read_buffer(png);
    uint32_t head = std::min(series_index(png), buffer->length());
    const auto* first = reinterpret_cast<const uint8_t*>(buffer->at(head));
    // The PNG bytes are copied out before the stack is cut back to mark, which drops the encoded
    // value.
    std::vector<uint8_t> bytes(first, first + (buffer->length() - head));
    stack::top = mark;
    return system::write_png(bytes);
}

}  // namespace

Cell* read() {
    system::Reading reading = system::read();
    switch (reading.status) {
    // A failed read answers false, kept apart from none for an empty clipboard.
    case system::Status::failed: return logic::push(false);
    case system::Status::empty: return none::push();
    case system::Status::ok: break;
    }
    switch (reading.kind) {
    case system::Kind::text: return push_text(reading.bytes);
    case system::Kind::files: return push_files(reading.paths);
    case system::Kind::image: return push_image(reading.bytes);
    }
    // Reached only for a kind not listed above.
    return none::push();
}

bool write(const Cell* value) {
    switch (cell_type(value)) {
    case TYPE_NONE: return system::clear();
    case TYPE_STRING: return system::write_text(bytes_of(utf8_of(value)));
    case TYPE_BLOCK: return system::write_files(paths_of(value));
    case TYPE_IMAGE: return write_image(value);
    // Any other type raises invalid-arg with the value.
    default: fire(err::script::invalid_arg, value);
    }
}

}  // namespace vek::clipboard
