#include "platform/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace vek::platform::terminal {
namespace {

termios saved_settings;
// Read by signal handlers: it must be set only after the settings are complete.
std::atomic<bool> settings_saved{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Counted up by the SIGWINCH handler.
std::atomic<uint32_t> resize_notices{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free);

// The Mode bits in force, and UI_MODE_BIT while UI mode is on: read by
// signal handlers, so a bit is set before its mode is switched on and
// cleared after it is switched off.
constexpr uint32_t UI_MODE_BIT = 0x100;
std::atomic<uint32_t> modes_in_force{0};

// The settings UI mode puts back when it ends.
termios before_ui_mode;

// How many RawMode guards hold the terminal raw, and whether a program that
// shared the terminal was killed before it could put it back: a way out
// puts the recorded settings back only then, or in UI mode, and never
// touches settings another program (the shell of a background job) owns.
// Read by signal handlers: counted up before the switch, down after.
std::atomic<int32_t> raw_guards{0};
std::atomic<bool> child_killed{false};

// Cursor position requests whose answers nobody has read yet, and those
// given up on whose answers may still come.
std::atomic<uint32_t> replies_awaited{0};
std::atomic<uint32_t> replies_late{0};

// The leave text: its length is set after its bytes and cleared before
// they change, so that a handler coming in between finds no text.
char leave_bytes[LEAVE_TEXT_MAX];
std::atomic<size_t> leave_length{0};
static_assert(std::atomic<size_t>::is_always_lock_free);

// Raw mode as the line editor needs it: every key as bytes, nothing echoed,
// Ctrl+C, Ctrl+Z and Ctrl+S as plain bytes. Output processing (LF to CR LF)
// is left alone, so that output written between edits looks as before.
termios raw_settings(termios settings) {
    settings.c_iflag &= ~tcflag_t(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
    settings.c_lflag &= ~tcflag_t(ECHO | ICANON | ISIG | IEXTEN);
    settings.c_cflag |= CS8;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return settings;
}

// UI mode: the raw settings with Ctrl+C alone left to raise a signal.
termios ui_settings(termios settings) {
    settings = raw_settings(settings);
    settings.c_lflag |= ISIG;
    settings.c_cc[VQUIT] = _POSIX_VDISABLE;
    settings.c_cc[VSUSP] = _POSIX_VDISABLE;
    return settings;
}

void on_resize(int) { resize_notices.fetch_add(1); }

uint32_t bit(Mode mode) { return uint32_t(mode); }

// Switched off in this order: the mouse first, then the screen, then the
// cursor shown on the screen the user gets back.
constexpr Mode MODES[] = {Mode::mouse, Mode::alternate_screen, Mode::cursor_hidden};

constexpr std::string_view SGR_RESET = "\x1b[0m";

// ---------------------------------------------------------------- leaving UI mode on a way out

int64_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Counts the cursor position reports (ESC [ row ; column R) in input read
// in pieces, a report possibly split between two of them.
class ReportCounter {
public:
    uint32_t count(const uint8_t* bytes, size_t size) {
        uint32_t found = 0;
        for (size_t i = 0; i < size; ++i) found += step(bytes[i]);
        return found;
    }

private:
    enum class At : uint8_t { nothing, escape, bracket, row, semicolon, column };

    // Whether the byte ends a report.
    bool step(uint8_t byte) {
        bool digit = byte >= '0' && byte <= '9';
        At was = at_;
        at_ = At::nothing;
        if (byte == 0x1B) at_ = At::escape;
        else if (was == At::escape && byte == '[') at_ = At::bracket;
        else if ((was == At::bracket || was == At::row) && digit) at_ = At::row;
        else if (was == At::row && byte == ';') at_ = At::semicolon;
        else if ((was == At::semicolon || was == At::column) && digit) at_ = At::column;
        return was == At::column && byte == 'R';
    }

    At at_ = At::nothing;
};

// Reads and drops the input until the awaited answers have come, or the
// bound has passed: UI mode's raw settings are still in force, so the
// bytes come as the terminal sends them.
void drop_awaited_replies() {
    uint32_t awaited = replies_awaited.exchange(0);
    ReportCounter counter;
    int64_t deadline = monotonic_ms() + POSITION_REPLY_MS;
    for (int64_t left = POSITION_REPLY_MS; awaited > 0 && left > 0; left = deadline - monotonic_ms()) {
        uint8_t chunk[256];
        int64_t got = read_input(chunk, sizeof chunk, int(left));
        if (got == READ_FAILED) return;
        if (got > 0) awaited -= std::min(awaited, counter.count(chunk, size_t(got)));
    }
}

void write_leave_text() {
    size_t length = leave_length.exchange(0);
    if (length > 0) write_output(std::string_view(leave_bytes, length));
}

// The modes the GUI left on, and the character attributes after them.
void switch_modes_off() {
    uint32_t modes = modes_in_force.exchange(0);
    if (modes == 0) return;
    for (Mode mode : MODES)
        if (modes & bit(mode)) write_output(mode_sequence(mode, false));
    write_output(SGR_RESET);
}

// Whether this process's group is the foreground group of the terminal on
// the descriptor, the one whose settings they are and which may write to it.
// Async-signal-safe.
bool in_foreground_of(int descriptor) {
    pid_t foreground = tcgetpgrp(descriptor);
    return foreground != -1 && foreground == getpgrp();
}

}  // namespace

WindowSize window_size() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {0, 0};
    return {size.ws_col, size.ws_row};
}

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

bool stdout_in_foreground() { return in_foreground_of(STDOUT_FILENO); }

void save() {
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_settings) == 0)
        settings_saved.store(true);
}

void restore_async_safe() {
    // A process in the background that changes the settings, or reads, is
    // stopped by the kernel unless it blocks these: it would never end.
    // With them blocked a read fails and a change goes through, so the
    // settings are changed only from the foreground.
    sigset_t background_stops, before;
    sigemptyset(&background_stops);
    sigaddset(&background_stops, SIGTTOU);
    sigaddset(&background_stops, SIGTTIN);
    pthread_sigmask(SIG_BLOCK, &background_stops, &before);
    bool ui_mode = in_ui_mode();
    if (ui_mode) {
        write_leave_text();
        drop_awaited_replies();
    }
    bool changed = ui_mode || raw_guards.load() > 0 || child_killed.load();
    // TCSANOW: draining pending output could block a handler indefinitely.
    if (changed && settings_saved.load() && in_foreground_of(STDIN_FILENO))
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
    switch_modes_off();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void note_killed_child() { child_killed.store(true); }

bool enter_ui_mode() {
    if (in_ui_mode() || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &before_ui_mode) != 0) return false;
    termios ui = ui_settings(before_ui_mode);
    modes_in_force.fetch_or(UI_MODE_BIT);
    // TCSANOW, not TCSAFLUSH: keys typed ahead belong to the window.
    if (tcsetattr(STDIN_FILENO, TCSANOW, &ui) == 0) return true;
    modes_in_force.fetch_and(~UI_MODE_BIT);
    return false;
}

void leave_ui_mode() {
    if (!in_ui_mode()) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &before_ui_mode);
    modes_in_force.fetch_and(~UI_MODE_BIT);
}

UiModeGuard::~UiModeGuard() {
    if (!in_ui_mode()) return;
    for (Mode mode : MODES) set_mode(mode, false);
    leave_ui_mode();
}

bool in_ui_mode() { return (modes_in_force.load() & UI_MODE_BIT) != 0; }

std::string_view mode_sequence(Mode mode, bool on) {
    switch (mode) {
    case Mode::mouse:
        return on ? "\x1b[?1000h\x1b[?1003h\x1b[?1015h\x1b[?1006h" : "\x1b[?1000l\x1b[?1003l\x1b[?1015l\x1b[?1006l";
    case Mode::alternate_screen: return on ? "\x1b[?1049h\x1b[2J" : "\x1b[?1049l";
    case Mode::cursor_hidden: return on ? "\x1b[?25l" : "\x1b[?25h";
    }
    return {};
}

void set_mode(Mode mode, bool on) {
    if (mode_on(mode) == on) return;
    if (on) modes_in_force.fetch_or(bit(mode));
    write_output(mode_sequence(mode, on));
    if (!on) modes_in_force.fetch_and(~bit(mode));
}

bool mode_on(Mode mode) { return (modes_in_force.load() & bit(mode)) != 0; }

RawMode::RawMode() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &before_) != 0) return;
    termios raw = raw_settings(before_);
    raw_guards.fetch_add(1);
    // TCSANOW, not TCSAFLUSH: text pasted ahead of the prompt is kept.
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    if (!active_) raw_guards.fetch_sub(1);
}

RawMode::~RawMode() {
    if (!active_) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &before_);
    raw_guards.fetch_sub(1);
}

int64_t read_input(uint8_t* destination, size_t size, int timeout_ms) {
    pollfd input{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
    int ready = poll(&input, 1, timeout_ms);
    if (ready < 0) return errno == EINTR ? READ_INTERRUPTED : READ_FAILED;
    if (ready == 0) return READ_TIMED_OUT;
    ssize_t count = read(STDIN_FILENO, destination, size);
    if (count > 0) return count;
    if (count < 0 && errno == EINTR) return READ_INTERRUPTED;
    if (count < 0 && errno == EAGAIN) return READ_TIMED_OUT;
    return READ_FAILED;
}

bool write_output(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

bool wait_input(int timeout_ms) {
    pollfd input{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
    return poll(&input, 1, timeout_ms) > 0;
}

void drop_input() { tcflush(STDIN_FILENO, TCIFLUSH); }

void request_cursor_position() {
    // Awaited before it is written: a way out in between waits its bound
    // rather than leave an answer to the shell.
    replies_awaited.fetch_add(1);
    write_output("\x1b[6n");
}

void position_replies_read(uint32_t count) {
    uint32_t awaited = replies_awaited.load();
    replies_awaited.store(awaited - std::min(awaited, count));
}

uint32_t position_replies_awaited() { return replies_awaited.load(); }

void forget_position_replies() { replies_late.fetch_add(replies_awaited.exchange(0)); }

uint32_t take_late_position_replies() { return replies_late.exchange(0); }

void set_leave_text(std::string_view bytes) {
    leave_length.store(0);
    if (bytes.size() > LEAVE_TEXT_MAX) return;
    std::copy(bytes.begin(), bytes.end(), leave_bytes);
    leave_length.store(bytes.size());
}

void watch_resizes() {
    struct sigaction action {};
    action.sa_handler = on_resize;
    action.sa_flags = SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, nullptr);
}

uint32_t resize_count() { return resize_notices.load(); }

}  // namespace vek::platform::terminal
