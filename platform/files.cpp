#include "platform/files.h"

#include "platform/os.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <string_view>

namespace vek::platform {

namespace {

// What a read past the expected end asks for at a time.
constexpr size_t CHUNK = 4096;

// Closes the descriptor on every way out of the function that opened it.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and tells whether the system took every byte: some file
    // systems report a failed write only here.
    bool close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Reads up to length bytes; the count read, 0 at the end of the file, -1 on
// failure. Interruptions are resumed.
ssize_t read_once(int fd, uint8_t* into, size_t length) {
    for (;;) {
        ssize_t got = ::read(fd, into, length);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// Moves to the offset: by seeking, or by reading where the file cannot seek.
bool skip_to(int fd, int64_t offset) {
    if (offset <= 0 || ::lseek(fd, off_t(offset), SEEK_SET) >= 0) return true;
    if (errno != ESPIPE) return false;
    uint8_t discard[4096];
    while (offset > 0) {
        ssize_t got = read_once(fd, discard, size_t(std::min<int64_t>(offset, sizeof discard)));
        if (got < 0) return false;
        if (got == 0) break;
        offset -= got;
    }
    return true;
}

// The bytes a regular file still holds past the offset; 0 when that is not
// known beforehand (pipes, devices, /proc files).
uint64_t known_remainder(const struct stat& status, int64_t offset) {
    if (!S_ISREG(status.st_mode) || status.st_size <= offset) return 0;
    return uint64_t(status.st_size - std::max<int64_t>(offset, 0));
}

// Reads until the end of the file or until wanted bytes came, failing once
// more than max came. The bytes go into the room already reserved (for a
// regular file, its size) and past it through a small buffer: a file that
// ends where its size said then costs no large buffer filled with zeros,
// whose fresh pages each take a fault, only to find the end.
ReadStatus read_until(int fd, uint64_t wanted, size_t max, std::vector<uint8_t>& bytes) {
    while (bytes.size() < wanted) {
        if (bytes.size() > max) return ReadStatus::too_long;
        size_t at = bytes.size();
        ssize_t got;
        if (bytes.capacity() > at) {
            size_t room = size_t(std::min<uint64_t>(wanted - at, bytes.capacity() - at));
            bytes.resize(at + room);
            got = read_once(fd, bytes.data() + at, room);
            bytes.resize(at + size_t(std::max<ssize_t>(got, 0)));
        } else {
            uint8_t chunk[CHUNK];
            got = read_once(fd, chunk, size_t(std::min<uint64_t>(wanted - at, sizeof chunk)));
            if (got > 0) bytes.insert(bytes.end(), chunk, chunk + got);
        }
        if (got < 0) return ReadStatus::cannot_open;
        if (got == 0) break;
    }
    return bytes.size() > max ? ReadStatus::too_long : ReadStatus::ok;
}

// ---------------------------------------------------------------- writing

// The failure that errno holds now.
FileFailure last_failure() { return failure_of(errno); }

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

// Writes every byte and closes: the first failure of the two.
FileFailure write_and_close(Descriptor& file, const uint8_t* bytes, size_t length) {
    FileFailure written = write_all(file.get(), bytes, length);
    if (written != FileFailure::none) return written;
    return file.close() ? FileFailure::none : last_failure();
}

// Writes through whatever the path names, made when missing, with nothing
// to undo a write that fails half-way: for devices, FIFOs and the files
// that cannot be written another way.
FileFailure write_in_place(const char* path, const uint8_t* bytes, size_t length, WriteMode mode, int64_t offset) {
    int flags = mode == WriteMode::replace ? O_TRUNC : mode == WriteMode::append ? O_APPEND : 0;
    Descriptor file(::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666));
    if (!file.valid()) return last_failure();
    if (mode == WriteMode::at_offset && offset > 0 && ::lseek(file.get(), off_t(offset), SEEK_SET) < 0)
        return last_failure();
    return write_and_close(file, bytes, length);
}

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

// Makes a file of a name nothing has yet in the folder, with the permissions
// given (narrowed by the umask and the folder's default access list, as any
// new file's are), and puts its full name into name. The descriptor, or -1.
int make_new_file(const std::string& folder, mode_t permissions, std::string& name) {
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
        name = joined(folder, ".vek-write-" + suffix);
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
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

// Makes a missing file through a new file in the same folder, renamed to its
// name only once every byte is in, never over a file made in the meantime: a
// write that fails leaves no file, cut short, for one that succeeded. The file
// gets the permissions a plain create gives. nullopt when a file of that name
// came in the meantime (to be written as found); a write in place when no
// file can be made in the folder, for the system's own answer.
std::optional<FileFailure> create_through_new_file(const char* path, const uint8_t* bytes, size_t length,
                                                   WriteMode mode, int64_t offset) {
    std::string_view whole(path);
    size_t slash = whole.rfind('/');
    bool bare = slash == std::string_view::npos;
    std::string_view name = whole.substr(bare ? 0 : slash + 1);
    std::string folder = bare ? "." : std::string(whole.substr(0, std::max<size_t>(slash, 1)));
    std::string real_folder = resolved_target(folder.c_str());
    std::string temporary;
    Descriptor file(name.empty() || name == "." || name == ".." || real_folder.empty()
                        ? -1
                        : make_new_file(real_folder, 0666, temporary));
    if (!file.valid()) return write_in_place(path, bytes, length, mode, offset);
    FileFailure written = FileFailure::none;
    if (mode == WriteMode::at_offset && offset > 0 && ::lseek(file.get(), off_t(offset), SEEK_SET) < 0)
        written = last_failure();
    if (written == FileFailure::none) written = write_and_close(file, bytes, length);
    bool made_meanwhile = false;
    if (written == FileFailure::none) {
        int refused = rename_exclusive(temporary.c_str(), joined(real_folder, name).c_str());
        if (refused == 0) return FileFailure::none;
        made_meanwhile = refused == EEXIST;
        written = failure_of(refused);
    }
    ::unlink(temporary.c_str());
    if (made_meanwhile) return std::nullopt;
    return written;
}

// Gives the new file the old one's owner and group, as far as the process
// may: root gives it to anyone, others only to a group of their own. Answers
// whether it could.
bool take_ownership(int fd, const struct stat& old) {
    return ::fchown(fd, old.st_uid, old.st_gid) == 0 || ::fchown(fd, uid_t(-1), old.st_gid) == 0;
}

// Writes the bytes to a new file beside the target and renames it over the
// target. The new file, made private, takes the old one's permissions but
// not its set-user and set-group bits, which any write to the old file would
// have cleared. nullopt when no new file can be made or renamed there (the
// caller then writes in place); else why the bytes did not all go out, or
// none.
std::optional<FileFailure> replace_through_new_file(const char* path, const struct stat& old,
                                                    const uint8_t* bytes, size_t length) {
    std::string target = resolved_target(path);
    size_t slash = target.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    std::string temporary;
    Descriptor file(make_new_file(target.substr(0, slash + 1), 0600, temporary));
    if (!file.valid()) return std::nullopt;
    take_ownership(file.get(), old);
    if (::fchmod(file.get(), old.st_mode & 0777) != 0) {
        ::unlink(temporary.c_str());
        return std::nullopt;
    }
    FileFailure written = write_and_close(file, bytes, length);
    if (written != FileFailure::none) {
        ::unlink(temporary.c_str());
        return written;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return std::nullopt;
    }
    return FileFailure::none;
}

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
// the file has gone since it was looked at.
std::optional<FileFailure> write_undoably(const char* path, const struct stat& seen, const uint8_t* bytes,
                                          size_t length, WriteMode mode, int64_t offset) {
    bool append = mode == WriteMode::append;
    int64_t at = mode == WriteMode::at_offset ? std::max<int64_t>(offset, 0) : 0;
    bool covers_old_bytes = !append && length > 0 && at < seen.st_size;
    int flags = append ? O_WRONLY | O_APPEND : covers_old_bytes ? O_RDWR : O_WRONLY;
    Descriptor file(::open(path, flags | O_CLOEXEC));
    if (!file.valid() && errno == ENOENT) return std::nullopt;
    struct stat found;
    if (!file.valid() || ::fstat(file.get(), &found) != 0) return last_failure();
    if (!append && ::lseek(file.get(), off_t(at), SEEK_SET) < 0) return last_failure();
    std::vector<uint8_t> copy;
    if (!append && at < found.st_size) {
        size_t covered = size_t(std::min<uint64_t>(length, uint64_t(found.st_size - at)));
        FileFailure copied = copy_range(file.get(), at, covered, copy);
        if (copied != FileFailure::none) return copied;
    }
    FileFailure written = write_all(file.get(), bytes, length);
    if (written == FileFailure::none && mode == WriteMode::replace && ::ftruncate(file.get(), off_t(length)) != 0)
        written = last_failure();
    if (written != FileFailure::none) {
        undo_write(file.get(), at, copy, found.st_size);
        return written;
    }
    return file.close() ? FileFailure::none : last_failure();
}

// A plain replacing write of a regular file: refused as opening the file
// would be when it may not be written, even where a new file could be made
// beside it.
std::optional<FileFailure> replace_regular_file(const char* path, const struct stat& seen, const uint8_t* bytes,
                                                size_t length) {
    if (::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0)
        return errno == ENOENT ? std::nullopt : std::optional(last_failure());
    if (seen.st_nlink > 1) return write_undoably(path, seen, bytes, length, WriteMode::replace, 0);
    if (auto replaced = replace_through_new_file(path, seen, bytes, length)) return replaced;
    return write_in_place(path, bytes, length, WriteMode::replace, 0);
}

bool is_symbolic_link(const char* path) {
    struct stat status;
    return ::lstat(path, &status) == 0 && S_ISLNK(status.st_mode);
}

// One try at the write, by what the path names now: nullopt when that
// changed under it (a file came or went), to be looked at again.
std::optional<FileFailure> write_as_found(const char* path, const uint8_t* bytes, size_t length, WriteMode mode,
                                          int64_t offset) {
    struct stat status;
    if (::stat(path, &status) != 0) {
        // A dangling symbolic link makes its target, written in place.
        if (errno == ENOENT && !is_symbolic_link(path))
            return create_through_new_file(path, bytes, length, mode, offset);
        return write_in_place(path, bytes, length, mode, offset);
    }
    if (!S_ISREG(status.st_mode)) return write_in_place(path, bytes, length, mode, offset);
    if (mode == WriteMode::replace) return replace_regular_file(path, status, bytes, length);
    return write_undoably(path, status, bytes, length, mode, offset);
}

bool is_directory_entry(DIR* directory, const dirent* entry) {
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
    struct stat status;
    return ::fstatat(::dirfd(directory), entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

FileTime utc_time(const timespec& moment) {
    tm fields;
    time_t seconds = moment.tv_sec;
    gmtime_r(&seconds, &fields);
    return FileTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                    fields.tm_min,         fields.tm_sec,     int32_t(moment.tv_nsec)};
}

}  // namespace

// ---------------------------------------------------------------- failures

FileFailure failure_of(int error_number) {
    switch (error_number) {
    case ENOENT: return FileFailure::not_found;
    case EACCES:
    case EPERM: return FileFailure::no_permission;
    case EISDIR: return FileFailure::is_directory;
    case ENOTDIR: return FileFailure::not_directory;
    case ENOSPC:
    case EDQUOT: return FileFailure::no_space;
    case EFBIG:
    case EOVERFLOW: return FileFailure::too_large;
    case ENOMEM: return FileFailure::no_memory;
    case EROFS: return FileFailure::read_only;
    default: return FileFailure::failed;
    }
}

// ---------------------------------------------------------------- reading

FileBytes read_file(const char* path, int64_t offset, int64_t limit, size_t max) {
    FileBytes result{ReadStatus::cannot_open, FileFailure::failed, {}};
    Descriptor file(::open(path, O_RDONLY | O_CLOEXEC));
    struct stat status;
    if (!file.valid() || ::fstat(file.get(), &status) != 0) {
        result.failure = last_failure();
        return result;
    }
    if (S_ISDIR(status.st_mode)) {
        result.failure = FileFailure::is_directory;
        return result;
    }
    if (!skip_to(file.get(), offset)) {
        result.failure = last_failure();
        return result;
    }
    uint64_t wanted = limit < 0 ? UINT64_MAX : uint64_t(limit);
    uint64_t expected = std::min(known_remainder(status, offset), wanted);
    if (expected > max) {
        result.status = ReadStatus::too_long;
        return result;
    }
    try {
        result.bytes.reserve(size_t(expected));
        result.status = read_until(file.get(), wanted, max, result.bytes);
    } catch (const std::bad_alloc&) {
        result.status = ReadStatus::no_memory;
    }
    result.failure = result.status == ReadStatus::cannot_open ? last_failure() : FileFailure::none;
    if (result.status != ReadStatus::ok) result.bytes = {};
    return result;
}

// ---------------------------------------------------------------- writing

FileFailure write_file(const char* path, const void* bytes, size_t length, WriteMode mode, int64_t offset) {
    auto data = static_cast<const uint8_t*>(bytes);
    // A file another process makes or removes meanwhile is looked at again,
    // once; after that it is written as it comes.
    for (int tries = 0; tries < 2; tries++) {
        if (std::optional<FileFailure> outcome = write_as_found(path, data, length, mode, offset)) return *outcome;
    }
    return write_in_place(path, data, length, mode, offset);
}

// ---------------------------------------------------------------- directories and status

DirectoryListing list_directory(const char* path) {
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {last_failure(), {}};
    DIR* directory = ::fdopendir(fd);
    if (!directory) {
        FileFailure failure = last_failure();
        ::close(fd);
        return {failure, {}};
    }
    DirectoryListing listing{FileFailure::none, {}};
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (!entry) break;
        if (!is_dot_or_dot_dot(entry->d_name))
            listing.entries.push_back(DirectoryEntry{entry->d_name, is_directory_entry(directory, entry)});
    }
    if (errno != 0) listing = {last_failure(), {}};
    ::closedir(directory);
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return listing;
}

std::optional<FileStatus> file_status(const char* path) {
    struct stat status;
    if (::stat(path, &status) != 0) return std::nullopt;
    return FileStatus{S_ISDIR(status.st_mode), int64_t(status.st_size), utc_time(status.st_mtim)};
}

bool path_exists(const char* path) {
    struct stat status;
    return ::stat(path, &status) == 0;
}

FileFailure make_directory(const char* path) {
    if (::mkdir(path, 0777) == 0) return FileFailure::none;
    if (errno != EEXIST) return last_failure();
    struct stat status;
    bool directory = ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
    return directory ? FileFailure::is_directory : FileFailure::not_directory;
}

bool make_private(const char* path, bool directory) {
    if (directory) return ::mkdir(path, 0700) == 0 || errno == EEXIST;
    Descriptor file(::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    return file.valid() ? file.close() : errno == EEXIST;
}

bool remove_file(const char* path) { return ::unlink(path) == 0; }

bool remove_directory(const char* path) { return ::rmdir(path) == 0; }

bool rename_no_replace(const char* from, const char* to) { return rename_exclusive(from, to) == 0; }

}  // namespace vek::platform
