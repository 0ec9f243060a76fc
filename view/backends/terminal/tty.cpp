/*
 * Carries the text-mode GUI's screen and input to and from the platform terminal layer. Each write
 * first flushes the runtime's buffered output, so console text and frames reach the terminal in
 * the order they were made. Input is pumped in bounded chunks into the parser, and each frame
 * hands the platform the leave text it keeps for exits.
 */
#include "view/backends/terminal/tty.h"

#include "console/routines.h"
#include "platform/stdin.h"
#include "platform/terminal.h"
#include "runtime/output/stdout_writer.h"

namespace vek::view::backends::terminal {

namespace {

namespace pt = platform::terminal;

constexpr TerminalSize DEFAULT_SIZE{80, 24};
// Read at a time while the terminal has more.
constexpr size_t READ_CHUNK = 4096;
// A pump takes at most this much: a flood of input cannot hold the loop.
constexpr size_t PUMP_LIMIT = 1 << 16;

// An empty text writes nothing, not even the runtime's buffered output.
void write_to_terminal(std::string_view text) {
    if (text.empty()) return;
    output::flush();
    pt::write_output(text);
}

}  // namespace

TerminalSize terminal_size() {
    pt::WindowSize size = pt::window_size();
    // A size with zero or negative columns or rows falls back to 80 x 24.
    if (size.columns < 1 || size.rows < 1) return DEFAULT_SIZE;
    return {size.columns, size.rows};
}

bool enter_ui_mode(Screen& screen, InputParser& input) {
    bool entered = pt::enter_ui_mode();
    if (entered) {
        TerminalSize size = terminal_size();
        screen.set_terminal_size(size.columns, size.rows);
        input.feed(console::take_keys_read_ahead());
    }
    // Runs whether or not UI mode was switched on; the call checks the screen and terminals
    // itself.
    request_cursor_position(screen);
    return entered;
}

void leave_ui_mode() { pt::leave_ui_mode(); }

void request_cursor_position(const Screen& screen) {
    if (screen.full_screen || !platform::stdin_is_terminal() || !pt::stdout_is_terminal()) return;
    output::flush();
    pt::request_cursor_position();
}

size_t pump(InputParser& input, bool process) {
    if (!process) {
        pt::drop_input();
        return 0;
    }
    uint8_t chunk[READ_CHUNK];
    size_t total = 0;
    // A pump stops at the first chunk reaching the limit, so it can take up to 65536 plus 4095
    // bytes.
    while (total < PUMP_LIMIT) {
        int64_t got = pt::read_input(chunk, sizeof chunk, 0);
        // Zero or a negative count ends the pump.
        if (got <= 0) break;
        input.feed(std::span<const uint8_t>(chunk, size_t(got)));
        total += size_t(got);
    }
    return total;
}

void write_frame(Screen& screen, bool caret_shown) {
    output::flush();
    if (!caret_shown) pt::set_mode(pt::Mode::cursor_hidden, true);
    std::string_view frame = screen.frame_text(caret_shown);
    write_to_terminal(frame);
    // Once a frame has been drawn the flag stays set; an empty frame never clears it.
    screen.frame_drawn = screen.frame_drawn || !frame.empty();
    screen.redraw_needed = false;
    if (caret_shown) pt::set_mode(pt::Mode::cursor_hidden, false);
    // A full-screen window keeps no leave text, so an exit writes nothing for it.
    pt::set_leave_text(screen.full_screen ? std::string_view() : screen.leave_text());
}

void erase_inline_area(Screen& screen) {
    write_to_terminal(screen.erase_text());
    pt::set_leave_text({});
}

void use_alternate_screen(bool on) {
    output::flush();
    pt::set_mode(pt::Mode::alternate_screen, on);
}

void leave_inline_area(Screen& screen) {
    write_to_terminal(screen.leave_text());
    pt::set_leave_text({});
}

}  // namespace vek::view::backends::terminal
