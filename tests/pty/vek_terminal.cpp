/*
 * Runs a program on a pseudo-terminal and passes everything it writes through a libvterm screen.
 * Each read of the child's output calls take_output, which feeds only the new bytes to the screen
 * and queues the screen's answers with a due time set by reply_delay_. send_due_replies types the
 * answers that are due, in the order they were asked for. until and quiet_for call it on every
 * slice, so held answers go out while a wait runs. wait_for keeps seen_, so each wait looks only
 * past the bytes an earlier wait matched.
 */
#include "tests/pty/vek_terminal.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <utility>

// terminal_environment copies the test's own environment from here.
extern char** environ;

namespace vek::test {

namespace {

using Clock = std::chrono::steady_clock;

// The slice a wait reads for, so that held-back replies leave on time.
constexpr int SLICE_MS = 5;

// The environment of the test with the terminal's own variables replaced.
std::vector<std::string> terminal_environment() {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view variable(*entry);
        bool replaced = false;
        // A variable that starts with any of these prefixes is dropped, so COLORTERM never reaches
        // the child and an inherited LC_ALL cannot override the LANG set below.
        for (std::string_view name : {"TERM=", "COLORTERM=", "LANG=", "LC_ALL=", "LC_CTYPE="})
            replaced = replaced || variable.starts_with(name);
        if (!replaced) variables.emplace_back(variable);
    }
    variables.emplace_back("TERM=xterm-256color");
    variables.emplace_back("LANG=C.UTF-8");
    return variables;
}

std::vector<std::string> command_line(const std::string& program, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), program);
    return arguments;
}

// The pointers point into the strings and end with the null pointer that execve expects.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

// Members are set up in declaration order: the strings first, then the pointer lists into them,
// and pty_ last, because its child only calls execve with them.
VekTerminal::VekTerminal(const std::string& program, std::vector<std::string> arguments)
    : arguments_(command_line(program, std::move(arguments))),
      variables_(terminal_environment()),
      argv_(pointers_to(arguments_)),
      envp_(pointers_to(variables_)),
      pty_([this] { execve(argv_[0], argv_.data(), envp_.data()); }, COLUMNS, ROWS,
           [this](PtyProcess&) { take_output(); }) {}

void VekTerminal::take_output() {
    const std::string& output = pty_.output();
    screen_.feed(std::string_view(output).substr(fed_));
    fed_ = output.size();
    if (screen_.replies.empty()) return;
    // All the answers from one feed go out together as one Reply. With no delay it is due at once
    // and is sent below.
    replies_.push_back(Reply{Clock::now() + reply_delay_, std::move(screen_.replies)});
    screen_.replies.clear();
    send_due_replies();
}

void VekTerminal::send_due_replies() {
    auto now = Clock::now();
    // stable_partition moves the due replies to the front and keeps their order.
    auto due = std::stable_partition(replies_.begin(), replies_.end(),
                                     [now](const Reply& reply) { return reply.due <= now; });
    for (auto reply = replies_.begin(); reply != due; ++reply) pty_.type(reply->bytes);
    replies_.erase(replies_.begin(), due);
}

void VekTerminal::mouse(int column, int row, bool press, int button) {
    // SGR coordinates are 1-based: a press of button 0 at column 4, row 2 is ESC[<0;5;3M, and its
    // release ends in m.
    type("\x1b[<" + std::to_string(button) + ";" + std::to_string(column + 1) + ";" + std::to_string(row + 1) +
         (press ? "M" : "m"));
}

void VekTerminal::resize(int columns, int rows) {
    rows_ = rows;
    screen_.resize(rows, columns);
    pty_.resize(columns, rows);
}

bool VekTerminal::until(const std::function<bool()>& done) {
    auto deadline = Clock::now() + std::chrono::milliseconds(PtyProcess::WAIT_MS);
    for (;;) {
        send_due_replies();
        if (done()) return true;
        if (Clock::now() >= deadline) return false;
        // Each read takes at most SLICE_MS, so due answers leave within about 5 ms. The deadline
        // is checked only between slices.
        pty_.read_some(SLICE_MS);
    }
}

bool VekTerminal::wait_for(const std::string& bytes) {
    return until([&] {
        size_t found = pty_.output().find(bytes, seen_);
        if (found == std::string::npos) return false;
        seen_ = found + bytes.size();
        return true;
    });
}

bool VekTerminal::quiet_for(int milliseconds) {
    // Only output from the child counts; answers typed to it meanwhile do not.
    size_t before = pty_.output().size();
    auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end) {
        send_due_replies();
        pty_.read_some(SLICE_MS);
    }
    return pty_.output().size() == before;
}

bool VekTerminal::at_prompt() {
    // The prompt's bytes come after a clear-to-end. The screen must then also show the cursor at
    // column 3, after ">> ".
    return wait_for("\x1b[J>> ") && until([&] {
               return screen_.cursor_column() == 3 && screen_.row(screen_.cursor_row(), 3) == ">> ";
           });
}

bool VekTerminal::enter(const std::string& line) {
    type(line + "\r");
    return at_prompt();
}

int VekTerminal::row_of(const std::string& text) const {
    for (int row = 0; row < rows_; ++row)
        if (screen_.row(row).find(text) != std::string::npos) return row;
    return -1;
}

std::string VekTerminal::shown() const {
    std::string text;
    for (int row = 0; row < rows_; ++row) {
        std::string line = screen_.row(row);
        // On a row of only spaces find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole row is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        // Rows below 10 get a leading space so the bars line up: " 9|" and "10|".
        text += (row < 10 ? " " : "") + std::to_string(row) + "|" + line + "\n";
    }
    return text;
}

}  // namespace vek::test
