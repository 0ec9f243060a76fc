// bench_console_paste VEK [ROUNDS] [LINES]: how long the console takes to
// run a paste of LINES lines (1,000 unless told) at a pseudo-terminal, with
// its history saved (a home whose settings file already holds 100 lines)
// and with nothing saved (no HOME, and a temporary folder that vek refuses,
// since others may write it). Each round starts vek once in each setting,
// the two interleaved, and times from the paste's first byte to the output
// of its last line; the driver plays the terminal, answering the cursor
// position queries. Prints the median of each setting and their ratio.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int WAIT_MS = 60000;
// The last line's output: its echo reads differently, so only its run shows it.
constexpr const char* END_LINE = "print rejoin [\"paste\" \"-end\"]\r";
constexpr const char* END_MARK = "paste-end";

// vek on a terminal of its own, in the environment the setting gives it.
class Console {
public:
    Console(const char* vek, const std::string& home, const std::string& temp) {
        winsize size{.ws_row = 24, .ws_col = 80, .ws_xpixel = 0, .ws_ypixel = 0};
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (home.empty())
                unsetenv("HOME");
            else
                setenv("HOME", home.c_str(), 1);
            setenv("TMPDIR", temp.c_str(), 1);
            execl(vek, vek, static_cast<char*>(nullptr));
            _exit(127);
        }
        if (master_ >= 0) fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Console() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    bool started() const { return pid_ > 0; }

    // Writes the keys as the terminal takes them, reading the output
    // meanwhile so that neither side waits on the other, until the text
    // shows up after what earlier waits consumed.
    bool type_until(std::string keys, const std::string& text) {
        auto deadline = Clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (Clock::now() < deadline) {
            size_t found = output_.find(text, seen_);
            if (found != std::string::npos) {
                seen_ = found + text.size();
                return true;
            }
            pollfd ready{.fd = master_, .events = short(POLLIN | (keys.empty() ? 0 : POLLOUT)), .revents = 0};
            if (poll(&ready, 1, 100) < 0) return false;
            if (ready.revents & POLLIN) read_output();
            if (!keys.empty() && (ready.revents & POLLOUT)) {
                ssize_t written = write(master_, keys.data(), keys.size());
                if (written > 0) keys.erase(0, size_t(written));
            }
            if (ready.revents & (POLLERR | POLLHUP)) return false;
        }
        return false;
    }

private:
    void read_output() {
        char buffer[4096];
        ssize_t count = read(master_, buffer, sizeof buffer);
        if (count <= 0) return;
        output_.append(buffer, size_t(count));
        for (size_t at; (at = output_.find("\x1b[6n", answered_)) != std::string::npos;) {
            answered_ = at + 4;
            (void)!write(master_, "\x1b[24;1R", 7);
        }
    }

    int master_ = -1;
    pid_t pid_ = -1;
    std::string output_;
    size_t seen_ = 0;      // where the next wait starts looking
    size_t answered_ = 0;  // queries before this are answered
};

// The paste: distinct lines, each joining the history, then the end line.
std::string paste_of(int lines) {
    std::string paste;
    for (int i = 1; i <= lines; ++i) paste += "n: " + std::to_string(i) + "\r";
    return paste + END_LINE;
}

// A settings file holding a history of 100 lines.
void write_settings(const std::filesystem::path& home) {
    std::filesystem::path dir = home / ".vek" / "Vek-Console";
    std::filesystem::create_directories(dir);
    chmod((home / ".vek").c_str(), 0700);
    chmod(dir.c_str(), 0700);
    std::ofstream file(dir / "console-cfg.vek");
    file << "Vek [\n\tPurpose: \"Vek Console Configuration File\"\n]\n\nbuffer-lines: 10000 history: [";
    for (int i = 100; i >= 1; --i) file << "\"old " << i << "\" ";
    file << "]";
}

// One run: milliseconds from the paste's first byte to its end, or -1.
double time_paste(const char* vek, const std::string& home, const std::string& temp, const std::string& paste) {
    Console console(vek, home, temp);
    if (!console.started() || !console.type_until("", ">> ")) return -1;
    auto start = Clock::now();
    if (!console.type_until(paste, END_MARK)) return -1;
    double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    console.type_until("\x04", "\n");
    return elapsed;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_console_paste VEK [ROUNDS] [LINES]\n");
        return 2;
    }
    int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    int lines = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1000;
    char scratch[] = "/tmp/vek-paste-XXXXXX";
    if (!mkdtemp(scratch)) return 2;
    std::filesystem::path home = std::filesystem::path(scratch) / "home";
    std::filesystem::path open_temp = std::filesystem::path(scratch) / "open";
    std::filesystem::create_directories(open_temp);
    chmod(open_temp.c_str(), 0777);
    std::string paste = paste_of(lines);
    std::vector<double> saved;
    std::vector<double> unsaved;
    for (int round = 0; round < rounds; ++round) {
        write_settings(home);
        double with_history = time_paste(argv[1], home.string(), open_temp.string(), paste);
        double without = time_paste(argv[1], "", open_temp.string(), paste);
        if (with_history < 0 || without < 0) {
            std::fprintf(stderr, "a paste did not finish in round %d\n", round + 1);
            std::filesystem::remove_all(scratch);
            return 1;
        }
        saved.push_back(with_history);
        unsaved.push_back(without);
    }
    std::filesystem::remove_all(scratch);
    double with_history = median(saved);
    double without = median(unsaved);
    std::printf("%d lines pasted, median of %d rounds: history saved %.0f ms, nothing saved %.0f ms, ratio %.2f\n",
                lines, rounds, with_history, without, with_history / without);
    return 0;
}
