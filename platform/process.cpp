#include "platform/process.h"
#include "platform/signals.h"
#include "platform/spawning.h"
#include "platform/terminal.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <new>
#include <optional>
#include <string_view>
#include <thread>

extern char** environ;

namespace vek::platform {
namespace {

// A session of its own keeps the terminal's signals and hang-up away from a
// detached child.
void detach(SpawnSetup& setup) {
    short flags = 0;
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID;
#endif
    clean_signals(setup, flags);
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
}

void wait_for(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The reaping thread starts with every signal blocked, so that signals keep
// reaching the runtime's thread alone.
void reap_in_background(pid_t pid) {
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        std::thread(wait_for, pid).detach();
    } catch (...) {
        // No thread to be had: the child is waited for here instead.
        wait_for(pid);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// ---------------------------------------------------------------- the command line

// The words of the command: runs of characters other than white space, where
// a double-quoted stretch (quotes dropped) may hold white space too.
std::vector<std::string> split_command(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (char c : command) {
        bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        if (blank && !quoted) {
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
            continue;
        }
        in_word = true;
        if (c == '"')
            quoted = !quoted;
        else
            word.push_back(c);
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

// posix_spawn's error number (0 once started).
int spawn_words(pid_t& pid, const std::vector<std::string>& words, SpawnSetup& setup) {
    if (words.empty()) return ENOENT;
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    return posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
}

int spawn_shell(pid_t& pid, const std::string& command, SpawnSetup& setup) {
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()),
                    nullptr};
    return posix_spawn(&pid, "/bin/sh", &setup.actions, &setup.attributes, argv, environ);
}

// ---------------------------------------------------------------- the streams

// A new descriptor is never 0, 1 or 2 (free when our own streams are
// closed): the child's descriptors are moved to those numbers one after the
// other, and one of them must not be overwritten before it is moved.
int above_standard(int fd) {
    if (fd < 0 || fd > 2) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

bool make_pipe(Descriptor& read_end, Descriptor& write_end) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    read_end = Descriptor(above_standard(ends[0]));
    write_end = Descriptor(above_standard(ends[1]));
    return read_end.valid() && write_end.valid();
}

// One standard stream: the descriptor the child gets (unless its route is
// own or nothing) and, for a memory route, our end of the pipe.
struct Stream {
    Descriptor child;  // moved to the stream's number in the child
    Descriptor ours;   // the pipe end we feed or drain
};

int open_above_standard(const std::string& path, int flags) {
    return above_standard(open(path.c_str(), flags | O_CLOEXEC, 0666));
}

// The output files this call made, removed again unless the child starts:
// a call that starts nothing leaves no file behind.
class MadeFiles {
public:
    MadeFiles() = default;
    MadeFiles(const MadeFiles&) = delete;
    MadeFiles& operator=(const MadeFiles&) = delete;
    ~MadeFiles() {
        if (!kept_)
            for (const std::string& path : paths_) unlink(path.c_str());
    }
    void add(const std::string& path) { paths_.push_back(path); }
    void keep() { kept_ = true; }

private:
    std::vector<std::string> paths_;
    bool kept_ = false;
};

// Opens a file stream's file if it exists. False when it cannot be opened,
// but for a missing output file, which make_missing_file creates.
bool open_existing_file(Stream& stream, const StreamPlan& plan, bool input) {
    if (plan.route != StreamRoute::file) return true;
    stream.child = Descriptor(open_above_standard(plan.path, input ? O_RDONLY : O_WRONLY | O_APPEND));
    return stream.child.valid() || (!input && errno == ENOENT);
}

// As many links as the system follows in one path.
constexpr int MAX_LINKS_FOLLOWED = 40;

// Where the symbolic link at the path leads (relative to the link's
// folder when its text is relative); false when the path is no link.
bool link_destination(const std::string& path, std::string& destination) {
    char text[PATH_MAX];
    ssize_t length = readlink(path.c_str(), text, sizeof text);
    if (length < 0 || size_t(length) == sizeof text) return false;
    std::string_view leads_to(text, size_t(length));
    size_t slash = path.rfind('/');
    bool relative = !leads_to.starts_with('/') && slash != std::string::npos;
    destination = relative ? path.substr(0, slash + 1) : std::string();
    destination += leads_to;
    return true;
}

// Creates the output file open_existing_file found missing, or the file a
// dangling symbolic link leads to (the link stays): only a file made here is
// ours to remove. One that appeared meanwhile (the other output stream's
// file, say) is opened as it is.
bool make_missing_file(Stream& stream, const StreamPlan& plan, MadeFiles& made) {
    if (plan.route != StreamRoute::file || stream.child.valid()) return true;
    std::string path = plan.path;
    for (int links = 0; links <= MAX_LINKS_FOLLOWED; links++) {
        stream.child = Descriptor(open_above_standard(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL));
        if (stream.child.valid()) {
            made.add(path);
            return true;
        }
        if (errno != EEXIST) return false;
        if (!link_destination(path, path)) break;
    }
    stream.child = Descriptor(open_above_standard(plan.path, O_WRONLY | O_APPEND | O_CREAT));
    return stream.child.valid();
}

// Every file is opened before any is created, so that one that cannot be
// opened leaves the others as they were.
bool open_files(Stream (&streams)[3], const StreamPlan* const (&plans)[3], MadeFiles& made) {
    for (int i = 0; i < 3; i++)
        if (!open_existing_file(streams[i], *plans[i], i == 0)) return false;
    for (int i = 0; i < 3; i++)
        if (!make_missing_file(streams[i], *plans[i], made)) return false;
    return true;
}

// Makes the pipe a memory route needs and adds the stream's file action.
// False when no pipe can be had.
bool route(Stream& stream, const StreamPlan& plan, int number, SpawnSetup& setup) {
    bool input = number == 0;
    if (plan.route == StreamRoute::own) return true;
    if (plan.route == StreamRoute::memory) {
        bool made = input ? make_pipe(stream.child, stream.ours) : make_pipe(stream.ours, stream.child);
        if (!made) return false;
        fcntl(stream.ours.get(), F_SETFL, O_NONBLOCK);
    }
    if (stream.child.valid())
        posix_spawn_file_actions_adddup2(&setup.actions, stream.child.get(), number);
    else
        posix_spawn_file_actions_addopen(&setup.actions, number, "/dev/null", input ? O_RDONLY : O_WRONLY, 0);
    return true;
}

// ---------------------------------------------------------------- feeding and draining

constexpr size_t CHUNK = 64 * 1024;

// Writes what the pipe takes of the rest of the feed; false once the feed is
// done or the child has stopped reading (EPIPE).
bool feed_some(int fd, std::span<const uint8_t> feed, size_t& fed) {
    ssize_t n = write(fd, feed.data() + fed, std::min(feed.size() - fed, CHUNK));
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    fed += size_t(n);
    return fed < feed.size();
}

// Reads what the pipe holds, keeping at most limit bytes in all (fewer when
// memory runs out: cut tells); false at its end.
bool drain_some(int fd, std::vector<uint8_t>& scratch, std::vector<uint8_t>& bytes, bool& cut, size_t limit) {
    ssize_t n = read(fd, scratch.data(), scratch.size());
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    size_t keep = std::min(size_t(n), limit - std::min(limit, bytes.size()));
    try {
        bytes.insert(bytes.end(), scratch.begin(), scratch.begin() + ptrdiff_t(keep));
    } catch (const std::bad_alloc&) {
        keep = 0;  // the rest is drained and dropped, so the child still ends
    }
    if (keep < size_t(n)) cut = true;
    return true;
}

// Feeds the input pipe and drains the output and error pipes in one loop
// until all three are done, so that a child blocked writing one of them
// never waits on us while we wait on another.
void pump(Stream (&streams)[3], const ChildLaunch& launch, std::vector<uint8_t>& scratch, ChildResult& result) {
    size_t fed = 0;
    if (launch.feed.empty()) streams[0].ours.reset(-1);
    std::vector<uint8_t>* captures[3] = {nullptr, &result.output, &result.error};
    bool* cuts[3] = {nullptr, &result.output_cut, &result.error_cut};
    for (;;) {
        pollfd polled[3];
        int which[3];
        nfds_t count = 0;
        for (int i = 0; i < 3; i++) {
            if (!streams[i].ours.valid()) continue;
            polled[count] = {streams[i].ours.get(), short(i == 0 ? POLLOUT : POLLIN), 0};
            which[count++] = i;
        }
        if (count == 0) return;
        if (poll(polled, count, -1) < 0) {
            if (errno == EINTR) continue;
            // Closing our ends lets a child blocked on them go on to its end.
            for (Stream& stream : streams) stream.ours.reset(-1);
            return;
        }
        for (nfds_t k = 0; k < count; k++) {
            if (polled[k].revents == 0) continue;
            int i = which[k];
            bool more = i == 0 ? feed_some(polled[k].fd, launch.feed, fed)
                               : drain_some(polled[k].fd, scratch, *captures[i], *cuts[i], launch.capture_limit);
            if (!more) streams[i].ours.reset(-1);
        }
    }
}

// Waits for the child's end without reaping it: until it is reaped, its
// process id cannot pass to another process that a signal would then kill.
void wait_for_end(pid_t pid) {
    siginfo_t info;
    while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
}

// The child's exit code, or 128 + the signal that ended it.
int32_t wait_status(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// ---------------------------------------------------------------- the call's own programs

// A program the waited child started can outlive it: the sleep of a shell
// that was killed, the members of a pipeline. While the call waits, this
// process is a child subreaper, so that such a program comes to us rather
// than to init when its parent ends, and an ending signal can stop it too.

// The ids in the thread's "children" file, a blank after each.
template <typename Visit>
void visit_children_of(int tasks, const char* thread, Visit& visit) {
    char path[64] = {};
    size_t length = 0;
    for (const char* part : {thread, "/children"})
        for (; *part && length + 1 < sizeof path; part++) path[length++] = *part;
    int children = openat(tasks, path, O_RDONLY | O_CLOEXEC);
    if (children < 0) return;
    char text[4096];
    pid_t pid = 0;
    ssize_t size;
    while ((size = read(children, text, sizeof text)) > 0 || (size < 0 && errno == EINTR)) {
        for (ssize_t i = 0; i < size; i++) {
            if (text[i] >= '0' && text[i] <= '9') {
                pid = pid * 10 + (text[i] - '0');
                continue;
            }
            if (pid > 0) visit(pid);
            pid = 0;
        }
    }
    if (pid > 0) visit(pid);
    close(children);
}

// Calls visit with the id of each child of this process. /proc lists them
// by thread, and a program that came to us may be any thread's child.
// Async-signal-safe: system calls and buffers on the stack only.
template <typename Visit>
void for_each_child(Visit&& visit) {
    int tasks = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) return;
    alignas(dirent64) char entries[2048];
    ssize_t size;
    while ((size = getdents64(tasks, entries, sizeof entries)) > 0) {
        for (ssize_t at = 0; at < size;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            if (entry->d_name[0] != '.') visit_children_of(tasks, entry->d_name, visit);
        }
    }
    close(tasks);
}

// What the handler of the ending signals finds while a call waits: the
// child, and the children we had before it started (programs that earlier
// calls left running, the clipboard's server), which are not the call's.
struct Waiting {
    std::atomic<pid_t> child{0};                        // the child waited for, 0 when none
    std::atomic<bool> adopting{false};                  // programs the call started come to us
    const pid_t* earlier = nullptr;                     // the children before, sorted
    size_t earlier_count = 0;                           // how many
    struct sigaction runtime_actions[NSIG]{};          // by signal number, put back when the handler goes
};
Waiting waiting;

bool earlier_child(pid_t pid) {
    return std::binary_search(waiting.earlier, waiting.earlier + waiting.earlier_count, pid);
}

// Makes this process a child subreaper for as long as it lives, and notes
// the children it had before. When it goes, the programs that came to us
// meanwhile and run on are reaped in the background once they end, as a
// child nobody waits for is.
class Adoptions {
public:
    Adoptions() {
        for_each_child([this](pid_t pid) { earlier_.push_back(pid); });
        std::sort(earlier_.begin(), earlier_.end());
        waiting.earlier = earlier_.data();
        waiting.earlier_count = earlier_.size();
        prctl(PR_GET_CHILD_SUBREAPER, &was_subreaper_);
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        waiting.adopting.store(true);
    }
    ~Adoptions() {
        waiting.adopting.store(false);
        prctl(PR_SET_CHILD_SUBREAPER, was_subreaper_);
        for_each_child([](pid_t pid) {
            if (!earlier_child(pid)) reap_in_background(pid);
        });
        waiting.earlier_count = 0;
        waiting.earlier = nullptr;
    }
    Adoptions(const Adoptions&) = delete;
    Adoptions& operator=(const Adoptions&) = delete;

private:
    std::vector<pid_t> earlier_;
    int was_subreaper_ = 0;
};

// False when the process may not be killed (it took another user's
// identity): then it is not waited for either, which could take forever.
bool kill_and_reap(pid_t pid) {
    if (kill(pid, SIGKILL) != 0) return false;
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return true;
}

// Kills and reaps the programs that came to us from the call, round after
// round: each one that ends hands its own children to us for the next.
void stop_adopted() {
    constexpr size_t ROUND = 256;
    for (bool stopped_some = true; stopped_some;) {
        pid_t round[ROUND];
        size_t count = 0;
        for_each_child([&](pid_t pid) {
            if (count < ROUND && !earlier_child(pid)) round[count++] = pid;
        });
        stopped_some = false;
        for (size_t i = 0; i < count; i++) stopped_some |= kill_and_reap(round[i]);
    }
}

// ---------------------------------------------------------------- ending signals

// The signals that end the runtime (signals.cpp). While we wait for a child,
// the child and the programs it started are killed and reaped first, so
// that none runs on orphaned, writing into pipes nobody reads, nor lingers
// unreaped. A program killed at the terminal leaves it as it had set it.
void stop_waited_child() {
    pid_t child = waiting.child.load();
    bool adopting = waiting.adopting.load();
    if (child <= 0 && !adopting) return;
    terminal::note_killed_child();
    if (child > 0) kill_and_reap(child);
    if (adopting) stop_adopted();
    waiting.child.store(0);
}

// The runtime's own action is put back and the signal raised again: it is
// blocked while this handler runs, so the runtime takes it, and ends the
// process by it, as soon as the handler returns.
void stop_child_then_end(int signal_number) {
    stop_waited_child();
    sigaction(signal_number, &waiting.runtime_actions[signal_number], nullptr);
    raise(signal_number);
}

// Puts the handler above in place of the runtime's for as long as it lives;
// it stops the child it is told to watch.
class EndingGuard {
public:
    EndingGuard() {
        struct sigaction action {};
        action.sa_handler = stop_child_then_end;
        action.sa_flags = SA_ONSTACK;
        action.sa_mask = ending_signals();
        for (int signal_number : ending_signal_numbers())
            if (guarded(signal_number)) sigaction(signal_number, &action, &waiting.runtime_actions[signal_number]);
    }
    ~EndingGuard() {
        waiting.child.store(0);
        for (int signal_number : ending_signal_numbers())
            if (guarded(signal_number)) sigaction(signal_number, &waiting.runtime_actions[signal_number], nullptr);
    }
    EndingGuard(const EndingGuard&) = delete;
    EndingGuard& operator=(const EndingGuard&) = delete;
    void watch(pid_t child) { waiting.child.store(child); }

private:
    // A signal ignored since the start stays ignored, the child's too.
    bool guarded(int signal_number) const { return !sigismember(&ignored_, signal_number); }

    sigset_t ignored_ = endings_ignored_at_start();
};

// A program that is not found is not tried through the shell: that would
// run shell syntax the caller never asked for.
int start(pid_t& pid, const ChildLaunch& launch, SpawnSetup& setup) {
    if (launch.shell) return spawn_shell(pid, launch.command, setup);
    if (launch.one_program) return spawn_words(pid, {launch.command}, setup);
    return spawn_words(pid, split_command(launch.command), setup);
}

}  // namespace

int spawn_detached(const char* program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    SpawnSetup setup;
    detach(setup);
    pid_t pid;
    if (posix_spawnp(&pid, program, &setup.actions, &setup.attributes, argv.data(), environ) != 0) return -1;
    reap_in_background(pid);
    return int(pid);
}

ChildResult run_child(const ChildLaunch& launch) {
    ChildResult result;
    SpawnSetup setup;
    clean_signals(setup, 0);
    Stream streams[3];
    const StreamPlan* const plans[3] = {&launch.input, &launch.output, &launch.error};
    MadeFiles made;
    if (!open_files(streams, plans, made)) return result;
    for (int i = 0; i < 3; i++)
        if (!route(streams[i], *plans[i], i, setup)) return result;
    // Allocated before the start: nothing may throw once the child runs.
    std::vector<uint8_t> scratch(CHUNK);
    bool captures = launch.input.route == StreamRoute::memory || launch.output.route == StreamRoute::memory ||
                    launch.error.route == StreamRoute::memory;
    bool waits = launch.wait || captures;
    EndingGuard guard;
    std::optional<Adoptions> adoptions;
    if (waits) adoptions.emplace();
    pid_t pid;
    {
        EndingsHeld held;
        if (start(pid, launch, setup) != 0) return result;
        if (waits) guard.watch(pid);
    }
    made.keep();
    for (Stream& stream : streams) stream.child.reset(-1);
    if (!waits) {
        reap_in_background(pid);
        result.status = int32_t(pid);
        return result;
    }
    pump(streams, launch, scratch, result);
    wait_for_end(pid);
    guard.watch(0);
    result.status = wait_status(pid);
    return result;
}

}  // namespace vek::platform
