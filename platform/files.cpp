#include "platform/files.h"

#include "platform/descriptor.h"
#include "platform/os.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>

namespace vek::platform {

namespace {

// What a read past the expected end asks for at a time.
constexpr size_t CHUNK = 4096;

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

// The failure that errno holds now.
FileFailure last_failure() { return failure_of(errno); }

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

namespace {

// The most bytes one entry of the user or group database may take (a group
// of many members takes more than the first try's kilobyte), and the most
// accounts looked through: past either the answer is taken as unknown.
constexpr size_t MOST_ENTRY_BYTES = size_t(1) << 20;
constexpr int MOST_ACCOUNTS = 100000;

// Calls a reentrant lookup of the user or group database (the getpwuid_r
// family) with a buffer grown as long as it asks for more: 0 when it gave an
// entry, ENOENT when there was none (no more, for the enumerating ones), or
// why it failed.
template <typename Entry, typename Lookup>
int look_up(Entry& entry, std::vector<char>& buffer, Lookup lookup) {
    for (size_t size = 1024; size <= MOST_ENTRY_BYTES; size *= 2) {
        buffer.resize(size);
        Entry* found = nullptr;
        int failure = lookup(&entry, buffer.data(), buffer.size(), &found);
        if (failure != ERANGE) return failure != 0 ? failure : found ? 0 : ENOENT;
    }
    return ERANGE;
}

// Whether the group database lists no member of the group but the user.
bool names_no_other_member(gid_t group, std::string_view user) {
    std::vector<char> buffer;
    struct group entry;
    auto by_id = [group](struct group* into, char* room, size_t size, struct group** found) {
        return ::getgrgid_r(group, into, room, size, found);
    };
    if (look_up(entry, buffer, by_id) != 0) return false;
    for (char** member = entry.gr_mem; *member != nullptr; ++member) {
        if (user != *member) return false;
    }
    return true;
}

// Whether no account but the user's has the group as its primary group, as
// far as the user database can be looked through.
bool no_other_primary_group(gid_t group, uid_t user) {
    std::vector<char> buffer;
    struct passwd account;
    ::setpwent();
    int found = 0;
    bool alone = true;
    for (int accounts = 0; alone; ++accounts) {
        found = look_up(account, buffer, ::getpwent_r);
        if (found != 0 || accounts == MOST_ACCOUNTS) break;
        alone = account.pw_gid != group || account.pw_uid == user;
    }
    ::endpwent();
    return alone && found == ENOENT;
}

// Whether the group holds the user alone: the user's primary group, which
// names no other member and is no other account's primary group. A group
// the databases cannot answer for is taken as shared.
bool users_private_group(gid_t group) {
    const uid_t user = ::geteuid();
    std::vector<char> buffer;
    struct passwd account;
    auto by_id = [user](struct passwd* into, char* room, size_t size, struct passwd** found) {
        return ::getpwuid_r(user, into, room, size, found);
    };
    if (look_up(account, buffer, by_id) != 0 || account.pw_gid != group) return false;
    return names_no_other_member(group, account.pw_name) && no_other_primary_group(group, user);
}

// Whether a user other than root and the folder's owner may write the
// folder: others may, and so may its group unless that holds the user
// alone, as a user's private group does (the home directory and what the
// umask 002 makes are often open to it). A group that holds another user
// lets them rename what the folder holds away, whoever owns it.
bool others_may_write(const struct stat& folder) {
    return (folder.st_mode & S_IWOTH) || ((folder.st_mode & S_IWGRP) && !users_private_group(folder.st_gid));
}

bool owned_by_user_or_root(const struct stat& status) { return status.st_uid == ::geteuid() || status.st_uid == 0; }

// Whether no one but the user and root can take away what the folder holds
// and put something else under its name. The owner of a folder can, and so
// can whoever may write it unless it has the sticky bit.
bool keeps_its_entries(const struct stat& folder) {
    return owned_by_user_or_root(folder) && ((folder.st_mode & S_ISVTX) || !others_may_write(folder));
}

// Whether no one but the user and root can put a new name in the folder:
// the sticky bit keeps others from taking entries away, not from adding.
bool takes_entries_from_user_alone(const struct stat& folder) {
    return owned_by_user_or_root(folder) && !others_may_write(folder);
}

// What a walk along a path found.
enum class Way {
    kept,     // all of it there, every folder on the way keeping its entries
    ends,     // so up to a name missing or not a folder, which stays so
    refused,  // another user could change it
};
struct Walk {
    Way way;
    struct stat last;  // the last folder reached
};

// Puts the names of the path on the stack so that they come off in order.
void push_names(std::vector<std::string>& names, std::string_view path) {
    size_t end = path.size();
    while (end > 0) {
        size_t slash = path.rfind('/', end - 1);
        size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        std::string_view name = path.substr(start, end - start);
        if (!name.empty() && name != ".") names.emplace_back(name);
        end = slash == std::string_view::npos ? 0 : slash;
    }
}

// The most links a path may pass through, as the kernel allows.
constexpr int MOST_LINKS = 40;

// Follows the path from / one name at a time, as the kernel resolves it (a
// relative one from the working directory), and says whether another user
// could change where it leads: every folder passed through must keep its
// entries, the last one too, and every symbolic link on the way must be
// root's or the user's (its owner may point it elsewhere at any time).
// Checking the folders named in the path alone would not do: a link leads
// through the folders of its target.
Walk walk(std::string_view path) {
    std::vector<std::string> names;
    push_names(names, path);
    Walk found{Way::refused, {}};
    if (!path.starts_with('/')) {
        std::string working = get_current_dir();
        if (working.empty()) return found;
        push_names(names, working);
    }
    if (::lstat("/", &found.last) != 0 || !keeps_its_entries(found.last)) return found;
    std::string at = "/";
    struct stat status;
    for (int links = 0; !names.empty();) {
        std::string name = std::move(names.back());
        names.pop_back();
        if (name == "..") {
            at.resize(std::max<size_t>(at.rfind('/'), 1));
            if (::lstat(at.c_str(), &found.last) != 0) return found;
            continue;
        }
        std::string next = at == "/" ? at + name : at + "/" + name;
        if (::lstat(next.c_str(), &status) != 0) {
            // A missing name stays so while no one else can add names there.
            if (errno == ENOENT && takes_entries_from_user_alone(found.last)) found.way = Way::ends;
            return found;
        }
        if (S_ISLNK(status.st_mode)) {
            char target[4096];
            ssize_t length = ::readlink(next.c_str(), target, sizeof target);
            if (!owned_by_user_or_root(status) || ++links > MOST_LINKS || length <= 0 ||
                size_t(length) == sizeof target)
                return found;
            push_names(names, std::string_view(target, size_t(length)));
            if (target[0] == '/') {
                at.resize(1);  // back to /
                if (::lstat("/", &found.last) != 0) return found;
            }
            continue;
        }
        if (!S_ISDIR(status.st_mode)) {
            // Nor can a folder be put in the place of something else unless
            // it is another user's: in a sticky folder, they may.
            if (owned_by_user_or_root(status)) found.way = Way::ends;
            return found;
        }
        if (!keeps_its_entries(status)) return found;
        at = std::move(next);
        found.last = status;
    }
    found.way = Way::kept;
    return found;
}

// The folder that holds the path's last name.
std::string folder_of(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return std::string(path.substr(0, std::max<size_t>(slash, 1)));
}

// Whether the directory there is the user's alone: theirs, with no write
// permission for its group or others, and reached along a way that no other
// user can change.
bool users_own_directory(const char* path) {
    struct stat directory;
    return walk(path).way == Way::kept && ::stat(path, &directory) == 0 && S_ISDIR(directory.st_mode) &&
           directory.st_uid == ::geteuid() && (directory.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool way_is_kept(const char* path) { return walk(path).way != Way::refused; }

bool kept_from_others(const char* path) {
    Walk found = walk(path);
    // What is to be put in the folder at the end later must not find names
    // of others there first.
    return found.way == Way::ends || (found.way == Way::kept && takes_entries_from_user_alone(found.last));
}

bool make_private(const char* path, bool directory) {
    if (directory) {
        // Otherwise a private directory checked now could be swapped for
        // another's later, with the folder that holds it or one above.
        if (walk(folder_of(path)).way != Way::kept) return false;
        return ::mkdir(path, 0700) == 0 || (errno == EEXIST && users_own_directory(path));
    }
    Descriptor file(::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    return file.valid() ? file.close() : errno == EEXIST;
}

bool remove_file(const char* path) { return ::unlink(path) == 0; }

bool remove_directory(const char* path) { return ::rmdir(path) == 0; }

}  // namespace vek::platform
