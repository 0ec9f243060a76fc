// Writing files so that a write that fails, or a signal that ends the
// process half-way through one, leaves what was there. One rule picks the
// way each file is written; the ways follow it.
#include "platform/descriptor.h"
#include "platform/files.h"
#include "platform/os.h"
#include "platform/signals.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vek::platform {

namespace {

// One write, as its caller asked for it.
struct Write {
    const char* path;      // the name the caller gave
    const uint8_t* bytes;  // what to write
    size_t length;         // how many bytes
    WriteMode mode;        // replacing, appending or positioned
    int64_t offset;        // where a positioned write starts
};

// The ways a file is written; the rule below picks one.
FileFailure write_to_stream(int fd, const Write& write);
std::optional<FileFailure> write_in_place(const Write& write);
std::optional<FileFailure> create_through_new_file(const std::string& path, const Write& write);
std::optional<FileFailure> replace_through_new_file(const Write& write, const struct stat& old);
std::optional<FileFailure> write_undoably(const Write& write, const struct stat& seen);

// The failure that errno holds now.
FileFailure last_failure() { return failure_of(errno); }

// ---------------------------------------------------------------- the rule

// The standard stream (output or error) that one of the names of the
// process's own streams spells, or -1.
int standard_stream_named(std::string_view path) {
    constexpr std::pair<std::string_view, int> NAMES[] = {
        {"/dev/stdout", STDOUT_FILENO}, {"/dev/fd/1", STDOUT_FILENO}, {"/proc/self/fd/1", STDOUT_FILENO},
        {"/dev/stderr", STDERR_FILENO}, {"/dev/fd/2", STDERR_FILENO}, {"/proc/self/fd/2", STDERR_FILENO},
    };
    for (const auto& [name, fd] : NAMES)
        if (path == name) return fd;
    return -1;
}

// The standard stream (output, else error) that writes to the file, under
// whatever name it was reached (/proc/thread-self/fd/1, //dev/stdout, the
// name of the file it is redirected to), or -1.
int standard_stream_writing_to(const struct stat& file) {
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream;
        if (::fstat(fd, &stream) == 0 && stream.st_dev == file.st_dev && stream.st_ino == file.st_ino) return fd;
    }
    return -1;
}

// Where a symbolic link leads: its target, read relative to the link's own
// folder, followed along a chain of links to the first name that is none
// (for a dangling link, the name the file is to be made under). The path
// itself when it names no link.
std::string link_destination(const char* path) {
    std::string at(path);
    char target[PATH_MAX];
    // The system follows no longer chain either.
    for (int links = 0; links < 40; links++) {
        ssize_t length = ::readlink(at.c_str(), target, sizeof target);
        if (length < 0 || size_t(length) == sizeof target) break;
        std::string_view leads_to(target, size_t(length));
        std::string folder = leads_to.starts_with('/') ? "" : at.substr(0, at.rfind('/') + 1);
        at = folder + std::string(leads_to);
    }
    return at;
}

// One try at the write, the way chosen by what the path names now. nullopt
// when that changed under it (a file came or went), to be looked at again.
std::optional<FileFailure> write_as_found(const Write& write) {
    // The process's own standard output or error, by its name or by any
    // other: the bytes join what went there before, where its descriptor
    // stands. Opened anew, a file would be written from its start, and
    // replaced, cut off from the descriptor, which would go on writing to the
    // old file. A positioned write goes where it asks, below.
    bool streamed = write.mode != WriteMode::at_offset;
    int stream = standard_stream_named(write.path);
    if (streamed && stream >= 0) return write_to_stream(stream, write);
    struct stat status;
    bool exists = ::stat(write.path, &status) == 0;
    if (!exists && errno != ENOENT) return last_failure();
    stream = exists ? standard_stream_writing_to(status) : -1;
    if (streamed && stream >= 0) return write_to_stream(stream, write);
    // A device or FIFO keeps nothing to undo: it takes the bytes as they come.
    if (exists && !S_ISREG(status.st_mode)) return write_in_place(write);
    // A file of contents is either written whole or left as it was, even
    // when a signal comes to end the process meanwhile.
    EndingsHeld held;
    // A missing file comes whole or not at all: written under a scratch
    // name, then given its name. A dangling link makes its target so, and
    // stays a link.
    if (!exists) return create_through_new_file(link_destination(write.path), write);
    // Appending and positioned writes keep the rest of the file: they write
    // the file itself, and undo what they wrote when a byte does not go out.
    if (write.mode != WriteMode::replace) return write_undoably(write, status);
    // A file that may not be written is refused, as opening it would be,
    // though a new file could be made beside it.
    if (::faccessat(AT_FDCWD, write.path, W_OK, AT_EACCESS) != 0)
        return errno == ENOENT ? std::nullopt : std::optional(last_failure());
    // Every other name of the file must see the new bytes.
    if (status.st_nlink > 1) return write_undoably(write, status);
    // Else a new file renamed over the old one, which stays whole until the
    // new one is. Where no new file can be made or renamed beside it, or the
    // new one would not keep its owner, attributes or flags, the file itself
    // is written, undoably; but not where the new file found no room.
    if (std::optional<FileFailure> replaced = replace_through_new_file(write, status)) return replaced;
    return write_undoably(write, status);
}

// ---------------------------------------------------------------- writing bytes

FileFailure write_all(int fd, const uint8_t* bytes, size_t length) {
    while (length > 0) {
        ssize_t put = ::write(fd, bytes, length);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return last_failure();
        if (put == 0) return FileFailure::failed;
        bytes += put;
        length -= size_t(put);
    }
    return FileFailure::none;
}

// Moves a new descriptor to where the write starts: a positioned write at
// its offset, the others where the file was opened.
FileFailure position(int fd, const Write& write) {
    if (write.mode != WriteMode::at_offset || write.offset <= 0) return FileFailure::none;
    return ::lseek(fd, off_t(write.offset), SEEK_SET) < 0 ? last_failure() : FileFailure::none;
}

// Positions, writes every byte and closes: the first failure of the three.
FileFailure write_and_close(Descriptor& file, const Write& write) {
    FileFailure written = position(file.get(), write);
    if (written == FileFailure::none) written = write_all(file.get(), write.bytes, write.length);
    if (written != FileFailure::none) return written;
    return file.close() ? FileFailure::none : last_failure();
}

// What is printed leaves at once, so nothing of it waits to go before these bytes.
FileFailure write_to_stream(int fd, const Write& write) { return write_all(fd, write.bytes, write.length); }

// Writes a device or FIFO as it is: it holds no contents to keep. Neither
// made nor cut, so that a regular file come in its place meanwhile is not
// harmed: that is looked at again (nullopt), as is a name gone.
std::optional<FileFailure> write_in_place(const Write& write) {
    int append = write.mode == WriteMode::append ? O_APPEND : 0;
    Descriptor file(::open(write.path, O_WRONLY | O_CLOEXEC | append));
    if (!file.valid()) return errno == ENOENT ? std::nullopt : std::optional(last_failure());
    struct stat found;
    if (::fstat(file.get(), &found) == 0 && S_ISREG(found.st_mode)) return std::nullopt;
    return write_and_close(file, write);
}

// ---------------------------------------------------------------- through a new file

// The absolute name of the file a path leads to, every link followed; empty
// when it cannot be resolved.
std::string resolved_target(const char* path) {
    char* real = ::realpath(path, nullptr);
    if (!real) return {};
    std::string target(real);
    std::free(real);
    return target;
}

std::string joined(const std::string& folder, std::string_view name) {
    return folder + (folder.ends_with('/') ? "" : "/") + std::string(name);
}

// Renames, never over an existing file: 0, or the error number (EEXIST when
// the target exists). Where the file system cannot refuse a replacement
// itself, the target is looked for first (another process may still make it
// in between).
int rename_exclusive(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    struct stat status;
    if (::lstat(to, &status) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return ::rename(from, to) == 0 ? 0 : errno;
}

// A file made under a name nothing has yet in a folder, for bytes that are
// to take another file's name once every one is in. Removed on every way out
// unless it took that name.
class ScratchFile {
public:
    // Makes it with the permissions given, narrowed by the umask and the
    // folder's default access list as any new file's are; valid() tells
    // whether it could be made, error() why not.
    ScratchFile(const std::string& folder, mode_t permissions) {
        constexpr std::string_view letters = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        for (uint64_t tries = 1; tries <= 100; tries++) {
            uint64_t draw = 0;
            random_bytes(&draw, sizeof draw);
            draw += tries * 0x9E3779B97F4A7C15u;  // the names differ even without random bytes
            std::string suffix(8, '0');
            for (char& c : suffix) {
                c = letters[draw % letters.size()];
                draw /= letters.size();
            }
            std::string name = joined(folder, ".vek-write-" + suffix);
            file_.reset(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions));
            if (file_.valid()) name_ = name;
            if (file_.valid() || errno != EEXIST) break;
        }
        error_ = file_.valid() ? 0 : errno;
    }
    ~ScratchFile() {
        if (!name_.empty()) ::unlink(name_.c_str());
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    bool valid() const { return file_.valid(); }
    int error() const { return error_; }
    Descriptor& file() { return file_; }
    const std::string& name() const { return name_; }

    // Gives the file the target's name, over a file of that name only when
    // replacing: 0, or the error number.
    int take_name(const std::string& target, bool replacing) {
        int refused = replacing ? (::rename(name_.c_str(), target.c_str()) == 0 ? 0 : errno)
                                : rename_exclusive(name_.c_str(), target.c_str());
        if (refused == 0) name_.clear();
        return refused;
    }

private:
    Descriptor file_;
    std::string name_;  // empty once renamed, or when none was made
    int error_;         // why it could not be made (errno), or 0
};

// Whether the error number says that the file system, or the user's share of
// it, is full. Then a file is not written in place instead of through a new
// one: on a copy-on-write file system (btrfs) an overwrite needs new room too,
// so it would stop part-way, and its undo with it.
bool out_of_room(int error_number) { return error_number == ENOSPC || error_number == EDQUOT; }

// Makes the file under its own name where no scratch file can be made
// beside it, for the system's own answer (a folder missing, or one that may
// not be written), and removes it again when a byte does not go out. nullopt
// when a file of that name came meanwhile.
std::optional<FileFailure> create_in_place(const std::string& path, const Write& write) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file.valid()) return errno == EEXIST ? std::nullopt : std::optional(last_failure());
    FileFailure written = write_and_close(file, write);
    if (written != FileFailure::none) ::unlink(path.c_str());
    return written;
}

// Makes a missing file through a scratch file in its folder, renamed to its
// name once every byte is in and never over a file made meanwhile: a write
// that fails leaves no file, where one made in place would stay, cut short.
// The file gets the permissions a plain create gives. nullopt when a file of
// that name came meanwhile.
std::optional<FileFailure> create_through_new_file(const std::string& path, const Write& write) {
    size_t slash = path.rfind('/');
    bool bare = slash == std::string::npos;
    std::string_view name = std::string_view(path).substr(bare ? 0 : slash + 1);
    std::string real_folder = resolved_target(bare ? "." : path.substr(0, std::max<size_t>(slash, 1)).c_str());
    if (name.empty() || name == "." || name == ".." || real_folder.empty()) return create_in_place(path, write);
    ScratchFile scratch(real_folder, 0666);
    if (!scratch.valid())
        return out_of_room(scratch.error()) ? std::optional(FileFailure::no_space) : create_in_place(path, write);
    FileFailure written = write_and_close(scratch.file(), write);
    if (written != FileFailure::none) return written;
    int refused = scratch.take_name(joined(real_folder, name), false);
    if (refused == EEXIST) return std::nullopt;
    return refused == 0 ? FileFailure::none : failure_of(refused);
}

// Gives the new file the old one's owner and group, and answers whether it
// has them now: root gives a file to anyone, others only their own files to
// a group of their own.
bool takes_owner(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) == 0) return true;
    struct stat made;
    return ::fstat(fd, &made) == 0 && made.st_uid == old.st_uid && made.st_gid == old.st_gid;
}

// An answer of one of the extended-attribute calls, asked for its size first
// (asked again when it grew in between); a file system that keeps no
// attributes answers none. nullopt when it cannot be read.
template <class Call>
std::optional<std::string> attribute_answer(const Call& call) {
    for (int tries = 0; tries < 3; tries++) {
        ssize_t size = call(nullptr, 0);
        if (size < 0) return errno == ENOTSUP ? std::optional<std::string>("") : std::nullopt;
        std::string answer(size_t(size), '\0');
        ssize_t got = call(answer.data(), answer.size());
        if (got >= 0) return answer.substr(0, size_t(got));
        if (errno != ERANGE) return std::nullopt;
    }
    return std::nullopt;
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// The extended attributes of a file (an access list, a security label, a
// user's own), names with values, sorted; nullopt when they cannot be read.
std::optional<Attributes> attributes_of(const std::string& path) {
    auto names = attribute_answer([&](char* into, size_t size) { return ::listxattr(path.c_str(), into, size); });
    if (!names) return std::nullopt;
    Attributes found;
    for (size_t at = 0; at < names->size();) {
        std::string name(names->c_str() + at);
        at += name.size() + 1;
        auto value = attribute_answer(
            [&](char* into, size_t size) { return ::getxattr(path.c_str(), name.c_str(), into, size); });
        if (!value) return std::nullopt;
        found.emplace_back(std::move(name), std::move(*value));
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Whether the new file carries the very attributes of the old one: none is
// ever copied (a capability must not pass to other bytes), so the rename
// may go ahead only where the new file got the same ones anyway (the
// folder's default access list, a label the system gives alike).
bool same_attributes(const std::string& made, const std::string& old) {
    std::optional<Attributes> made_has = attributes_of(made);
    return made_has && made_has == attributes_of(old);
}

// The flags its owner may give a file besides its mode (chattr: no dump, no
// access times, no copy-on-write, synchronous writes, compression, ...),
// which the inode keeps apart from the extended attributes. Those that the
// file system sets itself (extents, inline data, encryption, verity) are
// left out: a new file gets them as the old one did.
constexpr unsigned OWNERS_FLAGS = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_IMMUTABLE_FL |
                                  FS_APPEND_FL | FS_NODUMP_FL | FS_NOATIME_FL | FS_NOCOMP_FL | FS_JOURNAL_DATA_FL |
                                  FS_NOTAIL_FL | FS_NOCOW_FL | FS_DAX_FL | FS_PROJINHERIT_FL;

// The owner's flags of an open file; none on a file system that keeps
// none. nullopt when they cannot be read.
std::optional<unsigned> owners_flags(int fd) {
    int flags = 0;  // the system reads and writes an int, whatever the request's declared size
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) return unsigned(flags) & OWNERS_FLAGS;
    return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL ? std::optional(0u) : std::nullopt;
}

// Whether the new file carries the owner's flags of the old one, which a
// rename would drop: none is set on the new file (an immutable or
// append-only one could not be written), so it must have got them alike
// (from its folder) or the old file have none. A file the process may write
// but not read is opened for writing to be asked; neither open waits, should
// a FIFO have come in the file's place.
bool same_flags(int made, const std::string& old) {
    Descriptor file(::open(old.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid() && errno == EACCES) file.reset(::open(old.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) return false;
    std::optional<unsigned> made_has = owners_flags(made);
    return made_has && made_has == owners_flags(file.get());
}

// What a replacing write answers when the new file cannot be made or named:
// nullopt, for the file to be written in place, unless it is for lack of
// room, which writing in place would run into too.
std::optional<FileFailure> in_place_unless_full(int error_number) {
    return out_of_room(error_number) ? std::optional(FileFailure::no_space) : std::nullopt;
}

// Writes the bytes to a scratch file beside the target and renames it over
// the target. The scratch file, made private, takes the old one's owner and
// permissions but not its set-user and set-group bits, which any write to
// the old file would have cleared. nullopt where the old file cannot be
// replaced without loss, for the caller to write it in place: no new file
// can be made or renamed there, or it would not get the old owner, group,
// attributes or flags. Else why the bytes did not all go out (no_space too
// when there was no room for the new file or its name), or none.
std::optional<FileFailure> replace_through_new_file(const Write& write, const struct stat& old) {
    std::string target = resolved_target(write.path);
    size_t slash = target.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    ScratchFile scratch(target.substr(0, slash + 1), 0600);
    if (!scratch.valid()) return in_place_unless_full(scratch.error());
    int made = scratch.file().get();
    if (!takes_owner(made, old)) return std::nullopt;
    if (::fchmod(made, old.st_mode & 0777) != 0) return in_place_unless_full(errno);
    if (!same_attributes(scratch.name(), target) || !same_flags(made, target)) return std::nullopt;
    FileFailure written = write_and_close(scratch.file(), write);
    if (written != FileFailure::none) return written;
    int refused = scratch.take_name(target, true);
    return refused == 0 ? std::optional(FileFailure::none) : in_place_unless_full(refused);
}

// ---------------------------------------------------------------- in place, undoably

// Reads count bytes from the offset on (fewer at the end of the file) into
// the copy, or answers why it could not.
FileFailure copy_range(int fd, int64_t at, size_t count, std::vector<uint8_t>& copy) {
    try {
        copy.resize(count);
    } catch (const std::bad_alloc&) {
        return FileFailure::no_memory;
    }
    size_t got = 0;
    while (got < count) {
        ssize_t more = ::pread(fd, copy.data() + got, count - got, off_t(at) + off_t(got));
        if (more < 0 && errno == EINTR) continue;
        if (more < 0) return last_failure();
        if (more == 0) break;
        got += size_t(more);
    }
    copy.resize(got);
    return FileFailure::none;
}

// Puts the file back as it was found: the bytes the write covered, then the
// length, which cuts off what the write added past the old end. Truncating
// also cuts what another process appended in the meantime; that is
// accepted. A step that fails is let be: the caller answers the write's own
// failure.
void undo_write(int fd, int64_t at, const std::vector<uint8_t>& copy, off_t length) {
    if (!copy.empty() && ::lseek(fd, off_t(at), SEEK_SET) >= 0) (void)write_all(fd, copy.data(), copy.size());
    (void)::ftruncate(fd, length);
}

// Writes an existing regular file in place (every name of it sees the
// bytes), and undoes the write when a byte does not go out (a full disk, the
// process's file-size limit). The bytes the write covers are copied first,
// in memory: the copy is never longer than the bytes to write, which are in
// memory already; it needs no room on a disk that may be the one full, nor
// a folder that may be written, and nothing of it outlives the process.
// When it cannot be taken (the file may not be read), the write is refused
// before the file is touched. A replacing write goes over the start and cuts
// the file after it, so the rest is kept until the write is in. nullopt when
// the file has gone, or is no longer a regular file, since it was looked at.
std::optional<FileFailure> write_undoably(const Write& write, const struct stat& seen) {
    bool append = write.mode == WriteMode::append;
    int64_t at = write.mode == WriteMode::at_offset ? std::max<int64_t>(write.offset, 0) : 0;
    bool covers_old_bytes = !append && write.length > 0 && at < seen.st_size;
    int flags = append ? O_WRONLY | O_APPEND : covers_old_bytes ? O_RDWR : O_WRONLY;
    Descriptor file(::open(write.path, flags | O_CLOEXEC));
    if (!file.valid() && errno == ENOENT) return std::nullopt;
    struct stat found;
    if (!file.valid() || ::fstat(file.get(), &found) != 0) return last_failure();
    if (!S_ISREG(found.st_mode)) return std::nullopt;
    if (!append && ::lseek(file.get(), off_t(at), SEEK_SET) < 0) return last_failure();
    std::vector<uint8_t> copy;
    if (!append && at < found.st_size) {
        size_t covered = size_t(std::min<uint64_t>(write.length, uint64_t(found.st_size - at)));
        FileFailure copied = copy_range(file.get(), at, covered, copy);
        if (copied != FileFailure::none) return copied;
    }
    FileFailure written = write_all(file.get(), write.bytes, write.length);
    // Files of the system (/proc, /sys) show no size and cannot be cut: only
    // a file found longer than the new bytes is.
    bool cut = write.mode == WriteMode::replace && found.st_size > off_t(write.length);
    if (written == FileFailure::none && cut && ::ftruncate(file.get(), off_t(write.length)) != 0)
        written = last_failure();
    if (written != FileFailure::none) {
        undo_write(file.get(), at, copy, found.st_size);
        return written;
    }
    return file.close() ? FileFailure::none : last_failure();
}

}  // namespace

FileFailure write_file(const char* path, const void* bytes, size_t length, WriteMode mode, int64_t offset) {
    Write write{path, static_cast<const uint8_t*>(bytes), length, mode, offset};
    // A file another process makes or removes meanwhile is looked at again;
    // one that keeps changing fails the write rather than be written blind.
    for (int tries = 0; tries < 3; tries++) {
        if (std::optional<FileFailure> outcome = write_as_found(write)) return *outcome;
    }
    return FileFailure::failed;
}

bool rename_no_replace(const char* from, const char* to) { return rename_exclusive(from, to) == 0; }

}  // namespace vek::platform
