// The POSIX file layer on real files in a directory of the test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstddef>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using namespace vek::platform;

class Files : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("vek-files-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string contents(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    pid_t child_caught_writing(const std::string& bytes, int signal_number);

    fs::path dir_;
};

std::string text_of(const FileBytes& read) { return std::string(read.bytes.begin(), read.bytes.end()); }

// Runs the body in a child process and answers its result (the child's exit
// status), or -1 when the child did not exit.
int in_child(const std::function<int()>& body) {
    pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Keeps the process's files from growing past limit bytes. The runtime
// ignores SIGXFSZ, so a write past the limit fails with EFBIG.
bool limit_file_size(rlim_t limit) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit sizes;
    getrlimit(RLIMIT_FSIZE, &sizes);
    sizes.rlim_cur = limit;
    return setrlimit(RLIMIT_FSIZE, &sizes) == 0;
}

// The write, done by a child whose files may not grow past limit bytes.
FileFailure write_limited(const std::string& path, const std::string& bytes, WriteMode mode, int64_t offset,
                          rlim_t limit) {
    return FileFailure(in_child([&] {
        if (!limit_file_size(limit)) return int(FileFailure::failed);
        return int(write_file(path.c_str(), bytes.data(), bytes.size(), mode, offset));
    }));
}

// A user without root's rights, and the answer of a child that could not
// become that user.
constexpr int UNPRIVILEGED = 65534, CANNOT_DROP = 100;

// Runs the body in a child as the unprivileged user (dropped to from root
// where the test runs as root): its result, or CANNOT_DROP.
int as_unprivileged(const std::function<int()>& body) {
    return in_child([&] {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED) != 0 || setuid(UNPRIVILEGED) != 0))
            return CANNOT_DROP;
        return body();
    });
}

// Whether the account's primary group holds another account too, as the
// user and group databases say (a member named, or another account's
// primary group, or no entry that says otherwise); nullopt when the account
// is not in the database.
std::optional<bool> primary_group_shared(uid_t account) {
    const passwd* entry = getpwuid(account);
    if (entry == nullptr) return std::nullopt;
    const gid_t primary = entry->pw_gid;
    const std::string name = entry->pw_name;
    const group* members = getgrgid(primary);
    bool shared = members == nullptr;
    for (char** member = members ? members->gr_mem : nullptr; member && *member; ++member) shared |= name != *member;
    setpwent();
    while (const passwd* other = getpwent()) shared |= other->pw_gid == primary && other->pw_uid != account;
    endpwent();
    return shared;
}

// A system call that is to fail with an error number: every call of that
// number, or only those whose argument at flags_at (from 0) holds a bit of
// flags.
struct Refusal {
    long call;         // the system call's number
    int flags_at;      // the argument that holds flags; -1 to refuse every call
    uint32_t flags;    // the bits that make it refused
    int error_number;  // what the refused call answers
};

// Makes the calling process's system calls fail as the refusals say, from now
// on (a seccomp filter: for a child). False when the system has no such
// filters.
bool refuse_calls(const std::vector<Refusal>& refusals) {
#ifdef __x86_64__
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    for (const Refusal& refusal : refusals) {
        bool every = refusal.flags_at < 0;
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        const uint8_t skipped = every ? 1 : 3;  // the statements that refuse this call
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(refusal.call), 0, skipped));
        if (!every) {
            // The argument's low word, on a little-endian machine.
            const auto argument = uint32_t(offsetof(seccomp_data, args) + sizeof(uint64_t) * size_t(refusal.flags_at));
            program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument));
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, refusal.flags, 0, 1));
        }
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | uint32_t(refusal.error_number)));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog filter{uint16_t(program.size()), program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
#else
    (void)refusals;
    return false;
#endif
}

TEST_F(Files, ReadsFromAnOffsetUpToALimit) {
    put("digits", "0123456789");
    struct Case {
        int64_t offset, limit;
        const char* expected;
    };
    const Case cases[] = {
        {0, -1, "0123456789"}, {3, -1, "3456789"}, {0, 4, "0123"}, {8, 5, "89"},
        {10, -1, ""},          {25, 3, ""},        {0, 0, ""},
    };
    for (const auto& c : cases) {
        FileBytes read = read_file(path("digits").c_str(), c.offset, c.limit, 1000);
        EXPECT_EQ(read.status, ReadStatus::ok) << c.offset << " " << c.limit;
        EXPECT_EQ(text_of(read), c.expected) << c.offset << " " << c.limit;
    }
    EXPECT_EQ(read_file(path("digits").c_str(), 0, -1, 9).status, ReadStatus::too_long);
    EXPECT_EQ(read_file(path("digits").c_str(), 0, 9, 9).status, ReadStatus::ok);
    EXPECT_EQ(read_file(path("missing").c_str(), 0, -1, 1000).failure, FileFailure::not_found);
    EXPECT_EQ(read_file(dir_.c_str(), 0, -1, 1000).failure, FileFailure::is_directory);
}

// A FIFO reports no size and cannot seek: it is read to its end, the offset
// skipped by reading.
TEST_F(Files, ReadsAFifoToItsEndSkippingTheOffset) {
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(path("fifo"), std::ios::binary) << "abcdef"; });
    FileBytes read = read_file(path("fifo").c_str(), 2, -1, 1000);
    writer.join();
    EXPECT_EQ(read.status, ReadStatus::ok);
    EXPECT_EQ(text_of(read), "cdef");
    // /proc files report size 0 too, and do seek.
    EXPECT_EQ(text_of(read_file("/proc/version", 6, 7, 1000)), "version");
}

TEST_F(Files, ListsSortedByBytesWithoutDots) {
    for (const char* name : {"b", "a", "B", "\xC3\xA9"}) put(name, "");
    fs::create_directory(dir_ / "dir");
    fs::create_directory_symlink(dir_ / "dir", dir_ / "link");
    DirectoryListing listing = list_directory(dir_.c_str());
    ASSERT_EQ(listing.failure, FileFailure::none);
    std::vector<std::pair<std::string, bool>> got;
    for (const auto& e : listing.entries) got.emplace_back(e.name, e.directory);
    std::vector<std::pair<std::string, bool>> expected = {
        {"B", false}, {"a", false}, {"b", false}, {"dir", true}, {"link", true}, {"\xC3\xA9", false}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(list_directory(path("missing").c_str()).failure, FileFailure::not_found);
    EXPECT_EQ(list_directory(path("a").c_str()).failure, FileFailure::not_directory);
}

// A replaced file keeps its permissions; through a link the target is
// replaced and the link stays; no scratch file is left behind.
TEST_F(Files, ReplacingKeepsModeAndFollowsLinks) {
    put("target", "old contents");
    fs::permissions(dir_ / "target", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    fs::create_symlink(dir_ / "target", dir_ / "link");
    ASSERT_EQ(write_file(path("link").c_str(), "new", 3, WriteMode::replace, 0), FileFailure::none);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ(contents("target"), "new");
    EXPECT_EQ(fs::status(dir_ / "target").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    EXPECT_EQ(names(), (std::vector<std::string>{"link", "target"}));
}

TEST_F(Files, AppendsAndOverwritesInPlace) {
    put("f", "0123456789");
    ASSERT_EQ(write_file(path("f").c_str(), "ab", 2, WriteMode::at_offset, 0), FileFailure::none);
    ASSERT_EQ(write_file(path("f").c_str(), "XY", 2, WriteMode::at_offset, 5), FileFailure::none);
    ASSERT_EQ(write_file(path("f").c_str(), "!", 1, WriteMode::append, 0), FileFailure::none);
    EXPECT_EQ(contents("f"), "ab234XY789!");
    ASSERT_EQ(write_file(path("new").c_str(), "n", 1, WriteMode::replace, 0), FileFailure::none);
    EXPECT_EQ(contents("new"), "n");
    EXPECT_EQ(write_file(path("no/such").c_str(), "n", 1, WriteMode::replace, 0), FileFailure::not_found);
}

// A write that fails leaves what was there: an append or positioned write
// is undone (old length, overwritten bytes), a replaced file stays whole, a
// hard-linked one too under both names, and a file the write would have
// made is not there at all, also through a chain of dangling links, which
// stay as they were. No scratch file is left behind.
TEST_F(Files, AFailedWriteLeavesTheFileAsItWas) {
    enum class Link { none, hard, dangling };  // f has a second name g; f -> g -> the missing n
    struct Case {
        const char* what;
        std::optional<std::string> old;  // the file's contents; none: no file
        Link link;
        WriteMode mode;
        int64_t offset;
    };
    const std::string old = "old\n", digits = "0123456789", long_old(1500, 'o');
    const Case cases[] = {
        {"append", old, Link::none, WriteMode::append, 0},
        {"append, linked", old, Link::hard, WriteMode::append, 0},
        {"seek inside", digits, Link::none, WriteMode::at_offset, 4},
        {"seek past the end", digits, Link::none, WriteMode::at_offset, 20},
        {"seek, file already past the limit", long_old, Link::none, WriteMode::at_offset, 100},
        {"replace", old, Link::none, WriteMode::replace, 0},
        {"replace, linked", old, Link::hard, WriteMode::replace, 0},
        {"create", std::nullopt, Link::none, WriteMode::replace, 0},
        {"create by append", std::nullopt, Link::none, WriteMode::append, 0},
        {"create by seek", std::nullopt, Link::none, WriteMode::at_offset, 5},
        {"create through dangling links", std::nullopt, Link::dangling, WriteMode::replace, 0},
    };
    const std::string bytes(3000, 'x');
    int n = 0;
    for (const auto& c : cases) {
        std::string folder = "case" + std::to_string(n++);
        fs::create_directory(dir_ / folder);
        std::vector<std::string> expected_names;
        if (c.old) put(folder + "/f", *c.old);
        if (c.link == Link::hard) fs::create_hard_link(dir_ / folder / "f", dir_ / folder / "g");
        if (c.link == Link::dangling) {
            fs::create_symlink("g", dir_ / folder / "f");
            fs::create_symlink("n", dir_ / folder / "g");
        }
        if (c.old || c.link != Link::none) expected_names.push_back("f");
        if (c.link != Link::none) expected_names.push_back("g");
        EXPECT_EQ(write_limited(path(folder + "/f"), bytes, c.mode, c.offset, 1000), FileFailure::too_large)
            << c.what;
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_ / folder)) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected_names) << c.what;
        if (c.old) {
            for (const auto& name : expected_names) EXPECT_EQ(contents(folder + "/" + name), *c.old) << c.what;
        }
        if (c.link == Link::dangling) {
            EXPECT_TRUE(fs::is_symlink(dir_ / folder / "f")) << c.what;
        }
    }
    // A device is left as it is.
    EXPECT_EQ(write_file("/dev/full", "x", 1, WriteMode::replace, 0), FileFailure::no_space);
    EXPECT_EQ(write_file("/dev/full", "x", 1, WriteMode::append, 0), FileFailure::no_space);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A new file that finds no room (the file system, or the user's share of
// it, full when it is made, written or renamed) fails a replacing write with
// no_space and leaves the file as it was: the file is not written in place
// instead, which needs room too on a copy-on-write file system and could not
// be undone there. A child makes the write, with those failures injected.
TEST_F(Files, NoRoomForANewFileLeavesTheFileUntouched) {
    constexpr int CANNOT_FILTER = 100;
    struct Case {
        const char* what;
        std::vector<Refusal> refusals;
    };
    const Case cases[] = {
        {"made, disk full", {{SYS_openat, 2, O_CREAT, ENOSPC}, {SYS_open, 1, O_CREAT, ENOSPC}}},
        {"made, over quota", {{SYS_openat, 2, O_CREAT, EDQUOT}, {SYS_open, 1, O_CREAT, EDQUOT}}},
        {"written", {{SYS_write, -1, 0, ENOSPC}}},
        {"renamed", {{SYS_rename, -1, 0, ENOSPC}, {SYS_renameat, -1, 0, ENOSPC}, {SYS_renameat2, -1, 0, ENOSPC}}},
    };
    const std::string old = "old contents\n", bytes = "new\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("f", old);
        int answer = in_child([&] {
            if (!refuse_calls(c.refusals)) return CANNOT_FILTER;
            return int(write_file(path("f").c_str(), bytes.data(), bytes.size(), WriteMode::replace, 0));
        });
        if (answer == CANNOT_FILTER) GTEST_SKIP() << "no system call filters here";
        EXPECT_EQ(FileFailure(answer), FileFailure::no_space);
        EXPECT_EQ(contents("f"), old);
        EXPECT_EQ(names(), (std::vector<std::string>{"f"}));
    }
}

// Unmounts, when it goes, the file system mounted at the path.
struct Mounted {
    std::string at;
    ~Mounted() { (void)std::system(("umount " + at).c_str()); }
};

// Fills the file system with one file until about 2 MB are left: in halves
// of what is free, fallocate being far quicker there than writing.
void fill_to_two_megabytes(const std::string& folder) {
    auto available = [&] {
        struct statvfs room;
        return statvfs(folder.c_str(), &room) == 0 ? int64_t(room.f_bavail * room.f_frsize) : 0;
    };
    int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    for (off_t at = 0; available() > (5 << 20) / 2;) {
        off_t more = std::max<off_t>((available() - (2 << 20)) / 2, 256 << 10);
        if (posix_fallocate(fd, at, more) != 0) break;
        at += more;
    }
    close(fd);
}

// On a full btrfs whose data and metadata share their room (as on a small
// disk), no new file can be made beside a file: replacing it fails with
// no_space and leaves it whole, where an overwrite in place would stop
// part-way and could not be undone. Needs root, the btrfs tools and loop
// devices.
TEST_F(Files, AFullCopyOnWriteFileSystemKeepsAReplacedFileWhole) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
    const std::string image = path("btrfs.img"), folder = path("mounted");
    std::ofstream(image).close();
    fs::resize_file(image, 120 << 20);
    fs::create_directory(folder);
    if (std::system(("mkfs.btrfs -q --mixed " + image + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no mkfs.btrfs";
    if (std::system(("mount -o loop " + image + " " + folder + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no loop mount here";
    Mounted mounted{folder};
    const std::string old(4 << 20, 'o'), bytes(4 << 20, 'n');
    std::ofstream(folder + "/f", std::ios::binary) << old;
    sync();
    fill_to_two_megabytes(folder);
    EXPECT_EQ(write_file((folder + "/f").c_str(), bytes.data(), bytes.size(), WriteMode::replace, 0),
              FileFailure::no_space);
    std::string found = contents("mounted/f");
    EXPECT_TRUE(found == old) << found.size() << " bytes, from " << found.substr(0, 8);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"f", "filler"}));
}

// A file with more than one name is written, not replaced: every name sees
// the new contents, the file keeps its permissions, nothing else is left.
TEST_F(Files, ReplacingAHardLinkedFileWritesIt) {
    put("hard1", "old contents\n");
    fs::create_hard_link(dir_ / "hard1", dir_ / "hard2");
    fs::create_symlink(dir_ / "hard1", dir_ / "link");
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(dir_ / "hard1", mode);
    ASSERT_EQ(write_file(path("link").c_str(), "new\n", 4, WriteMode::replace, 0), FileFailure::none);
    EXPECT_EQ(contents("hard1"), "new\n");
    EXPECT_EQ(contents("hard2"), "new\n");
    EXPECT_EQ(fs::hard_link_count(dir_ / "hard1"), 2u);
    EXPECT_EQ(fs::status(dir_ / "hard1").permissions(), mode);
    EXPECT_EQ(names(), (std::vector<std::string>{"hard1", "hard2", "link"}));
}

// A new file gets the permissions a plain create gives (0666 less the
// umask) whichever way it is written; through a dangling link the link's
// target is made, through a chain of relative links the last one's, read
// from its own folder.
TEST_F(Files, MadeFilesGetThePermissionsOfAPlainCreate) {
    mode_t umask_before = umask(027);
    EXPECT_EQ(write_file(path("new1").c_str(), "a", 1, WriteMode::replace, 0), FileFailure::none);
    EXPECT_EQ(write_file(path("new2").c_str(), "b", 1, WriteMode::append, 0), FileFailure::none);
    EXPECT_EQ(write_file(path("new3").c_str(), "cd", 2, WriteMode::at_offset, 2), FileFailure::none);
    fs::create_symlink(dir_ / "target", dir_ / "link");
    EXPECT_EQ(write_file(path("link").c_str(), "e", 1, WriteMode::replace, 0), FileFailure::none);
    fs::create_directory(dir_ / "sub");
    fs::create_symlink("sub/link2", dir_ / "chain");
    fs::create_symlink("made", dir_ / "sub" / "link2");
    EXPECT_EQ(write_file(path("chain").c_str(), "f", 1, WriteMode::replace, 0), FileFailure::none);
    umask(umask_before);
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    for (const char* name : {"new1", "new2", "new3", "target", "sub/made"})
        EXPECT_EQ(fs::status(dir_ / name).permissions(), mode) << name;
    EXPECT_EQ(contents("new1") + contents("new2") + contents("new3") + contents("target") + contents("sub/made"),
              std::string("ab\0\0cdef", 8));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link") && fs::is_symlink(dir_ / "chain") && fs::is_symlink(dir_ / "sub/link2"));
    EXPECT_EQ(names(), (std::vector<std::string>{"chain", "link", "new1", "new2", "new3", "sub", "target"}));
}

// A file its user may not write is not replaced, even in a directory they
// may write: the write is refused as opening it would be. Run as a user
// without root's rights, dropped to from root where the test runs as root.
TEST_F(Files, AReadOnlyFileIsNotReplaced) {
    fs::permissions(dir_, fs::perms::all);
    put("prot.txt", "kept\n");
    fs::permissions(dir_ / "prot.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path("prot.txt").c_str(), UNPRIVILEGED, UNPRIVILEGED), 0);
    }
    int answer = as_unprivileged([&] {
        if (access(dir_.c_str(), W_OK | X_OK) != 0 || access(path("prot.txt").c_str(), W_OK) == 0) return CANNOT_DROP;
        return int(write_file(path("prot.txt").c_str(), "x", 1, WriteMode::replace, 0));
    });
    if (answer == CANNOT_DROP) GTEST_SKIP() << "no user without the right to write every file";
    EXPECT_EQ(FileFailure(answer), FileFailure::no_permission);
    EXPECT_EQ(contents("prot.txt"), "kept\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"prot.txt"}));
}

// A private directory is made mode 0700; one that exists is taken only when
// it is the user's alone: not another user's, not one its group or others
// may write, not reached through another user's link. Other users' things
// are made by handing them over, which only root may do: elsewhere those
// rows are left out.
TEST_F(Files, MakePrivateTakesOnlyADirectoryOfTheUsersAlone) {
    const uid_t user = geteuid(), other = user + 1;
    fs::create_directory(dir_ / "target");
    fs::permissions(dir_ / "target", fs::perms::owner_all);
    auto directory = [](mode_t mode, uid_t owner) {
        return [=](const char* at) {
            return mkdir(at, mode) == 0 && chmod(at, mode) == 0 && chown(at, owner, gid_t(-1)) == 0;
        };
    };
    auto link = [this](uid_t owner) {
        return [=, this](const char* at) {
            return symlink(path("target").c_str(), at) == 0 && lchown(at, owner, gid_t(-1)) == 0;
        };
    };
    struct Case {
        const char* name;
        std::function<bool(const char*)> make;  // what is there first; false when it cannot be made
        bool taken;
    };
    const Case cases[] = {
        {"missing", [](const char*) { return true; }, true},
        {"own", directory(0700, user), true},
        {"readable", directory(0755, user), true},
        {"group-writable", directory(0770, user), false},
        {"others-writable", directory(0703, user), false},
        {"sticky", directory(01777, user), false},
        {"own-link", link(user), true},
        {"file", [](const char* at) { return std::ofstream(at).good(); }, false},
        {"others", directory(0700, other), false},
        {"others-link", link(other), false},
    };
    mode_t umask_before = umask(022);
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    for (const Case& c : cases) {
        const std::string at = path(c.name);
        if (!c.make(at.c_str())) {
            EXPECT_NE(user, 0u) << c.name;
            continue;
        }
        // The runtime spells a directory with a final slash.
        EXPECT_EQ(make_private((at + "/").c_str(), true), c.taken) << c.name;
    }
    umask(umask_before);
    EXPECT_EQ(fs::status(dir_ / "missing").permissions(), fs::perms::owner_all);
}

// Nor is a private directory made or taken in a folder where someone else
// could swap it for their own later (the system's temporary folder, without
// HOME): one of another user than root, or one that others may write
// without the sticky bit (for its group, see the test after the next).
// Other users' folders are made by handing them over, which only root may
// do: elsewhere those rows are left out.
TEST_F(Files, MakePrivateWantsAFolderThatKeepsItsEntries) {
    const uid_t user = geteuid(), other = user + 1;
    struct Case {
        const char* name;
        mode_t mode;  // of the folder that holds the private directory
        uid_t owner;
        bool taken;
    };
    const Case cases[] = {
        {"closed", 0755, user, true},          {"sticky", 01777, user, true},
        {"open", 0777, user, false},
        {"others'", 0755, other, false},       {"others', sticky", 01777, other, false},
    };
    for (const Case& c : cases) {
        const std::string folder = path(c.name);
        if (mkdir(folder.c_str(), 0700) != 0 || chmod(folder.c_str(), c.mode) != 0 ||
            chown(folder.c_str(), c.owner, gid_t(-1)) != 0) {
            EXPECT_NE(user, 0u) << c.name;
            continue;
        }
        const std::string at = folder + "/private/";
        EXPECT_EQ(make_private(at.c_str(), true), c.taken) << c.name;
        EXPECT_EQ(fs::exists(at), c.taken) << c.name << ": made where refused";
        mkdir(at.c_str(), 0700);
        EXPECT_EQ(make_private(at.c_str(), true), c.taken) << c.name << ", made already";
    }
}

// Every folder on the way to the private directory counts, not only the one
// that holds it: whoever may write a folder further up can rename the
// branch below it away and put a branch of their own in its place. The way
// is the kernel's: a link on it leads through the folders of its target,
// and ".." after a link goes up from the target. A link of another user is
// not followed (they may point it elsewhere later); one of the user's is.
// Other users' folders and links are made by handing them over, which only
// root may do: elsewhere those rows are left out.
TEST_F(Files, MakePrivateWantsEveryFolderOnTheWayToKeepItsEntries) {
    const uid_t user = geteuid(), other = user + 1;
    auto folder = [](const std::string& at, mode_t mode, uid_t owner) {
        return mkdir(at.c_str(), 0700) == 0 && chmod(at.c_str(), mode) == 0 && chown(at.c_str(), owner, gid_t(-1)) == 0;
    };
    auto link = [](const char* target, const std::string& at, uid_t owner) {
        return symlink(target, at.c_str()) == 0 && lchown(at.c_str(), owner, gid_t(-1)) == 0;
    };
    struct Case {
        const char* name;
        // Makes what the way passes through in a folder of the case's own;
        // the way to the private directory there, or none when it cannot.
        std::function<std::optional<std::string>(const std::string&)> make;
        bool taken;
    };
    // A folder of the user's own (0755) in one of the given mode and owner.
    auto below = [&](mode_t mode, uid_t owner) {
        return [=](const std::string& in) -> std::optional<std::string> {
            if (!folder(in + "/up", mode, owner) || !folder(in + "/up/sub", 0755, user)) return std::nullopt;
            return in + "/up/sub/private/";
        };
    };
    // A link of the given owner on the way to a folder of the user's own,
    // which is in one that others may write when open; then the rest. The
    // link names its target from where it is, or from / when full.
    auto through_link = [&](uid_t owner, bool open, const char* rest, bool full = false) {
        return [=](const std::string& in) -> std::optional<std::string> {
            if (!folder(in + "/up", open ? 0777 : 0755, user) || !folder(in + "/up/sub", 0755, user) ||
                !link(full ? (in + "/up/sub").c_str() : "up/sub", in + "/link", owner))
                return std::nullopt;
            return in + "/link/" + rest;
        };
    };
    const Case cases[] = {
        {"up open to others", below(0777, user), false},
        {"up open to others, sticky", below(01777, user), true},
        {"up closed, root's", below(0755, 0), true},
        {"up another user's", below(0755, other), false},
        {"the user's link", through_link(user, false, "private/"), true},
        {"another user's link", through_link(other, false, "private/"), false},
        {"the user's link into an open folder", through_link(user, true, "private/"), false},
        {"the user's link, then up into an open folder", through_link(user, true, "../private/"), false},
        {"the user's link from /", through_link(user, false, "private/", true), true},
        {"the user's link from / into an open folder", through_link(user, true, "private/", true), false},
    };
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    for (const Case& c : cases) {
        const std::string in = path(c.name);
        std::optional<std::string> at = folder(in, 0755, user) ? c.make(in) : std::nullopt;
        if (!at) {
            EXPECT_NE(user, 0u) << c.name;
            continue;
        }
        EXPECT_EQ(kept_from_others(at->c_str()), c.taken) << c.name;
        EXPECT_EQ(make_private(at->c_str(), true), c.taken) << c.name;
        EXPECT_EQ(fs::exists(*at), c.taken) << c.name << ": made where refused";
    }
}

// A folder on the way that its group may write, without the sticky bit, is
// taken only where that group holds the user alone, as the user's private
// group does: the user's primary group, naming no other member and no other
// account's primary group. A member of any other group could rename the
// branch below the folder away, whoever owns it. A row that cannot be set up
// here is left out, saying why: handing a folder to another group takes
// root or a group the user is in besides the primary; the private group
// rows take a user whose primary group the databases show as the user's
// alone; and a shared primary group is looked at as user 65534, which only
// root can become, where its group is another account's primary group too
// (nogroup, with _apt's, on Debian).
TEST_F(Files, AFolderOpenToItsGroupIsTakenOnlyForTheUsersPrivateGroup) {
    const uid_t user = geteuid();
    const passwd* account = getpwuid(user);
    const gid_t primary = account ? account->pw_gid : getegid();
    std::vector<gid_t> groups(size_t(std::max(getgroups(0, nullptr), 0)));
    groups.resize(size_t(std::max(getgroups(int(groups.size()), groups.data()), 0)));
    auto supplementary = std::find_if(groups.begin(), groups.end(), [&](gid_t g) { return g != primary; });
    const gid_t other_group = supplementary != groups.end() ? *supplementary : primary + 1;
    const char* not_private =
        primary_group_shared(user) == false ? nullptr : "the user's primary group is not the user's alone here";
    const char* not_shared = user != 0                                   ? "only root can act as user 65534"
                             : primary_group_shared(UNPRIVILEGED) == true ? nullptr
                                                                         : "user 65534's primary group is its alone here";
    struct Case {
        const char* name;
        const char* open;    // the folder its group may write (mode 02775): "up", or "up/sub" that holds the directory
        uid_t as;            // who owns the folders and makes the directory
        gid_t group;         // of the open folder
        bool taken;
        const char* unless;  // why the row cannot run here; none when it can
    };
    const Case cases[] = {
        {"up, the user's private group", "up", user, primary, true, not_private},
        {"the holding folder, the user's private group", "up/sub", user, primary, true, not_private},
        {"up, another group", "up", user, other_group, false, nullptr},
        {"up, a primary group that another account shares", "up", UNPRIVILEGED, UNPRIVILEGED, false, not_shared},
    };
    // The folders of the row's user on the way to its private directory,
    // one open to the group; none when they cannot be made so.
    auto make = [this](const Case& c) -> std::optional<std::string> {
        const std::string in = path(c.name);
        for (const std::string& folder : {in, in + "/up", in + "/up/sub"}) {
            const bool open = folder == in + "/" + c.open;
            if (mkdir(folder.c_str(), 0700) != 0 || chown(folder.c_str(), c.as, open ? c.group : gid_t(-1)) != 0 ||
                chmod(folder.c_str(), open ? 02775 : 0755) != 0)
                return std::nullopt;
        }
        return in + "/up/sub/private/";
    };
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    std::string left_out;
    for (const Case& c : cases) {
        std::optional<std::string> at = c.unless ? std::nullopt : make(c);
        if (!at) {
            EXPECT_TRUE(c.unless || user != 0) << c.name << ": cannot be made";
            left_out += std::string(c.name) + " (" + (c.unless ? c.unless : "no other group to hand a folder to") + "); ";
            continue;
        }
        int taken = c.as == user ? int(make_private(at->c_str(), true))
                                 : as_unprivileged([&] { return int(make_private(at->c_str(), true)); });
        ASSERT_NE(taken, CANNOT_DROP) << c.name;
        EXPECT_EQ(taken, int(c.taken)) << c.name;
        EXPECT_EQ(fs::exists(*at), c.taken) << c.name << ": made where refused";
    }
    if (!left_out.empty()) GTEST_SKIP() << "rows left out: " << left_out;
}

// What is put in the folder at the end later must not find names of others
// there first: the sticky bit keeps them from taking the user's names away
// (the way is kept), not from adding their own (the end is not). The
// folders on the way may not all be there yet, the user would make them,
// but only where no one else may add names first. Something that is not a
// folder stays so unless it is another user's (in a sticky folder, they may
// put a folder in its place). A folder open to the user's primary group is
// kept where that group is the user's alone.
TEST_F(Files, KeptFromOthersKeepsOthersNamesOutOfTheEnd) {
    const uid_t user = geteuid(), other = user + 1;
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    for (const char* name : {"sticky", "sticky/own", "open", "group's"}) fs::create_directory(path(name));
    fs::permissions(path("sticky"), fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(path("sticky/own"), fs::perms::owner_all);
    fs::permissions(path("open"), fs::perms::all);
    fs::permissions(path("group's"), fs::perms::owner_all | fs::perms::group_all);
    const passwd* account = getpwuid(user);
    const bool private_group = account && chown(path("group's").c_str(), user, account->pw_gid) == 0 &&
                               primary_group_shared(user) == false;
    put("file", "");
    put("sticky/others' file", "");
    const bool others = chown(path("sticky/others' file").c_str(), other, gid_t(-1)) == 0;
    struct Case {
        const char* name;
        bool way;   // way_is_kept
        bool kept;  // kept_from_others
    };
    const Case cases[] = {
        {"missing/.vek/", true, true},
        {"open/", false, false},
        {"open/missing/.vek/", false, false},
        {"sticky/", true, false},
        {"sticky/missing/", false, false},
        {"sticky/own/", true, true},
        {"sticky/own/missing/", true, true},
        {"group's/", private_group, private_group},
        {"file/.vek/", true, true},
        {"sticky/others' file/.vek/", !others, !others},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(way_is_kept(path(c.name).c_str()), c.way) << c.name;
        EXPECT_EQ(kept_from_others(path(c.name).c_str()), c.kept) << c.name;
    }
    EXPECT_TRUE(others || user != 0) << "another user's file could not be made";
    EXPECT_TRUE(kept_from_others("/"));
}

// In a folder its user may not write, no new file can be made beside a
// file: it is written in place, undoably, and a write that fails leaves it
// as it was. A file the user may write but not read gives no copy to undo
// by: a replacing or positioned write is refused before the file is
// touched, while an append, undone by cutting the file back, goes ahead.
TEST_F(Files, WithoutANewFileBesideItAFailedWriteIsUndone) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
    struct Case {
        const char* what;
        bool readable;  // the user's own file (0644), else root's (0622)
        WriteMode mode;
        size_t length;  // of the bytes written, under a file-size limit of 20,480 bytes
        FileFailure expected;
        std::string after;
    };
    const std::string old(20000, 'o');
    const Case cases[] = {
        {"replace past the limit", true, WriteMode::replace, 200000, FileFailure::too_large, old},
        {"replace, unreadable", false, WriteMode::replace, 1, FileFailure::no_permission, old},
        {"seek, unreadable", false, WriteMode::at_offset, 1, FileFailure::no_permission, old},
        {"append, unreadable", false, WriteMode::append, 1, FileFailure::none, old + "x"},
    };
    const auto searchable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir_, searchable);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("f", old);
        if (c.readable) {
            ASSERT_EQ(chown(path("f").c_str(), UNPRIVILEGED, UNPRIVILEGED), 0);
            ASSERT_EQ(chmod(path("f").c_str(), 0644), 0);
        } else {
            ASSERT_EQ(chmod(path("f").c_str(), 0622), 0);
        }
        const std::string bytes(c.length, 'x');
        int answer = as_unprivileged([&] {
            bool reachable = access(dir_.c_str(), X_OK) == 0 && access(dir_.c_str(), W_OK) != 0;
            if (!reachable || !limit_file_size(20480)) return CANNOT_DROP;
            return int(write_file(path("f").c_str(), bytes.data(), bytes.size(), c.mode, 0));
        });
        if (answer == CANNOT_DROP) GTEST_SKIP() << "the test's folder is out of the unprivileged user's reach";
        EXPECT_EQ(FileFailure(answer), c.expected);
        std::string found = contents("f");
        EXPECT_TRUE(found == c.after) << found.size() << " bytes, from " << found.substr(0, 8);
        EXPECT_EQ(names(), (std::vector<std::string>{"f"}));
        fs::remove(dir_ / "f");
    }
}

// A replacing write by another user leaves a file of root's to root: no new
// file can be given to root, so the file itself is written.
TEST_F(Files, ReplacingKeepsTheOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
    fs::permissions(dir_, fs::perms::all);
    put("shared.txt", "old");
    fs::permissions(dir_ / "shared.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                             fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    int answer = as_unprivileged([&] {
        if (access(dir_.c_str(), W_OK | X_OK) != 0) return CANNOT_DROP;
        return int(write_file(path("shared.txt").c_str(), "new", 3, WriteMode::replace, 0));
    });
    if (answer == CANNOT_DROP) GTEST_SKIP() << "the test's folder is out of the unprivileged user's reach";
    EXPECT_EQ(FileFailure(answer), FileFailure::none);
    struct stat status;
    ASSERT_EQ(stat(path("shared.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(contents("shared.txt"), "new");
    EXPECT_EQ(names(), (std::vector<std::string>{"shared.txt"}));
}

// The POSIX access list giving the unprivileged user read access, as the
// system keeps it: a version word, then tag, permissions and id for the
// owner, that user, the group, the mask and the others.
std::string access_list_for_unprivileged_reader() {
    struct Entry {
        uint16_t tag, permissions;
        uint32_t id;
    };
    const Entry entries[] = {
        {0x01, 6, UINT32_MAX}, {0x02, 4, UNPRIVILEGED}, {0x04, 4, UINT32_MAX}, {0x10, 4, UINT32_MAX}, {0x20, 4, UINT32_MAX},
    };
    const uint32_t version = 2;
    std::string list(reinterpret_cast<const char*>(&version), sizeof version);
    for (const Entry& entry : entries) list.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    return list;
}

// An extended attribute stays on a replaced file (none is ever copied to
// a new one): the file itself is written. File systems that keep no such
// attribute skip its case.
TEST_F(Files, ReplacingKeepsExtendedAttributes) {
    const std::pair<std::string, std::string> attributes[] = {
        {"user.vek-note", "kept"},
        {"system.posix_acl_access", access_list_for_unprivileged_reader()},
    };
    int tried = 0;
    for (const auto& [name, value] : attributes) {
        put("f", "old");
        if (setxattr(path("f").c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
            EXPECT_EQ(errno, ENOTSUP) << name;
            continue;
        }
        tried++;
        ASSERT_EQ(write_file(path("f").c_str(), "new", 3, WriteMode::replace, 0), FileFailure::none);
        std::string found(256, '\0');
        ssize_t size = getxattr(path("f").c_str(), name.c_str(), found.data(), found.size());
        EXPECT_EQ(found.substr(0, size_t(std::max<ssize_t>(size, 0))), value) << name;
        EXPECT_EQ(contents("f"), "new") << name;
        EXPECT_EQ(names(), (std::vector<std::string>{"f"})) << name;
    }
    if (tried == 0) GTEST_SKIP() << "no extended attributes on this file system";
}

// The flags its owner gave a file (chattr +d, +A), kept by the inode apart
// from its extended attributes, stay on it when it is replaced: a new file
// would not carry them, so the file itself is written. A file system that
// keeps no such flags skips.
TEST_F(Files, ReplacingKeepsTheOwnersInodeFlags) {
    const int given = FS_NODUMP_FL | FS_NOATIME_FL;
    // Gets or sets the file's flags (the system takes an int).
    auto inode_flags = [this](unsigned long request, int& flags) {
        int fd = open(path("f").c_str(), O_RDONLY | O_CLOEXEC);
        bool done = fd >= 0 && ioctl(fd, request, &flags) == 0;
        if (fd >= 0) close(fd);
        return done;
    };
    put("f", "old");
    int flags = 0;
    bool got = inode_flags(FS_IOC_GETFLAGS, flags);
    flags |= given;
    if (!got || !inode_flags(FS_IOC_SETFLAGS, flags)) GTEST_SKIP() << "no inode flags on this file system";
    ASSERT_EQ(write_file(path("f").c_str(), "new", 3, WriteMode::replace, 0), FileFailure::none);
    ASSERT_TRUE(inode_flags(FS_IOC_GETFLAGS, flags));
    EXPECT_EQ(flags & given, given);
    EXPECT_EQ(contents("f"), "new");
    EXPECT_EQ(names(), (std::vector<std::string>{"f"}));
}

// A signal that ends the process half-way through a write waits until the
// file is whole: the process ends by it, the file holds the old bytes or
// every new one, and no scratch file is left. The signal is sent once the
// scratch file is there, so the write is under way. Every catchable signal
// whose default action ends a process counts (a quit and a bad system call
// without their core); the real-time ones by the two ends of their range,
// which the C library tells at run time.
// A child that writes a large file in place of "f" with signal_number at its
// default action, then waits; its pid once the write's scratch file is seen,
// 0 when the write was over before a look found it (a busy machine can keep
// the looking thread off the processor that long), -1 when neither was seen.
pid_t Files::child_caught_writing(const std::string& bytes, int signal_number) {
    put("f", "old");
    pid_t child = fork();
    if (child == 0) {
        signal(signal_number, SIG_DFL);
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        (void)write_file(path("f").c_str(), bytes.data(), bytes.size(), WriteMode::replace, 0);
        for (;;) pause();
    }
    if (child < 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (names().size() < 2 && fs::file_size(dir_ / "f") != bytes.size() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (names().size() >= 2) return child;
    bool written = fs::file_size(dir_ / "f") == bytes.size();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return written ? 0 : -1;
}

TEST_F(Files, AnEndingSignalWaitsForTheFileToBeWhole) {
    const std::string bytes(50 << 20, 'n');
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                              SIGPWR, SIGIO, SIGSTKFLT, SIGSYS, SIGRTMIN, SIGRTMAX}) {
        SCOPED_TRACE(signal_number);
        pid_t child = 0;
        for (int attempt = 0; attempt < 50 && child == 0; attempt++) child = child_caught_writing(bytes, signal_number);
        ASSERT_GT(child, 0) << "no write was caught before it ended";
        kill(child, signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_EQ(names(), (std::vector<std::string>{"f"}));
        uintmax_t size = fs::file_size(dir_ / "f");
        EXPECT_TRUE(size == 3 || size == bytes.size()) << size;
        EXPECT_EQ(std::ifstream(path("f")).get(), size == 3 ? 'o' : 'n');
    }
}

TEST_F(Files, RenameNeverReplaces) {
    put("a", "A");
    put("b", "B");
    EXPECT_FALSE(rename_no_replace(path("a").c_str(), path("b").c_str()));
    EXPECT_EQ(contents("a") + contents("b"), "AB");
    EXPECT_TRUE(rename_no_replace(path("a").c_str(), path("c").c_str()));
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "c"}));
    EXPECT_FALSE(rename_no_replace(path("a").c_str(), path("d").c_str()));
}

TEST_F(Files, StatusGivesTheModificationTimeInUtc) {
    put("f", "12345");
    // 2023-11-14 22:13:20.5 UTC.
    const timespec times[2] = {{1700000000, 500000000}, {1700000000, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, path("f").c_str(), times, 0), 0);
    auto status = file_status(path("f").c_str());
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->directory);
    EXPECT_EQ(status->size, 5);
    const FileTime& t = status->modified;
    EXPECT_EQ((std::vector<int32_t>{t.year, t.month, t.day, t.hour, t.minute, t.second, t.nanosecond}),
              (std::vector<int32_t>{2023, 11, 14, 22, 13, 20, 500000000}));
    EXPECT_TRUE(file_status(dir_.c_str())->directory);
    EXPECT_FALSE(file_status(path("missing").c_str()));
}

TEST_F(Files, PathOperations) {
    EXPECT_EQ(make_directory(path("d").c_str()), FileFailure::none);
    EXPECT_TRUE(path_exists(path("d").c_str()));
    put("d/f", "");
    EXPECT_FALSE(remove_directory(path("d").c_str()));
    EXPECT_FALSE(remove_file(path("d").c_str()));
    EXPECT_TRUE(remove_file(path("d/f").c_str()));
    EXPECT_TRUE(remove_directory(path("d").c_str()));
    EXPECT_FALSE(path_exists(path("d").c_str()));
}

// A directory that is not made says why: what is there already, or a folder
// on the way that is missing or no folder.
TEST_F(Files, MakeDirectoryNamesTheCause) {
    ASSERT_EQ(make_directory(path("d").c_str()), FileFailure::none);
    put("f", "");
    struct Case {
        const char* name;
        FileFailure failure;
    };
    const Case cases[] = {{"d", FileFailure::is_directory},  {"f", FileFailure::not_directory},
                          {"f/", FileFailure::not_directory}, {"f/x", FileFailure::not_directory},
                          {"missing/x", FileFailure::not_found}};
    for (const auto& c : cases) EXPECT_EQ(make_directory(path(c.name).c_str()), c.failure) << c.name;
}

}  // namespace
