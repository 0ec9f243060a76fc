// Files and directories over POSIX: reading and writing whole files or parts
// of them, directory listings, status, and the path operations (make,
// remove, rename). Each call opens what it needs and closes it before it
// returns; every descriptor is opened close-on-exec. Paths are NUL-terminated
// bytes as the system takes them. Failures come back as plain results (false,
// nullopt, a status), never as exceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vek::platform {

// ---------------------------------------------------------------- failures

// Why an operation on a file or directory failed, as its user is told.
enum class FileFailure : uint8_t {
    none,           // it did not fail
    not_found,      // nothing of that name, or a folder on the way missing
    no_permission,  // the file or a folder on the way may not be used so
    is_directory,   // a directory where a file was needed
    not_directory,  // something else where a directory was needed
    no_space,       // the file system, or the user's share of it, is full
    too_large,      // past the process's file-size limit or the largest size
    no_memory,      // the system, or the process, had no memory for it
    read_only,      // the file system is mounted read-only
    failed,         // any other cause
};

// The failure that an error number of the system (errno) stands for; never
// none, since it is asked only once something failed (0 gives failed).
FileFailure failure_of(int error_number);

// ---------------------------------------------------------------- reading

enum class ReadStatus : uint8_t {
    ok,
    cannot_open,  // the file could not be opened, positioned or read
    too_long,     // more than the caller's maximum would have come
    no_memory,    // the bytes found no room in memory
};

struct FileBytes {
    ReadStatus status;           // what came of the read
    FileFailure failure;         // why, when it is cannot_open
    std::vector<uint8_t> bytes;  // what was read, when it came out ok
};

// Reads the file from offset bytes on (0 from the start) up to limit bytes
// (a negative limit reads to the end of the file). Works alike on regular
// files and on files whose size reads 0 (pipes, devices, /proc): it reads
// until the end of the file, skipping the offset by reading where the file
// cannot be positioned. An offset past the end reads nothing. Asking for, or
// finding, more than max bytes gives too_long without reading them all.
FileBytes read_file(const char* path, int64_t offset, int64_t limit, size_t max);

// ---------------------------------------------------------------- writing

enum class WriteMode : uint8_t {
    replace,    // the file becomes the bytes
    append,     // the bytes go after the file's end
    at_offset,  // the bytes overwrite the file from the offset, the rest kept
};

// Writes all the bytes to the file, making it when it does not exist, so
// that a write that fails leaves what was there, and a signal that ends the
// process (Ctrl+C, SIGTERM, SIGHUP) waits until the file is whole again:
// - a missing file is written under a scratch name in its folder and
//   renamed to its name once every byte is in (never over a file made
//   meanwhile, which is then written as found), with the permissions a
//   plain create gives; a failed write leaves no file. A dangling symbolic
//   link makes its target so (the chain of links followed), and stays a
//   link;
// - a replacing write of a regular file the process may write goes to a new
//   file beside it (beside a symbolic link's target, not over the link),
//   with the old file's permissions less the set-user and set-group bits,
//   renamed over the old one. A file that may not be written is refused, as
//   opening it would be;
// - a file with more than one name, a file that a new one would not
//   replace without loss (no new file can be made or renamed beside it, or
//   the process cannot give it the old owner and group, or it would not
//   carry the same extended attributes or inode flags), and any appending
//   or positioned write, write the existing file, so every name sees the
//   bytes; a failed write is undone (the bytes it covered, copied first,
//   and the old length). When that copy cannot be taken the file is left
//   untouched: the reason it could not be read, or no_memory. A new file
//   that finds no room (to be made, written or named) fails the write with
//   no_space, the file untouched: writing it in place would need room too;
// - the file that the standard output or error writes to, under any name
//   (/dev/stdout, /proc/thread-self/fd/2, the file it is redirected to),
//   takes a replacing or appending write through the process's own
//   descriptor, after what went there before;
// - special files (devices, FIFOs) are written in place, as they are.
// Answers why the file could not be opened, positioned or copied, or why a
// byte was not written; failed when the file kept changing under the write;
// none when every byte was written.
[[nodiscard]] FileFailure write_file(const char* path, const void* bytes, size_t length, WriteMode mode, int64_t offset);

// ---------------------------------------------------------------- directories and status

struct DirectoryEntry {
    std::string name;  // the entry's name as the system holds it
    bool directory;    // a directory, or a symbolic link to one
};

struct DirectoryListing {
    FileFailure failure;                  // why it could not be listed; none when it was
    std::vector<DirectoryEntry> entries;  // the entries, when it was listed
};

// The entries of the directory but "." and "..", sorted by the bytes of
// their names.
DirectoryListing list_directory(const char* path);

// A moment of a file's history, in UTC.
struct FileTime {
    int32_t year, month, day;         // month and day from 1
    int32_t hour, minute, second;     // the time of day
    int32_t nanosecond;               // within the second
};

struct FileStatus {
    bool directory;     // a directory (symbolic links are followed)
    int64_t size;       // bytes, as the metadata gives them
    FileTime modified;  // the last modification of the contents
};

// The status of what the path names, following symbolic links; nullopt when
// there is nothing there or it cannot be reached.
std::optional<FileStatus> file_status(const char* path);

// Whether anything (file, directory, device) is there, following links.
bool path_exists(const char* path);

// Makes the directory (its permissions from the process's umask); answers
// why the system refused, none when it made it. Something of that name
// already there is is_directory when it is a directory, else not_directory.
[[nodiscard]] FileFailure make_directory(const char* path);

// Whether no user but the process's user and root could change where the
// path leads, as the kernel resolves it from /: each folder on the way, the
// last one too, is root's or the user's, and others may not write it
// without the sticky bit (nor its group, unless that is the user's private
// group: the user's primary group, with no other member in the group
// database and no other account's primary group), and each symbolic link
// on the way is root's or the user's (its owner may point it elsewhere at
// any time). The path may end in names that are not there yet, which the
// user would make, where no one else may add names; or at something that is
// not a folder and not another user's. Only the owners, the groups and the
// mode bits are looked at: folders owned by a user the system cannot name
// (in a container, one outside its user mapping) are taken as another's,
// and a group the user and group databases cannot answer for (one past
// their bounds among them) as another's too.
bool way_is_kept(const char* path);

// way_is_kept, and no one but the user and root may put a name in the
// folder the path leads to, for which the sticky bit does not do: what the
// user puts there later does not find another's in its place.
bool kept_from_others(const char* path);

// Makes a directory (when directory is true) or an empty file that only the
// process's user may use (modes 0700 and 0600, narrowed further by the
// umask), unless something of that name exists already, which is left as it
// is. False when the system refuses, and for a directory that exists but is
// not the user's alone: another user's, or one its group or others may
// write. False too, before anything is made, for a directory that another
// user could swap for their own later: unless the folder that holds it and
// every folder and link on the way to it pass way_is_kept, the folder
// itself there (a sticky folder such as /tmp will do: a directory another
// user made there first is not the user's alone, and refused).
bool make_private(const char* path, bool directory);

// Removes a file (not a directory) / an empty directory; false on failure.
bool remove_file(const char* path);
bool remove_directory(const char* path);

// Renames, never replacing: false when the target exists, as on any failure.
bool rename_no_replace(const char* from, const char* to);

}  // namespace vek::platform
