// bench_starts ROUNDS -- COMMAND [ARGS...] [";;" COMMAND [ARGS...]]...: starts
// each command ROUNDS times, the commands interleaved and their order rotated
// each round, and prints for each the median wall time from fork to the end
// of its wait, and the median processor time (user and system) that the
// child used. Output goes to /dev/null. No shell stands between the driver
// and the commands, whose start-up is what it times.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Timing {
    std::vector<double> wall_ms;
    std::vector<double> cpu_ms;
};

double milliseconds(const timeval& time) { return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3; }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the command once; false when it could not be started or failed.
bool time_once(char* const* command, Timing& timing) {
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execv(command[0], command);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return false;
    std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
    timing.wall_ms.push_back(wall.count());
    timing.cpu_ms.push_back(milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[2], "--") != 0 || std::atoi(argv[1]) <= 0) {
        std::fprintf(stderr, "usage: %s ROUNDS -- COMMAND [ARGS...] [\";;\" COMMAND [ARGS...]]...\n", argv[0]);
        return 2;
    }
    int rounds = std::atoi(argv[1]);
    std::vector<char**> commands{&argv[3]};
    for (int i = 3; i < argc; i++)
        if (std::strcmp(argv[i], ";;") == 0) {
            argv[i] = nullptr;
            commands.push_back(&argv[i + 1]);
        }
    std::vector<Timing> timings(commands.size());
    for (int round = 0; round < rounds; round++)
        for (size_t k = 0; k < commands.size(); k++) {
            size_t c = (size_t(round) + k) % commands.size();
            if (!time_once(commands[c], timings[c])) {
                std::fprintf(stderr, "%s did not run to a clean exit\n", commands[c][0]);
                return 1;
            }
        }
    for (size_t c = 0; c < commands.size(); c++)
        std::printf("%-32s %8.3f ms wall %8.3f ms processor\n", commands[c][0], median(timings[c].wall_ms),
                    median(timings[c].cpu_ms));
    return 0;
}
