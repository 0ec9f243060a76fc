// The terminal: its settings as they were when the process started, so that
// every way out of the process can put them back; raw mode while a line is
// edited, and UI mode while the GUI shows a window, with the terminal modes
// that the GUI switches on (mouse reports, the alternate screen, a hidden
// cursor) recorded so that every way out switches them off again; reads of
// standard input that wait a bounded time; writes to standard output that
// bypass the runtime's output buffer; the size of the window and a count of
// its changes; and what a way out owes the terminal while the GUI shows an
// inline window (the cursor moved below it, the answers to its cursor
// position requests read). Nothing here knows Vek values: the console's
// line editor and the GUI's terminal backend build on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <termios.h>

namespace vek::platform::terminal {

// The window of the terminal on standard output, in character cells; both
// 0 when standard output is no terminal or the terminal cannot tell.
struct WindowSize {
    int32_t columns;
    int32_t rows;
};
WindowSize window_size();

bool stdout_is_terminal();
// Whether this process is in the foreground job of the terminal on standard
// output, which is its controlling terminal. False when it is not: a job in
// the background that writes there is stopped by the kernel where the
// terminal stops background output (stty tostop).
bool stdout_in_foreground();

// Records the terminal settings when standard input is a terminal.
void save();
// Puts the terminal back as the process found it, for every way out of the
// process. While UI mode is on it first leaves the inline window (writes
// the leave text) and reads and drops the input until the answers to the
// cursor position requests have come, for at most POSITION_REPLY_MS, so
// that none is typed at the shell's next prompt. It then puts the recorded
// settings back, when there is a change of ours to undo (raw or UI mode
// still on, or a killed child's, see note_killed_child) and the process is
// in the terminal's foreground group: the settings of a terminal that a
// background job shares belong to the shell. Last it switches off the
// terminal modes in force (mouse reports, the alternate screen, a hidden
// cursor) and, when any was on or UI mode was, resets the character
// attributes. It is never stopped for touching the terminal from the
// background. Async-signal-safe, so fault and signal handlers may call it.
void restore_async_safe();

// A program that may have shared the terminal was killed, so it could not
// put the settings back: the next restore_async_safe does.
// Async-signal-safe.
void note_killed_child();

// Raw mode on standard input for as long as the guard lives: no echo, no
// line discipline, no signals from Ctrl+C or Ctrl+Z, bytes as they come.
// Output processing stays on. The destructor puts back the settings that
// were in force when the guard was made, whatever way the scope is left;
// neither switch discards input typed ahead. When standard input is no
// terminal the guard does nothing.
class RawMode {
public:
    RawMode();
    ~RawMode();
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

private:
    termios before_{};     // the settings put back
    bool active_ = false;  // raw mode was switched on
};

// UI mode on standard input: raw as for the line editor, except that Ctrl+C
// still interrupts (ISIG on, with the quit and suspend characters disabled),
// so that a program that never gives the terminal back can still be left.
// Answers whether it was switched on: not when standard input is no terminal
// or UI mode is already on. Input typed ahead is kept.
bool enter_ui_mode();
// Puts back the settings that were in force when UI mode was entered.
void leave_ui_mode();
bool in_ui_mode();

// Switches the modes off and leaves UI mode, if it is on, when the guard
// goes, however the scope is left (a C++ exception included).
class UiModeGuard {
public:
    UiModeGuard() = default;
    ~UiModeGuard();
    UiModeGuard(const UiModeGuard&) = delete;
    UiModeGuard& operator=(const UiModeGuard&) = delete;
};

// The terminal modes the GUI switches, each written to standard output as
// its DEC private mode sequences when its state changes, and recorded where
// restore_async_safe reads them.
enum class Mode : uint32_t {
    mouse = 0x1,             // mouse reports 1000, 1003, 1015 and 1006
    alternate_screen = 0x2,  // 1049, cleared on entry
    cursor_hidden = 0x4,     // 25 reset
};
void set_mode(Mode mode, bool on);
bool mode_on(Mode mode);
// The bytes that switch the mode on or off, as set_mode writes them.
std::string_view mode_sequence(Mode mode, bool on);

// What read_input answers besides a positive byte count.
constexpr int64_t READ_TIMED_OUT = 0;     // nothing came within the time-out
constexpr int64_t READ_FAILED = -1;       // the end of input or an error: the terminal hung up
constexpr int64_t READ_INTERRUPTED = -2;  // a signal (a resize, say) came first

// One read of at most size bytes of standard input, waiting at most
// timeout_ms milliseconds for the first one (-1: as long as it takes).
int64_t read_input(uint8_t* destination, size_t size, int timeout_ms);

// Writes all the bytes to standard output with as few system calls as the
// kernel allows (one, for a redraw of ordinary size). Answers false when
// the write failed.
// Async-signal-safe.
bool write_output(std::string_view bytes);

// Waits at most timeout_ms milliseconds for input: whether some came.
bool wait_input(int timeout_ms);

// Drops the input typed but not yet read.
void drop_input();

// ---------------------------------------------------------------- what a way out owes the terminal

// How long a way out of UI mode waits for the answers to the cursor
// position requests still on their way.
constexpr int32_t POSITION_REPLY_MS = 100;

// Writes a cursor position request (ESC [6n); its answer is awaited.
void request_cursor_position();
// The caller read this many answers: they are awaited no longer.
void position_replies_read(uint32_t count);
// How many answers are awaited.
uint32_t position_replies_awaited();
// Awaits no answer any more: a terminal that did not answer within the
// bound is not waited for again. Its answers may still come, late: they are
// counted for take_late_position_replies.
void forget_position_replies();
// How many answers were given up on since the last call, which may still
// come ahead of the answer to a new request; counts them no more.
uint32_t take_late_position_replies();

// The bytes that take the cursor from where the inline window left it to a
// line of its own below the window's rows; empty while no inline window is
// on the terminal. Kept (at most LEAVE_TEXT_MAX bytes, longer ones are
// dropped) for restore_async_safe, which writes them once.
constexpr size_t LEAVE_TEXT_MAX = 32;
void set_leave_text(std::string_view bytes);

// Installs the handler that notes window size changes (SIGWINCH). Other
// system calls go on after it; a waiting read_input returns at once, as
// poll is never restarted.
void watch_resizes();
// How many size changes were noted since the process started: each reader
// compares it with the count it saw last, so that no reader takes a change
// from another.
uint32_t resize_count();

}  // namespace vek::platform::terminal
