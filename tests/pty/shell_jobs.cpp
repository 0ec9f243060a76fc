// vek as a job of an interactive shell (bash with job control) at a
// pseudo-terminal: a script run in the background ends, and the shell says
// it is done, never that it stopped, unless it prints where the terminal
// stops background output; a child that a waited call runs at the
// terminal reads a key and stops on Ctrl+C; the programs that a waited call
// started end with vek when it is sent an interrupt, a termination request
// or a hang-up. Run without a shell, a child that switched the terminal to
// raw mode and is killed with vek leaves the terminal's settings as they
// were.
//
// Usage: shell_jobs VEK. Prints "N passed, N failed".
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/pty/pty_process.h"

namespace {

using vek::test::PtyProcess;

std::string vek_path;  // the executable under test
std::string folder;    // the scratch folder the shell and the scripts work in
vek::test::Tally tally;

void write_file(const std::string& name, const std::string& text) { std::ofstream(folder + "/" + name) << text; }

// The process's state letter from /proc (R, S, T, Z...), or 0 once it is
// gone.
char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    size_t name_end = line.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= line.size() ? 0 : line[name_end + 2];
}

bool running(pid_t pid) {
    char state = process_state(pid);
    return state != 0 && state != 'Z' && state != 'X';
}

// Kills what a failed case left running.
void kill_if_running(pid_t pid) {
    if (pid > 0 && running(pid)) kill(pid, SIGKILL);
}

// The process id a script wrote into the file, read once it is there.
pid_t pid_from(PtyProcess& terminal, const std::string& name) {
    for (int tries = 0; tries < PtyProcess::WAIT_MS / 20; tries++) {
        std::ifstream file(folder + "/" + name);
        pid_t pid = 0;
        if (file >> pid && pid > 0) return pid;
        terminal.read_some(20);
    }
    return 0;
}

// The number the terminal shows after the label, once a line end follows it.
pid_t number_after(PtyProcess& terminal, const std::string& label) {
    for (int tries = 0; tries < PtyProcess::WAIT_MS / 20; tries++) {
        const std::string& out = terminal.output();
        size_t at = out.find(label);
        if (at != std::string::npos) {
            size_t end = out.find_first_of("\r\n", at);
            if (end != std::string::npos) return pid_t(std::atoi(out.c_str() + at + label.size()));
        }
        terminal.read_some(20);
    }
    return 0;
}

// An interactive bash in the scratch folder: job control on, no start-up
// files, no history kept, "$ " for a prompt.
[[noreturn]] void interactive_shell() {
    if (chdir(folder.c_str()) != 0) _exit(127);
    setenv("PS1", "$ ", 1);
    setenv("TERM", "dumb", 1);
    setenv("HISTFILE", "", 1);
    execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
    _exit(127);
}

// The line that runs vek on the script.
std::string run_line(const std::string& script) { return "'" + vek_path + "' " + script + "\r"; }

// Once the shell prompts again, whether the job ended with the status. It is
// asked for on a line of its own: an interactive bash drops the rest of a
// line whose job an interrupt ended. (The marker's letters are apart in the
// line typed, so that its echo does not match.)
bool ended_with(PtyProcess& shell, int status) {
    if (!shell.wait_for("$ ")) return false;
    shell.type("echo \"E\"\"ND $?\"\r");
    return shell.wait_for("END " + std::to_string(status));
}

// The job's state settles: ended and reaped by the shell, or stopped by
// job control. A tracing stop ('t') is no such stop: the sanitizer build's
// leak check stops the process that way while it ends.
void await_end_or_stop(PtyProcess& shell, pid_t pid) {
    for (int tries = 0; tries < PtyProcess::WAIT_MS / 20; tries++) {
        char state = process_state(pid);
        if (state == 0 || state == 'T') return;
        shell.read_some(20);
    }
}

// A script run with & ends, and the shell says it is done: nothing it does
// at its start or end may touch the terminal, which belongs to the shell's
// foreground job, and the window's title is not set from the background.
// Where the terminal stops background output (stty tostop), a script that
// prints stops, as every program does, and one that prints nothing ends.
struct BackgroundRun {
    const char* name;
    const char* script;   // the script's text
    const char* printed;  // what it prints, "" for nothing
    bool tostop;          // the terminal stops background output
    bool ends;            // else it stops at its output, before any shows
};

void background_script(const BackgroundRun& run) {
    write_file("background.vek", run.script);
    PtyProcess shell(interactive_shell, 80, 24);
    bool ok = shell.started() && shell.wait_for("$ ");
    if (run.tostop) {
        shell.type("stty tostop\r");
        ok = ok && shell.wait_for("$ ");
    }
    shell.type("'" + vek_path + "' background.vek & echo \"P\"\"ID $!\"\r");
    pid_t pid = number_after(shell, "PID ");
    ok = ok && pid > 0;
    await_end_or_stop(shell, pid);
    shell.type("jobs -l; echo \"E\"\"ND\"\r");
    ok = ok && shell.wait_for("END");
    std::string since = shell.output().substr(shell.output().find("PID "));
    bool done = since.find("Done") != std::string::npos, stopped = since.find("Stopped") != std::string::npos;
    bool printed = since.find(run.printed) != std::string::npos;
    bool as_expected = run.ends ? done && !stopped && printed : stopped && !done && !printed;
    tally.check(run.name, ok && as_expected, shell.output());
    kill_if_running(pid);
}

// The child at the terminal reads the line typed, and Ctrl+C reaches it
// and vek, which ends by it.
void child_reads_and_is_interrupted() {
    write_file("keys.vek",
               "Vek []\n"
               "r: call/console {sh -c \"echo asking; read k; echo got-$k\"}\n"
               "print [\"read\" r]\n"
               "call/console/shell {echo $$ > held.pid; exec sleep 30}\n"
               "print \"not reached\"\n");
    PtyProcess shell(interactive_shell, 80, 24);
    bool ok = shell.started() && shell.wait_for("$ ");
    shell.type(run_line("keys.vek"));
    ok = ok && shell.wait_for("asking");
    shell.type("x\r");
    ok = ok && shell.wait_for("got-x") && shell.wait_for("read 0");
    pid_t held = pid_from(shell, "held.pid");
    shell.type("\x03");
    ok = ok && held > 0 && ended_with(shell, 130);
    tally.check("a child at the terminal reads a key and stops on Ctrl+C", ok && !running(held), shell.output());
    kill_if_running(held);
}

// vek waits on a shell whose pipeline runs a program two levels below it;
// the signal is sent to vek alone, not to its process group.
void call_programs_end_with_vek(int signal_number) {
    write_file("family.vek",
               "Vek []\n"
               "call/console/shell {echo $PPID > vek.pid; (sh -c 'echo $$ > deep.pid; exec sleep 30'; true) | cat}\n");
    std::filesystem::remove(folder + "/vek.pid");
    std::filesystem::remove(folder + "/deep.pid");
    PtyProcess shell(interactive_shell, 80, 24);
    bool ok = shell.started() && shell.wait_for("$ ");
    shell.type(run_line("family.vek"));
    pid_t vek_pid = pid_from(shell, "vek.pid");
    pid_t deep = pid_from(shell, "deep.pid");
    ok = ok && vek_pid > 0 && deep > 0;
    if (ok) kill(vek_pid, signal_number);
    ok = ok && ended_with(shell, 128 + signal_number);
    std::string name = std::string("a call's programs end with vek by SIG") + sigabbrev_np(signal_number);
    tally.check(name, ok && !running(deep), shell.output());
    kill_if_running(deep);
}

// vek alone at the terminal: its child switches the terminal to raw mode
// and is killed with vek, which puts the settings back.
void raw_child_killed() {
    write_file("raw.vek", "Vek []\ncall/console/shell {stty raw -echo; echo $$ > raw.pid; exec sleep 30}\n");
    std::filesystem::remove(folder + "/raw.pid");
    auto run_vek = [] {
        if (chdir(folder.c_str()) == 0) execl(vek_path.c_str(), vek_path.c_str(), "raw.vek", static_cast<char*>(nullptr));
    };
    PtyProcess terminal(run_vek, 80, 24);
    pid_t child = pid_from(terminal, "raw.pid");
    bool ok = terminal.started() && child > 0 && !terminal.terminal_restored();
    kill(terminal.pid(), SIGTERM);
    int status = terminal.wait_exit();
    bool by_signal = status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
    tally.check("a raw child killed with vek", ok && by_signal && terminal.terminal_restored() && !running(child),
                terminal.output());
    kill_if_running(child);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: shell_jobs VEK\n");
        return 2;
    }
    vek_path = std::filesystem::absolute(argv[1]).string();
    char scratch[] = "/tmp/vek-jobs-XXXXXX";
    if (!mkdtemp(scratch)) return 2;
    folder = scratch;
    // The word it prints is split in the script, so that only its output
    // matches.
    const char* const PRINTS = "Vek []\nprint rejoin [\"end\" \"ed\"]\n";
    const BackgroundRun background_runs[] = {
        {"a script in the background ends", PRINTS, "ended", false, true},
        {"a quiet script in the background ends where background output stops", "Vek []\nx: 1\n", "", true, true},
        {"a script that prints in the background stops where background output stops", PRINTS, "ended", true,
         false},
    };
    for (const BackgroundRun& run : background_runs) background_script(run);
    child_reads_and_is_interrupted();
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) call_programs_end_with_vek(signal_number);
    raw_child_killed();
    std::filesystem::remove_all(folder);
    return tally.report();
}
