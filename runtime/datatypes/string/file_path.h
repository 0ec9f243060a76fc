// Conversions between file! values and the operating system's paths. A
// file! holds a POSIX path as it is: "/" separates names, a leading "/"
// makes it absolute, and no name is special (/c/x stays /c/x). So the local
// form of a file is its own text, and a local path is a file's text. Here
// too are the file's bytes as the file system gives them, and the error that
// tells why a file or a directory could not be used.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/files.h"
#include "runtime/core/cell.h"

namespace vek::file {

// Appends the file's text from its head to the output string. With full, a
// path that does not start with "/" gets the current directory in front.
void to_local_path(const Cell* file, const Cell* output, bool full);
// A new file! pushed on the evaluation stack holding the text of the path
// (a string-like value, from its head) unchanged.
Cell* to_vek_path(const Cell* path);

// A new string! pushed on the evaluation stack: the process's current
// directory, ending with "/". When the directory cannot be named (it was
// removed, or a parent cannot be read) it is "./", which still leads to it.
// A name that is not valid UTF-8 raises access invalid-utf8.
Cell* get_current_dir();

// The file's local form as NUL-terminated UTF-8, for the platform calls;
// the code points that stand for bytes of a name that is no UTF-8 (as a
// directory listing gives them, unicode::load_os_name) become those bytes.
// The bytes live in the Vek heap: they stay valid until the next allocation,
// or for as long as the returned pointer is held on the C++ stack. A file
// holding U+0000 raises script invalid-arg with the file: the system would
// cut the name short and reach another file.
const char* to_os_path(const Cell* file);

// The bytes of the file from offset on, at most limit of them (a negative
// limit reads to the end). Raises access cannot-open with the file and the
// cause when it cannot be opened or read (a directory too), script too-long
// past what a series holds (2 GiB), internal no-memory.
std::vector<uint8_t> read_bytes(const Cell* file, int64_t offset, int64_t limit);

// The word that names a failure, as the errors below give it: not-found,
// no-permission, is-directory, not-directory, no-space, too-large,
// no-memory, read-only, or failed for any other.
const char* cause_name(platform::FileFailure failure);

// Raises access cannot-open with the target (a file!, or the directory that
// could not be listed or entered) and, as its second argument, the word that
// names the failure: not-found, no-permission, is-directory, not-directory,
// no-space, too-large, no-memory, read-only, or failed for any other.
[[noreturn]] void fail_to_open(const Cell* target, platform::FileFailure failure);

// The same with the cause's word given by name, for a cause that the file
// system does not report (bad-data: a file that holds no value of the kind
// asked for).
[[noreturn]] void fail_to_open(const Cell* target, const char* cause);

// Raises access no-create with the directory or file that could not be made
// and the word that names the failure, as fail_to_open names it.
[[noreturn]] void fail_to_create(const Cell* target, platform::FileFailure failure);

}  // namespace vek::file
