// The GUI at the console's prompt, end to end: each run starts a fresh vek
// at a terminal emulated by libvterm (tests/pty/vek_terminal.h), types at
// the prompt, and reads the screen's cells and libvterm's notes. After a run
// that ends at the prompt the terminal must be as it was at the first
// prompt: the same settings, the main screen, mouse reporting off, the
// cursor shown, and typing echoed; after one that ends vek, the settings
// must be those from before vek started.
//
// Usage: view_runs VEK [PART-OF-A-NAME], the runs whose name holds the
// text, or all. Prints "N passed, N failed".
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/pty/vek_terminal.h"

namespace {

using vek::test::VekTerminal;

// How a run ends: back at vek's prompt, with vek ended, or with vek ended
// in a shell that started it and then goes on (SHELL_AFTER_VEK).
enum class Ending { at_prompt, vek_ends, shell_goes_on };

struct Run {
    const char* name;
    bool (*steps)(VekTerminal&);
    Ending ending;
};

// ---------------------------------------------------------------- the runs

// The first row at or below the row that shows the text, or -1.
int row_below(VekTerminal& t, int from, const std::string& text) {
    for (int row = std::max(from, 0); row < t.rows(); ++row)
        if (t.screen().row(row).find(text) != std::string::npos) return row;
    return -1;
}

// The first row below the command typed at the prompt (which may wrap), or
// -1.
int below_command(VekTerminal& t, const std::string& command) {
    int row = t.row_of(">> " + command.substr(0, VekTerminal::COLUMNS / 2));
    return row < 0 ? -1 : row + int(3 + command.size()) / VekTerminal::COLUMNS + 1;
}

// Waits until a row below the command shows the text; its row.
// Once the text shows, reads on until the terminal has been quiet a moment
// (a few tries, for a window that redraws on its own): the rest of the
// frame may come in later reads than the row looked for.
int shown_below_command(VekTerminal& t, const std::string& command, const std::string& text) {
    int row = -1;
    bool shown = t.until([&] {
        int first = below_command(t, command);
        row = first < 0 ? -1 : row_below(t, first, text);
        return row >= 0;
    });
    for (int tries = 0; shown && tries < 8 && !t.quiet_for(25); ++tries) {
    }
    return row;
}

// Types the command and waits until its window shows the text below it.
int open_window(VekTerminal& t, const std::string& command, const std::string& text) {
    t.type(command + "\r");
    return shown_below_command(t, command, text);
}

int column_of(VekTerminal& t, int row, const std::string& text) {
    size_t at = t.screen().row(row).find(text);
    return at == std::string::npos ? -1 : int(at);
}

bool reversed(VekTerminal& t, int row, const std::string& text) {
    int column = column_of(t, row, text);
    return column >= 0 && t.screen().cell(row, column).reverse;
}

// Waits for a line an actor printed. The cursor position request behind it
// may still be unanswered: an Escape typed next can reach vek in one read
// with the answer, and must still close the window.
bool printed(VekTerminal& t, const std::string& line) { return t.wait_for(line + "\r\n"); }

// No line of the console starts with a result ("== ...").
bool no_result_line(VekTerminal& t) {
    for (int row = 0; row < t.rows(); ++row)
        if (t.screen().row(row).starts_with("==")) return false;
    return true;
}

// The lowest row the cursor went to, once it went below the row: the
// frame's last rows may come in a later read than the row looked for.
int frame_bottom_below(VekTerminal& t, int row) {
    t.until([&] { return t.screen().cursor_bottom > row; });
    return t.screen().cursor_bottom;
}

// Escape closes the window; the prompt comes back below the row.
bool escape_closes(VekTerminal& t, int window_row) {
    t.type("\x1b");
    return t.at_prompt() && t.screen().cursor_row() > window_row && no_result_line(t);
}

bool button_below_the_prompt(VekTerminal& t) {
    std::string command = "view [button \"OK\"]";
    int row = open_window(t, command, "OK");
    // The frame's last row is the lowest the cursor went to.
    int last = frame_bottom_below(t, row);
    return row >= 0 && last > row && reversed(t, row, "OK") && escape_closes(t, last);
}

bool button_from_the_last_row(VekTerminal& t) {
    bool ok = t.enter("loop 30 [print \"\"]") && t.screen().cursor_row() == VekTerminal::ROWS - 1;
    std::string command = "view [button \"OK\"]";
    int row = ok ? open_window(t, command, "OK") : -1;
    // The window is three rows: the button's and one below it show.
    if (row < 0 || row > VekTerminal::ROWS - 2 || !reversed(t, row, "OK")) return false;
    // The line feed after the frame's last row scrolls the screen once more.
    t.type("\x1b");
    return t.at_prompt() && t.screen().cursor_row() == VekTerminal::ROWS - 1 && t.row_of(" OK ") == row - 1 &&
           no_result_line(t);
}

// Keys are typed once the window shows: typed before, the terminal would
// still echo them.
bool field_data_follows_and_prints_above(VekTerminal& t) {
    std::string command = "view [f: field 20 \"1\" on-change [print [\"data\" f/data]]]";
    bool ok = open_window(t, command, "1") >= 0;
    t.type("4");
    ok = ok && shown_below_command(t, command, "data 14") >= 0;
    t.type("2");
    int line = shown_below_command(t, command, "data 142");
    int field = -1;
    ok = ok && line >= 0 && t.until([&] { return (field = row_below(t, line + 1, "142")) > line; });
    // The caret stands on the field's row; the frame goes on below it.
    int last = frame_bottom_below(t, field);
    return ok && last > field && escape_closes(t, last) && t.enter("print f/data + 1") && t.row_of("143") >= 0;
}

bool tab_between_two_fields(VekTerminal& t) {
    int row = open_window(t, "view [a: field 10 \"p\" b: field 10 \"q\"]", "q");
    t.type("x\ty");
    bool ok = row >= 0 && t.until([&] {
        std::string shown = t.screen().row(row);
        return shown.find("px") != std::string::npos && shown.find("qy") != std::string::npos;
    });
    int last = frame_bottom_below(t, row);
    return ok && last > row && escape_closes(t, last) && t.enter("print [a/text b/text]") && t.row_of("px qy") >= 0;
}

bool full_screen_and_back(VekTerminal& t) {
    bool ok = t.enter("print \"before\"");
    t.type("view/flags [button \"OK\"] 'fullscreen\r");
    ok = ok && t.until([&] { return t.screen().alternate_screen && t.row_of("OK") >= 0; });
    ok = ok && t.row_of("before") < 0;
    t.type("\x1b");
    return ok && t.at_prompt() && !t.screen().alternate_screen && t.row_of("before") >= 0 &&
           t.row_of("view/flags") >= 0;
}

std::vector<std::string> rows_shown(VekTerminal& t) {
    std::vector<std::string> rows;
    for (int row = 0; row < t.rows(); ++row) rows.push_back(t.screen().row(row));
    return rows;
}

// An actor prints while the window is full screen, twice: the text goes to
// the main screen in the order it was written (prin, print, probe and the
// error the actor raises), and the window comes back as it was, nothing of
// the text on the alternate screen, after the prints and after a later
// redraw (Tab to Q). Q quits; the main screen then shows the text below
// the command.
bool prints_over_a_full_screen_window(VekTerminal& t) {
    t.type("view/flags [button \"P\" [prin uppercase \"pr\" print uppercase \"inted\" probe uppercase \"probed\" "
           "1 / 0] button \"Q\" [quit]] 'fullscreen\r");
    const auto& screen = t.screen();
    bool ok = t.until([&] { return screen.alternate_screen && t.row_of(" Q ") >= 0; });
    t.quiet_for(100);
    std::vector<std::string> window = rows_shown(t);
    for (int press = 0; press < 2; ++press) {
        t.type("\r");
        ok = ok && t.wait_for("Math Error") &&
             t.until([&] { return screen.alternate_screen && rows_shown(t) == window; });
    }
    t.type("\t");
    ok = ok && t.until([&] { return reversed(t, t.row_of(" Q "), "Q"); }) && rows_shown(t) == window;
    t.type("\r");
    if (!ok || t.process().wait_exit() == -1) return false;
    int row = t.row_of("view/flags");
    for (const char* line : {"PRINTED", "\"PROBED\"", "*** Math Error", "PRINTED", "\"PROBED\"", "*** Math Error"}) {
        row = row < 0 ? -1 : row_below(t, row + 1, line);
        ok = ok && row >= 0 && screen.row(row).starts_with(line);
    }
    return ok;
}

// A full-screen window whose frame prints (the error of its draw block):
// the error goes to the main screen once per frame, the frame to the
// alternate screen, whole; the main screen keeps its rows and shows the
// error below the command when Escape closes the window.
bool frame_prints_over_a_full_screen_window(VekTerminal& t) {
    t.type("view/flags [base 4x1 draw [box 0x0 1x1 5 6] button \"OK\"] 'fullscreen\r");
    const auto& screen = t.screen();
    bool ok = t.wait_for("invalid input at: [6]") &&
              t.until([&] { return screen.alternate_screen && t.row_of(" OK ") == 1; });
    ok = ok && t.quiet_for(200) && t.row_of("Error") < 0;
    t.type("\x1b");
    ok = ok && t.at_prompt() && t.row_of("--== Vek") == 0 && t.row_of(" OK ") < 0;
    int command = t.row_of(">> view/flags");
    return ok && command >= 0 &&
           t.screen().row(command + 1).starts_with("*** Script Error: DRAW - invalid input at: [6]");
}

bool rate_timer_prints_and_unviews(VekTerminal& t) {
    std::string command = "view [base rate 20 on-time [print \"tick\" unview]]";
    return t.enter(command) && row_below(t, below_command(t, command), "tick") > 0 && no_result_line(t);
}

bool resize_reaches_on_resize(VekTerminal& t) {
    bool ok = t.enter("a: object [on-resize: func [f e] [print [\"resized\" e/offset]]]");
    int row = ok ? open_window(t, "view/options [button \"OK\"] [actors: a]", "OK") : -1;
    t.resize(70, 20);
    ok = row >= 0 && printed(t, "resized 70x20");
    t.type("\x1b");
    return ok && t.at_prompt();
}

bool blocking_view_after_no_wait(VekTerminal& t) {
    bool ok = t.enter("w: view/no-wait [button \"A\"]");
    std::string command = "view [button \"B\" [print \"pressed\" unview]]";
    int row = ok ? open_window(t, command, "B") : -1;
    t.type("\r");
    return row >= 0 && t.at_prompt() && row_below(t, below_command(t, command), "pressed") > 0;
}

// A window that an actor opens, with view or alert, runs a loop of its
// own and is drawn before any key comes; Enter on its button closes it,
// and the window it covered comes back.
bool window_opened_by_an_actor(VekTerminal& t) {
    bool ok = true;
    for (const char* opener : {"view [text \"second\" button \"Back\" [unview]]", "alert \"second\""}) {
        std::string command = std::string("view [button \"Open\" [") + opener + "]]";
        ok = ok && open_window(t, command, "Open") >= 0;
        t.type("\r");
        ok = ok && shown_below_command(t, command, "second") >= 0;
        t.type("\r");
        ok = ok && t.until([&] {
            int first = below_command(t, command);
            return first >= 0 && row_below(t, first, "second") < 0 && row_below(t, first, "Open") >= 0;
        });
        t.type("\x1b");
        ok = ok && t.at_prompt();
    }
    return ok;
}

// Mouse reporting on, a window of two buttons with their actors (B's as
// A's when not given): their row and columns.
struct TwoButtons {
    int row = -1;
    int a = -1;
    int b = -1;
};

TwoButtons open_two_buttons(VekTerminal& t, const std::string& a_actors, std::string b_actors = "") {
    TwoButtons shown;
    if (!t.enter("system/view/platform/mouse-event?: true")) return shown;
    if (b_actors.empty()) b_actors = a_actors;
    std::string command = "view [button \"A\" " + a_actors + " button \"B\" " + b_actors + "]";
    shown.row = open_window(t, command, "B");
    if (shown.row < 0) return shown;
    shown.a = column_of(t, shown.row, "A");
    shown.b = column_of(t, shown.row, "B");
    return shown;
}

bool mouse_modes_set_and_reset(VekTerminal& t) {
    const char* modes[] = {"1000", "1003", "1015", "1006"};
    TwoButtons shown = open_two_buttons(t, "[print [\"pressed\" face/text]]");
    bool ok = shown.row >= 0 && t.screen().mouse != 0;
    for (const char* mode : modes)
        ok = ok && t.process().output().find(std::string("\x1b[?") + mode + "h") != std::string::npos;
    t.click(shown.b, shown.row);
    ok = ok && printed(t, "pressed B") && t.row_of("pressed A") < 0;
    t.type("\x1b");
    ok = ok && t.at_prompt();
    size_t end = t.process().output().rfind("\x1b[?1000l");
    for (const char* mode : modes)
        ok = ok && end != std::string::npos &&
             t.process().output().find(std::string("\x1b[?") + mode + "l", end) != std::string::npos;
    return ok;
}

// Each face logs its pointer events: its name, the type and the text of
// the event's face; C and Q answer done, X is disabled. A pointer event
// runs each actor once: the face's under the pointer, then those of the
// faces that hold it up to the first that answers done, all seeing that
// face as event/face; a disabled face's events go to the face holding it.
const char* const LOGGED_FACES[] = {
    "system/view/platform/mouse-event?: true",
    "log: copy [] act: func [name answer] [make object! compose/deep [on-down: on-up: on-click: on-dbl-click: "
    "on-wheel: func [f e] [append log reduce [(name) e/type e/face/text] (answer)]]]",
    "w: layout [p: panel [a: base 4x1 \"AA\" c: base 4x1 \"CC\" x: base 4x1 \"XX\" disabled] "
    "q: panel [b: base 4x1 \"BB\"]]",
    "foreach [f n answer] reduce [w \"W\" [] p \"P\" [] a \"A\" [] c \"C\" ['done] x \"X\" [] q \"Q\" "
    "['done] b \"B\" []] [f/actors: act n answer]",
};
const char* const EXPECTED_LOG[] = {
    "expected: copy [] heard: func [names types text] [foreach t types [foreach n names [append expected "
    "reduce [n t text]]]]",
    "heard [\"A\" \"P\" \"W\"] [down up click down up click dbl-click wheel] \"AA\"",
    "heard [\"C\"] [down up click] \"CC\" heard [\"P\" \"W\"] [down up click] none",
    "heard [\"B\" \"Q\"] [down up click] \"BB\"",
};

bool pointer_events_reach_each_actor_once(VekTerminal& t) {
    bool ok = true;
    for (const char* line : LOGGED_FACES) ok = ok && t.enter(line);
    int row = ok ? open_window(t, "view w", "BB") : -1;
    auto at = [&](const char* text) { return row < 0 ? -1 : column_of(t, row, text); };
    if (at("AA") < 0 || at("CC") < 0 || at("XX") < 0 || at("BB") < 0) return false;
    t.click(at("AA"), row);
    t.click(at("AA"), row);
    t.mouse(at("AA"), row, true, 64);
    t.click(at("CC"), row);
    // The clicks on X and B wait out the double-click time after the last.
    for (const char* other : {"XX", "BB"}) {
        t.quiet_for(700);
        t.click(at(other), row);
    }
    t.type("\x1b");
    ok = t.at_prompt();
    for (const char* line : EXPECTED_LOG) ok = ok && t.enter(line);
    // In capitals, so that the command's echo does not match.
    return ok && t.enter("print either log = expected [uppercase \"once\"] [mold/flat log]") &&
           t.row_of("ONCE") >= 0;
}

// The actors print in capitals, so that the command's echo does not match.
bool two_quick_clicks(VekTerminal& t) {
    TwoButtons shown =
        open_two_buttons(t, "on-click [print uppercase \"click\"] on-dbl-click [print uppercase \"dbl\"]");
    t.click(shown.b, shown.row);
    t.click(shown.b, shown.row);
    int first = -1;
    bool ok = shown.row >= 0 && printed(t, "DBL") && (first = t.row_of("CLICK")) >= 0 &&
              t.screen().row(first + 1).starts_with("CLICK ") && t.screen().row(first + 2).starts_with("DBL ");
    t.type("\x1b");
    return ok && t.at_prompt();
}

// The ways out of a shown window that end vek, from a full-screen window
// with mouse reporting on and the cursor hidden: the emulator must end with
// those modes off, and the terminal's settings those from before vek
// started.
bool ends_from_the_window(VekTerminal& t, const std::function<void()>& end_it) {
    bool ok = t.enter("system/view/platform/mouse-event?: true");
    t.type("view/flags [button \"OK\"] 'fullscreen\r");
    const auto& screen = t.screen();
    ok = ok && t.until([&] {
        return screen.alternate_screen && screen.mouse != 0 && !screen.cursor_visible && t.row_of(" OK ") >= 0;
    });
    if (!ok) return false;
    end_it();
    return t.process().wait_exit() != -1;
}

bool quit_from_an_actor(VekTerminal& t) {
    t.type("view [base rate 20 on-time [quit]]\r");
    int status = t.process().wait_exit();
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool control_c(VekTerminal& t) {
    return ends_from_the_window(t, [&] { t.type("\x03"); });
}

bool termination_signal(VekTerminal& t) {
    return ends_from_the_window(t, [&] { kill(t.process().pid(), SIGTERM); });
}

bool abort_signal(VekTerminal& t) {
    return ends_from_the_window(t, [&] { kill(t.process().pid(), SIGABRT); });
}

bool fault_signal(VekTerminal& t) {
    return ends_from_the_window(t, [&] { kill(t.process().pid(), SIGSEGV); }) &&
           t.process().output().find("*** Runtime Error") != std::string::npos;
}

bool halt_from_an_actor(VekTerminal& t) {
    int row = open_window(t, "view [button \"OK\" [halt]]", "OK");
    t.type("\r");
    return row >= 0 && t.at_prompt() && t.screen().cursor_row() > row;
}

// The process the shell runs: its only child.
pid_t child_of(pid_t shell) {
    std::string pid = std::to_string(shell);
    std::ifstream children("/proc/" + pid + "/task/" + pid + "/children");
    pid_t child = -1;
    children >> child;
    return child;
}

// Ways out of an inline window that end vek started from a shell: the
// actor runs at Enter (none: no Enter), then SIGTERM comes when asked. The
// terminal holds its answers back 20 ms, so that the answer to the cursor
// position request that a print writes comes after a vek that did not wait
// for it had ended; well inside the 100 ms that vek waits, as this process
// sends a held answer only when it next reads, later on a loaded machine.
// The shell must then find its line (shell_went_on).
bool ends_to_the_shell(VekTerminal& t, const std::string& actor, bool then_signal) {
    std::string command = "view [button \"Go\" [" + actor + "]]";
    bool ok = open_window(t, command, "Go") >= 0;
    t.hold_replies(20);
    if (!actor.empty()) t.type("\r");
    if (actor.starts_with("print")) ok = ok && printed(t, "bye");
    if (then_signal) kill(child_of(t.process().pid()), SIGTERM);
    return ok;
}

bool quit_to_the_shell(VekTerminal& t) { return ends_to_the_shell(t, "quit", false); }
bool print_and_quit_to_the_shell(VekTerminal& t) { return ends_to_the_shell(t, "print \"bye\" quit", false); }
bool signal_to_the_shell(VekTerminal& t) { return ends_to_the_shell(t, "", true); }
bool print_and_signal_to_the_shell(VekTerminal& t) { return ends_to_the_shell(t, "print \"bye\"", true); }

// An actor prints, a frame follows below the printed line, and the next
// tick's actor closes the window: the answer to the request written after
// the print comes late, when the loop has ended. The next prompt is drawn
// below the frame, not on the row the late answer names (the frame's
// first): 50 ms late, the loop's way out takes the answer; later than the
// loop waits, it comes ahead of the answer to the prompt's own request,
// which the prompt takes.
bool cursor_reply_late_by(VekTerminal& t, int milliseconds) {
    t.hold_replies(milliseconds);
    std::string command = "view [base 3x2 rate 30 on-time [either value? 'shown [unview] [shown: true print \"last\"]]]";
    bool ok = t.enter(command);
    int line = row_below(t, below_command(t, command), "last");
    ok = ok && line > 0 && t.screen().cursor_row() > line + 2;
    t.hold_replies(0);
    return ok;
}

bool late_cursor_reply(VekTerminal& t) { return cursor_reply_late_by(t, 50); }
bool cursor_reply_later_than_awaited(VekTerminal& t) { return cursor_reply_late_by(t, 300); }

// Escape sequences, CR and TAB in a field's text and a text face's show as
// cells: no title, no OSC string, no cursor move out of the window's rows.
bool control_characters_show_as_cells(VekTerminal& t) {
    bool ok = t.enter("s: {a^[]0;x^Gb^[]52;c;eA==^Gc^Md^-e} ()");
    int command_row = t.screen().cursor_row();
    t.screen().forget_events();
    t.type("view compose [below field 40 (s) text 40 (s)]\r");
    int field = -1, text = -1;
    ok = ok && t.until([&] {
        field = row_below(t, command_row + 1, "]0;x");
        text = row_below(t, field + 1, "]0;x");
        return field > command_row && text > field;
    });
    for (int row : {field, text}) ok = ok && column_of(t, row, "]52;c;eA==") > column_of(t, row, "]0;x");
    const auto& screen = t.screen();
    int last = screen.cursor_bottom;
    ok = ok && !screen.title_set && screen.osc.empty() && screen.cursor_top >= command_row && last <= text + 1;
    // The prompt comes back below the text face's row and leaves it whole.
    return ok && escape_closes(t, last) && row_below(t, command_row + 1, "]52;c;eA==") == field &&
           row_below(t, field + 1, "]52;c;eA==") == text;
}

// A click whose actor closes the window, a second click in the same read:
// nothing reaches the closed window or the prompt.
bool unview_on_click_before_dbl_click(VekTerminal& t) {
    TwoButtons shown = open_two_buttons(t, "[unview]");
    t.click(shown.b, shown.row);
    t.click(shown.b, shown.row);
    return shown.row >= 0 && t.at_prompt() && t.screen().row(t.screen().cursor_row()).starts_with(">>  ");
}

// The pressed button leaves its pane before the release; a click then
// gives B the focus, and Escape closes the window.
bool release_after_the_pressed_button_left(VekTerminal& t) {
    TwoButtons shown =
        open_two_buttons(t, "on-down [remove find face/parent/pane face]", "[print uppercase \"b pressed\"]");
    t.mouse(shown.a, shown.row, true);
    t.mouse(shown.a, shown.row, false);
    t.click(shown.b, shown.row);
    bool ok = shown.row >= 0 && printed(t, "B PRESSED");
    t.type("\x1b");
    return ok && t.at_prompt();
}

// The hovered, focused button's actor takes it out of its pane; the window
// runs on: B takes a click and the focus.
bool hovered_focused_button_removed(VekTerminal& t) {
    TwoButtons shown = open_two_buttons(t, "[remove find face/parent/pane face print uppercase \"a gone\"]",
                                        "[print uppercase \"b pressed\"]");
    t.type("\x1b[<35;" + std::to_string(shown.a + 1) + ";" + std::to_string(shown.row + 1) + "M");
    t.type("\r");
    int gone = -1;
    bool ok = shown.row >= 0 && t.until([&] { return (gone = t.row_of("A GONE")) >= 0; });
    int row = -1;
    ok = ok && t.until([&] { return (row = row_below(t, gone + 1, "B")) > gone; });
    t.click(shown.b, row);
    ok = ok && printed(t, "B PRESSED");
    t.type("\x1b");
    return ok && t.at_prompt();
}

bool bad_rate_leaves_no_window(VekTerminal& t) {
    return t.enter("view [base rate 0]") && t.row_of("*** Script Error: VIEW - invalid rate value: 0") >= 0 &&
           t.enter("length? system/view/screens/1/pane") && t.row_of("== 0") >= 0;
}

// ---------------------------------------------------------------- widget kinds

// The look of progress bars, text lists, check boxes and radio buttons
// comes from functions of TUI-helpers. Where those are still the stand-ins
// that answer none, these definitions take their place for the run.
const char* const KIND_HELPERS[] = {
    "if [none] = body-of :TUI-helpers/make-progress-ui [TUI-helpers/make-progress-ui: func [face /local p bar n] ["
    "p: face/data p: either p <= 1e-16 [0.0] [min p 1.0] bar: face/size/x - 2 n: to-integer round/ceiling bar * p "
    "face/text: rejoin [\"[\" append/dup copy \"\" \"#\" n append/dup copy \"\" \" \" bar - n \"]\"]]]",
    "if [none] = body-of :TUI-helpers/make-text-list-ui [TUI-helpers/make-text-list-ui: func [face /local idx s r] ["
    "if block? face/data [idx: face/selected unless integer? idx [idx: either TUI-helpers/focused? face "
    "[face/selected: 1] [-1]] if idx > length? face/data [idx: face/selected: length? face/data] s: copy \"\" "
    "r: TUI-helpers/widget-data face repeat i (length? face/data) - r [append s either r + i = idx "
    "[rejoin [\"^[[7m\" pick face/data r + i \"^/^[[27m\"]] [rejoin [pick face/data r + i \"^/\"]]] face/text: s]]]",
    "if [none] = body-of :TUI-helpers/make-checkbox-ui [TUI-helpers/make-checkbox-ui: func [face /local s] ["
    "s: rejoin [either to-logic face/data [\"\U0001F795 \"] [\"\u2610 \"] face/text] TUI-helpers/set-face-ui face s s]]",
    "if [none] = body-of :TUI-helpers/make-radio-ui [TUI-helpers/make-radio-ui: func [face /local s] ["
    "if true = face/data [foreach f face/parent/pane [if all [not same? f face 'radio = f/type] [f/data: false]]] "
    "s: rejoin [either true = face/data [\"\u25C9 \"] [\"\u25CB \"] face/text] TUI-helpers/set-face-ui face s s]]",
};

// The definitions in a file that each run does: typed at the prompt they
// would fill the screen. Written once by main.
std::string kind_helpers_file;

bool write_kind_helpers() {
    kind_helpers_file = "/tmp/vek_view_runs_" + std::to_string(getpid()) + "_kinds.vek";
    FILE* file = std::fopen(kind_helpers_file.c_str(), "w");
    if (!file) return false;
    std::fputs("Vek []\n", file);
    for (const char* line : KIND_HELPERS) std::fprintf(file, "%s\n", line);
    return std::fclose(file) == 0;
}

bool kind_helpers(VekTerminal& t) { return t.enter("do %" + kind_helpers_file + " ()"); }

// Waits until a row below the command shows the text in reverse video;
// lines an actor prints move the window down.
bool reversed_below_command(VekTerminal& t, const std::string& command, const std::string& text) {
    return t.until([&] {
        int first = below_command(t, command);
        int row = first < 0 ? -1 : row_below(t, first, text);
        return row >= 0 && reversed(t, row, text);
    });
}

// The focused list starts on its first item; Down selects the second, Down
// the third, and Down with its sequence split over two reads the fourth:
// the selected line shows reversed, and change reports each move.
bool text_list_moved_with_down(VekTerminal& t) {
    std::string command = "view [text-list 10x4 data [\"aa\" \"bb\" \"cc\" \"dd\"] [print [\"AT\" face/selected]]]";
    bool ok = kind_helpers(t) && open_window(t, command, "aa") >= 0 && reversed_below_command(t, command, "aa");
    t.type("\x1b[B");
    ok = ok && printed(t, "AT 2") && reversed_below_command(t, command, "bb") && !reversed(t, t.row_of(" aa"), "aa");
    t.type("\x1b[B");
    ok = ok && printed(t, "AT 3") && reversed_below_command(t, command, "cc") && !reversed(t, t.row_of(" bb"), "bb");
    t.type("\x1b[");
    t.quiet_for(100);
    t.type("B");
    ok = ok && printed(t, "AT 4") && reversed_below_command(t, command, "dd") && !reversed(t, t.row_of(" cc"), "cc");
    return ok && escape_closes(t, t.screen().cursor_bottom);
}

bool progress_at_a_half(VekTerminal& t) {
    int row = kind_helpers(t) ? open_window(t, "view [progress 12x1 data 0.5]", "[#####     ]") : -1;
    return row >= 0 && escape_closes(t, t.screen().cursor_bottom);
}

bool check_box_toggled_by_space(VekTerminal& t) {
    std::string command = "view [check 12x1 \"Opt\" [print [\"DATA\" face/data]]]";
    bool ok = kind_helpers(t) && open_window(t, command, "\u2610 Opt") >= 0;
    t.type(" ");
    ok = ok && printed(t, "DATA true") && reversed_below_command(t, command, "\U0001F795 Opt");
    return ok && escape_closes(t, t.screen().cursor_bottom);
}

// Space on the second radio of a group sets it and clears the first.
bool radio_group(VekTerminal& t) {
    std::string command = "view [radio 10x1 \"A\" data true radio 10x1 \"B\"]";
    int row = kind_helpers(t) ? open_window(t, command, "\u25CB B") : -1;
    bool ok = row >= 0 && column_of(t, row, "\u25C9 A") >= 0;
    t.type("\t ");
    ok = ok && t.until([&] { return column_of(t, row, "\u25CB A") >= 0 && column_of(t, row, "\u25C9 B") >= 0; });
    return ok && escape_closes(t, t.screen().cursor_bottom);
}

bool group_box_round_and_coloured(VekTerminal& t) {
    std::string command =
        "view [group-box 12x4 \"Hi\" options [border-corners: round border-color: 255.0.0] [text 4x1 \"in\"]]";
    int row = open_window(t, command, "\u256DHi\u2500");
    int column = row >= 0 ? column_of(t, row, "\u256D") : -1;
    bool ok = column >= 0 && row_below(t, row + 1, "\u2570\u2500") == row + 3 &&
              column_of(t, row + 1, "\u2502") == column && t.screen().cell(row, column).foreground == 196;
    return ok && escape_closes(t, t.screen().cursor_bottom);
}

bool rich_text_styles(VekTerminal& t) {
    std::string command = "view [rich-text 10x1 \"abcdef\" data [1x2 bold 3x2 italic 5x1 255.0.0]]";
    int row = open_window(t, command, "abcdef");
    int column = row >= 0 ? column_of(t, row, "abcdef") : -1;
    const auto& screen = t.screen();
    bool ok = column >= 0 && screen.cell(row, column).bold && !screen.cell(row, column + 2).bold &&
              screen.cell(row, column + 2).italic && screen.cell(row, column + 4).foreground == 196 &&
              screen.cell(row, column + 5).foreground != 196 && screen.cell(row, column + 5).background == 231;
    return ok && escape_closes(t, t.screen().cursor_bottom);
}

// The bad value is raised by view, as raised in the face's runs, and
// leaves no window.
bool rich_text_with_a_bad_value(VekTerminal& t) {
    bool ok = t.enter("view [rich-text 10x1 \"abcdef\" data [1x2 bold foo]]");
    int error = t.row_of("*** Script Error: DRAW - invalid input at: [foo]");
    ok = ok && error >= 0 && t.screen().row(error + 1).starts_with("*** Where: rich-text");
    return ok && t.enter("length? system/view/screens/1/pane") && t.row_of("== 0") >= 0;
}

// A click in the field that has the focus moves the caret, and the cursor
// with it before any key comes; the key typed then lands there.
bool click_in_the_focused_field(VekTerminal& t) {
    bool ok = t.enter("system/view/platform/mouse-event?: true");
    int row = ok ? open_window(t, "view [field 10 \"abcdef\"]", "abcdef") : -1;
    int column = row >= 0 ? column_of(t, row, "abcdef") : -1;
    const auto& screen = t.screen();
    auto cursor_at = [&](int at) { return screen.cursor_row() == row && screen.cursor_column() == at; };
    ok = column >= 0 && t.until([&] { return cursor_at(column + 6); });
    t.click(column + 2, row);
    ok = ok && t.until([&] { return cursor_at(column + 2); });
    t.type("X");
    ok = ok && t.until([&] { return column_of(t, row, "abXcdef") == column; });
    t.type("\x1b");
    return ok && t.at_prompt();
}

bool draw_block_in_a_base(VekTerminal& t) {
    int row = open_window(t, "view [base 6x3 draw [pen 255.0.0 box 0x0 5x2]]", "\u250C\u2500\u2500\u2500\u2500\u2510");
    bool ok = row >= 0 && row_below(t, row + 1, "\u2514\u2500\u2500\u2500\u2500\u2518") == row + 2;
    return ok && escape_closes(t, t.screen().cursor_bottom);
}

// The field has the focus: the caret stands at the base, right of it.
bool base_with_a_caret_option(VekTerminal& t) {
    int row = open_window(t, "view [f: field 8 \"abc\" base 3x1 options [caret: f]]", "abc");
    int column = row >= 0 ? column_of(t, row, "abc") : -1;
    bool ok = column >= 0 && t.until([&] {
        return t.screen().cursor_row() == row && t.screen().cursor_column() >= column + 8;
    });
    return ok && escape_closes(t, t.screen().cursor_bottom);
}

// A window taller than the terminal is cut to it; its focused field, below
// the cut, shows no caret: the cursor stays hidden, not on the last row
// over another face.
bool no_caret_below_the_cut(VekTerminal& t) {
    t.type("view [below text \"top\" base 10x30 field 20 \"typed\"]\r");
    bool ok = t.until([&] { return t.row_of(" top ") >= 0; }) && !t.screen().cursor_visible;
    t.type("\x1b");
    return ok && t.at_prompt();
}

// A click on the second item selects it; one below the last item selects
// nothing; select reaches on-select only for the item.
bool clicks_on_a_text_list(VekTerminal& t) {
    bool ok = kind_helpers(t) && t.enter("system/view/platform/mouse-event?: true");
    std::string command = "view [text-list 10x4 data [\"aa\" \"bb\"] on-select [print [\"PICKED\" event/picked]]]";
    int row = ok && open_window(t, command, "bb") >= 0 ? shown_below_command(t, command, "aa") : -1;
    int column = row >= 0 ? column_of(t, row, "aa") : -1;
    t.click(column, row + 3);
    t.click(column, row + 1);
    ok = column >= 0 && printed(t, "PICKED 2") && reversed_below_command(t, command, "bb") &&
         t.process().output().find("PICKED 3") == std::string::npos;
    t.type("\x1b");
    return ok && t.at_prompt();
}

// The code of each step as a block of blocks named steps; a face's actor
// runs the next one with `do first steps steps: next steps`.
template <typename Case, size_t N>
std::string steps_of(const Case (&cases)[N]) {
    std::string block = "steps: [";
    for (const Case& c : cases) block += std::string("[") + c.code + "] ";
    return block + "] ()";
}

constexpr const char* NEXT_STEP = "[do first steps steps: next steps]";

// Tells what a step of a run left on the screen; false, for the run to
// answer.
template <typename... Values>
bool failed_step(const char* format, Values... values) {
    std::printf(format, values...);
    return false;
}

// The cells of the row from the column on, as many as the width, without
// the spaces at the end.
std::string cells_at(VekTerminal& t, int row, int column, int width) {
    std::string text = t.screen().row(row).substr(size_t(column));
    text = text.substr(0, std::min(text.size(), size_t(width)));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// A program's removals from a text-list's data are drawn at once: each
// press of Go (the focus stays there) runs the next step, and the list's
// rows then show the data as it is after it.
bool text_list_shows_its_data_after_each_removal(VekTerminal& t) {
    struct Case {
        const char* code;
        const char* rows;  // the items shown, one a row
    };
    const Case cases[] = {
        {"remove tl/data", "bb cc dd ee ff gg hh ii"},
        {"remove/part at tl/data 2 2", "bb ee ff gg hh ii"},
        {"take/last tl/data", "bb ee ff gg hh"},
        {"take/part tl/data 2", "ff gg hh"},
        {"remove-each s tl/data [s = \"gg\"]", "ff hh"},
        {"clear tl/data", ""},
    };
    std::string command = std::string("view [button \"Go\" ") + NEXT_STEP +
                          " return tl: text-list 4x9 data [\"aa\" \"bb\" \"cc\" \"dd\" \"ee\" \"ff\" \"gg\" "
                          "\"hh\" \"ii\"]]";
    bool ok = kind_helpers(t) && t.enter(steps_of(cases)) && open_window(t, command, "ii") >= 0;
    int top = ok ? row_below(t, below_command(t, command), "aa") : -1;
    int column = top >= 0 ? column_of(t, top, "aa") : -1;
    auto shown = [&] {
        std::string rows;
        for (int row = top; row < top + 9; ++row) {
            std::string item = cells_at(t, row, column, 4);
            if (!item.empty()) rows += (rows.empty() ? "" : " ") + item;
        }
        return rows;
    };
    for (const Case& c : cases) {
        t.type(" ");
        ok = ok && column >= 0 && t.until([&] { return shown() == c.rows; });
        if (!ok) return failed_step("text-list after %s: [%s]\n", c.code, shown().c_str());
    }
    return ok && escape_closes(t, t.screen().cursor_bottom);
}

// A program's change of a tab panel's selected, or of its visible?, shows
// the page selected names, or none while the panel is hidden or the index
// names no page; the page's faces are those Tab reaches, and the panel
// gets no event of it.
bool tab_panel_shows_the_selected_page(VekTerminal& t) {
    struct Case {
        const char* code;
        bool one, two;  // the pages shown
    };
    const Case cases[] = {
        {"tp/visible?: true", true, false},  // made hidden: no page shown
        {"tp/selected: 9", false, false},
        {"tp/selected: 2", false, true},
        {"tp/visible?: false", false, false},
        {"tp/visible?: true", false, true},
    };
    std::string command = std::string("view/tight [button \"Go\" ") + NEXT_STEP +
                          " return tp: tab-panel 30x3 hidden select 1 [\"One\" [text \"page-one\"] \"Two\" [text "
                          "\"page-two\" button \"P2\" [print uppercase \"pressed\"]]] on-change [print uppercase "
                          "\"tab event\"] on-select [print uppercase \"tab event\"]]";
    bool ok = t.enter(steps_of(cases)) && open_window(t, command, "Go") >= 0;
    auto shown = [&](const char* page) { return row_below(t, below_command(t, command), page) >= 0; };
    ok = ok && !shown("page-one") && !shown("page-two");
    for (const Case& c : cases) {
        t.type(" ");
        ok = ok && t.until([&] { return shown("page-one") == c.one && shown("page-two") == c.two; });
        if (!ok) return failed_step("tab panel after %s: %d %d\n", c.code, shown("page-one"), shown("page-two"));
    }
    // Tab goes to the panel, then to the button of page two.
    t.type("\t\t ");
    ok = ok && printed(t, "PRESSED") && t.process().output().find("TAB EVENT") == std::string::npos;
    t.type("\x1b");
    return ok && t.at_prompt();
}

// A program's change of a field's text puts the caret after the last
// character that fits, whatever the keys did to it before; a change of
// another facet leaves it. Enter in the field runs the next step, then Z
// is typed at the caret.
bool field_caret_after_the_program_sets_its_text(VekTerminal& t) {
    struct Case {
        const char* keys;  // typed before the step
        const char* code;
        const char* shown;
        int caret;  // the cursor's column in the field
        const char* typed;  // shown once Z is typed
    };
    const Case cases[] = {
        {"", "f/text: \"hello\"", "hello", 5, "helloZ"},
        {"\x1b[D\x1b[D", "append f/text \"++\"", "helloZ++", 8, "helloZ++Z"},
        {"", "f/text: \"xy\"", "xy", 2, "xyZ"},
        {"\x1b[D\x1b[D", "f/color: 250.200.200", "xyZ", 1, "xZyZ"},
        {"", "f/data: 42", "42", 2, "42Z"},
        {"", "clear f/text", "", 0, "Z"},
        {"", "f/text: \"0123456789ABCDEF\"", "0123456789AB", 12, "0123456789AB"},
    };
    std::string command = std::string("view [f: field 12 \"ab\" on-enter ") + NEXT_STEP + "]";
    bool ok = t.enter(steps_of(cases)) && open_window(t, command, "ab") >= 0;
    int row = ok ? row_below(t, below_command(t, command), "ab") : -1;
    int column = row >= 0 ? column_of(t, row, "ab") : -1;
    const auto& screen = t.screen();
    for (const Case& c : cases) {
        t.type(std::string(c.keys) + "\r");
        ok = ok && column >= 0 && t.until([&] {
            return cells_at(t, row, column, 12) == c.shown && screen.cursor_row() == row &&
                   screen.cursor_column() == column + c.caret;
        });
        t.type("Z");
        ok = ok && t.until([&] { return cells_at(t, row, column, 12) == c.typed; });
        if (!ok)
            return failed_step("field after %s: [%s] at %d\n", c.code, cells_at(t, row, column, 12).c_str(),
                               screen.cursor_column() - column);
    }
    t.type("\x1b");
    return ok && t.at_prompt();
}

// ---------------------------------------------------------------- the requesters

// A directory of its own for a run, with a folder "sub" and the files
// named; removed with what the run left in it.
class Fixture {
public:
    explicit Fixture(std::initializer_list<std::string> files) {
        char pattern[] = "/tmp/vek-requester-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        path_ = pattern;
        std::filesystem::create_directory(path_ + "/sub");
        for (const std::string& file : files) std::ofstream(path_ + "/" + file).put('x');
    }
    ~Fixture() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    bool made() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The requester opened from the fixture's folder "sub" or the one given.
// Its window is taller than the terminal's 24 rows; the console draws its
// prompt again for the new size.
bool open_requester(VekTerminal& t, const Fixture& fixture, const std::string& command, const std::string& shown,
                    const std::string& start = "/sub/") {
    t.resize(VekTerminal::COLUMNS, 44);
    return fixture.made() && t.at_prompt() && t.enter("change-dir %" + fixture.path() + start) &&
           open_window(t, command, shown) >= 0;
}

// The rows that show the line alone, as print leaves it.
int rows_showing(VekTerminal& t, const std::string& line) {
    int count = 0;
    for (int row = 0; row < t.rows(); ++row) count += t.screen().row(row).starts_with(line + " ");
    return count;
}

// The requester opened in the start folder; the folder keys enter the
// folder shown next (a path below the fixture), Right moves to the file
// list, Enter there copies its first file into the field, and the Open
// button answers that file in the folder entered.
bool choose_a_file(VekTerminal& t, const Fixture& fixture, const std::string& start, const std::string& folder_keys,
                   const std::string& entered, const std::string& file) {
    bool ok = open_requester(t, fixture, "print mold request-file", " Open ", start);
    t.type(folder_keys);
    ok = ok && t.until([&] { return t.row_of(" " + fixture.path() + entered + " ") >= 0; });
    t.type("\x1b[C\r");
    ok = ok && t.until([&] {
        int row = t.row_of("Selected:");
        return row >= 0 && column_of(t, row, file) > 0;
    });
    t.type("\t\t ");
    return ok && t.at_prompt() && rows_showing(t, "%" + fixture.path() + entered + file) == 1;
}

// Enter on %../, the folder list's first entry, selected and focused at
// first.
bool request_file_goes_up_and_chooses(VekTerminal& t) {
    Fixture fixture({"a.txt", "b.vek"});
    return choose_a_file(t, fixture, "/sub/", "\r", "/", "a.txt");
}

// Down selects "sub/" below %../ (Down needs the text-list kind).
bool request_file_enters_a_folder(VekTerminal& t) {
    Fixture fixture({"a.txt"});
    std::ofstream(fixture.path() + "/sub/inner.txt").put('x');
    return choose_a_file(t, fixture, "/", "\x1b[B\r", "/sub/", "inner.txt");
}

// Enter in the folder list goes up and copies the directory into the
// field; OK answers it.
bool request_dir_goes_up_and_chooses(VekTerminal& t) {
    Fixture fixture({});
    std::string command = "print mold request-dir/dir \"" + fixture.path() + "/sub\"";
    bool ok = open_requester(t, fixture, command, " OK ");
    t.type("\r");
    ok = ok && t.until([&] {
        int row = t.row_of("Selected:");
        return row >= 0 && column_of(t, row, fixture.path()) > 0;
    });
    t.type("\t\t ");
    return ok && t.at_prompt() && rows_showing(t, "%" + fixture.path() + "/") == 1;
}

// Cancel answers none in both, the field holding a name or not.
bool requesters_cancelled(VekTerminal& t) {
    Fixture fixture({"a.txt"});
    bool ok = open_requester(t, fixture, "print mold request-file/file \"kept.txt\"", " Cancel ");
    t.type("\t\t\t\t ");
    ok = ok && t.at_prompt() && open_window(t, "print mold request-dir", " Cancel ") >= 0;
    t.type("\t\t\t ");
    return ok && t.at_prompt() && rows_showing(t, "none") == 2;
}

// Each requester's lists are as tall as the terminal leaves room for, its
// size read as the requester opens (after a resize to 30 rows the screen
// face still says 24): the lists' frame, the field and the buttons all
// show.
bool requesters_fit_the_terminal(VekTerminal& t) {
    struct Case {
        const char* requester;
        const char* button;
        int rows;  // the terminal's
        int list_rows;
    };
    const Case cases[] = {
        {"request-file", " Open ", 24, 11},
        {"request-dir", " OK ", 24, 11},
        {"request-file", " Open ", 30, 17},
    };
    Fixture fixture({"a.txt"});
    bool ok = fixture.made() && t.enter("change-dir %" + fixture.path() + "/");
    for (const Case& c : cases) {
        if (c.rows != t.rows()) {
            t.resize(VekTerminal::COLUMNS, c.rows);
            ok = ok && t.at_prompt();
        }
        t.type(std::string("r: ") + c.requester + " ()\r");
        int top = -1, bottom = -1;
        ok = ok && t.until([&] {
            top = t.row_of(" Folders ");
            bottom = top < 0 ? -1 : row_below(t, top + 1, "\u2570");
            int field = row_below(t, bottom, "Selected:");
            return bottom > top && field > bottom && row_below(t, field, c.button) > field &&
                   row_below(t, field, " Cancel ") > field;
        });
        ok = ok && bottom - top - 1 == c.list_rows;
        if (!ok) return failed_step("%s at %d rows: lists of %d rows\n", c.requester, c.rows, bottom - top - 1);
        t.type("\x1b");
        ok = ok && t.at_prompt();
    }
    return ok;
}

// A file name holding escape sequences, CR and TAB shows as cells in the
// requester's list and, chosen, in its field: no title set, no OSC string.
bool requester_file_name_shows_as_cells(VekTerminal& t) {
    Fixture fixture({"a\x1b]0;x\x07" "b\x1b]52;c;eA==\x07" "c\rd\te.txt"});
    bool ok = open_requester(t, fixture, "r: request-file ()", " Open ");
    t.type("\r\x1b[C\r");
    int row = -1;
    ok = ok && t.until([&] {
        row = t.row_of("Selected:");
        return row >= 0 && column_of(t, row, "]52;c;eA==") > column_of(t, row, "]0;x");
    });
    ok = ok && !t.screen().title_set && t.screen().osc.empty();
    t.type("\x1b");
    return ok && t.at_prompt();
}

// The widget that has the focus when its window is made shows it from the
// first frame: a text-list its first item reversed, and the requester the
// frame around its folder list white (palette 231), the other one not.
bool focus_shown_from_the_first_frame(VekTerminal& t) {
    std::string command = "view [text-list 10x2 data [\"aa\" \"bb\"]]";
    bool ok = open_window(t, command, "bb") >= 0 && reversed_below_command(t, command, "aa");
    t.type("\x1b");
    Fixture fixture({"a.txt"});
    ok = ok && t.at_prompt() && open_requester(t, fixture, "r: request-file ()", " Open ");
    // The colours of the frames' top left corners, from the left.
    auto corner_colours = [&t] {
        std::vector<int> colours;
        int row = t.row_of(" Folders ");
        for (int column = 0; row >= 0 && column < VekTerminal::COLUMNS; ++column) {
            auto cell = t.screen().cell(row, column);
            if (cell.text == U"\u256D") colours.push_back(cell.foreground);
        }
        return colours;
    };
    ok = ok && t.until([&] {
        std::vector<int> colours = corner_colours();
        return colours.size() == 2 && colours[0] == 231 && colours[1] != 231;
    });
    t.type("\x1b");
    return ok && t.at_prompt();
}

// Escape sequences, CR and TAB in a text-list's item show as cells.
bool control_characters_in_a_text_list(VekTerminal& t) {
    bool ok = kind_helpers(t) && t.enter("s: {a^[]0;x^Gb^[]52;c;eA==^Gc^Md^-e} ()");
    int command_row = t.screen().cursor_row();
    t.screen().forget_events();
    t.type("view compose/deep [text-list 40x2 data [(s)]]\r");
    int row = -1;
    ok = ok && t.until([&] { return (row = row_below(t, command_row + 1, "]52;c;eA==")) > command_row; });
    ok = ok && column_of(t, row, "]52;c;eA==") > column_of(t, row, "]0;x");
    const auto& screen = t.screen();
    ok = ok && !screen.title_set && screen.osc.empty() && screen.cursor_top >= command_row;
    return ok && escape_closes(t, screen.cursor_bottom);
}

const Run RUNS[] = {
    {"a button below the prompt, Escape", button_below_the_prompt, Ending::at_prompt},
    {"a button from the prompt on the last row", button_from_the_last_row, Ending::at_prompt},
    {"a field's data follows, an actor prints above", field_data_follows_and_prints_above, Ending::at_prompt},
    {"Tab between two fields", tab_between_two_fields, Ending::at_prompt},
    {"full screen and back", full_screen_and_back, Ending::at_prompt},
    {"prints over a full-screen window", prints_over_a_full_screen_window, Ending::vek_ends},
    {"a frame prints over a full-screen window", frame_prints_over_a_full_screen_window, Ending::at_prompt},
    {"a rate timer prints and unviews", rate_timer_prints_and_unviews, Ending::at_prompt},
    {"a resize reaches on-resize", resize_reaches_on_resize, Ending::at_prompt},
    {"a blocking view after view/no-wait", blocking_view_after_no_wait, Ending::at_prompt},
    {"a window opened by an actor is drawn at once", window_opened_by_an_actor, Ending::at_prompt},
    {"mouse modes set and reset, a click on the second button", mouse_modes_set_and_reset, Ending::at_prompt},
    {"two quick clicks", two_quick_clicks, Ending::at_prompt},
    {"pointer events reach each actor once", pointer_events_reach_each_actor_once, Ending::at_prompt},
    {"quit from an actor", quit_from_an_actor, Ending::vek_ends},
    {"Ctrl+C in a window", control_c, Ending::vek_ends},
    {"SIGTERM in a window", termination_signal, Ending::vek_ends},
    {"SIGABRT in a window", abort_signal, Ending::vek_ends},
    {"SIGSEGV from outside in a window", fault_signal, Ending::vek_ends},
    {"a halt from an actor", halt_from_an_actor, Ending::at_prompt},
    {"quit from an actor, to the shell", quit_to_the_shell, Ending::shell_goes_on},
    {"print and quit from an actor, to the shell", print_and_quit_to_the_shell, Ending::shell_goes_on},
    {"SIGTERM in an inline window, to the shell", signal_to_the_shell, Ending::shell_goes_on},
    {"SIGTERM after a print, to the shell", print_and_signal_to_the_shell, Ending::shell_goes_on},
    {"a late cursor position reply", late_cursor_reply, Ending::at_prompt},
    {"a cursor position reply later than awaited", cursor_reply_later_than_awaited, Ending::at_prompt},
    {"control characters show as cells", control_characters_show_as_cells, Ending::at_prompt},
    {"a click unviews before the double click", unview_on_click_before_dbl_click, Ending::at_prompt},
    {"the release after the pressed button left", release_after_the_pressed_button_left, Ending::at_prompt},
    {"a hovered, focused button removed", hovered_focused_button_removed, Ending::at_prompt},
    {"a bad rate raises and leaves no window", bad_rate_leaves_no_window, Ending::at_prompt},
    {"a text-list moved with Down", text_list_moved_with_down, Ending::at_prompt},
    {"a progress at 0.5", progress_at_a_half, Ending::at_prompt},
    {"a check box toggled by space", check_box_toggled_by_space, Ending::at_prompt},
    {"a radio group", radio_group, Ending::at_prompt},
    {"a group box with round corners and a coloured frame", group_box_round_and_coloured, Ending::at_prompt},
    {"a rich-text face's styles", rich_text_styles, Ending::at_prompt},
    {"a rich-text face with a bad value", rich_text_with_a_bad_value, Ending::at_prompt},
    {"a click in the focused field moves the cursor", click_in_the_focused_field, Ending::at_prompt},
    {"a draw block in a base", draw_block_in_a_base, Ending::at_prompt},
    {"a base with a caret option", base_with_a_caret_option, Ending::at_prompt},
    {"no caret below the cut of a window taller than the terminal", no_caret_below_the_cut, Ending::at_prompt},
    {"clicks on a text-list, on an item and below the last", clicks_on_a_text_list, Ending::at_prompt},
    {"control characters in a text-list item", control_characters_in_a_text_list, Ending::at_prompt},
    {"a text-list shows its data after each removal", text_list_shows_its_data_after_each_removal,
     Ending::at_prompt},
    {"a tab panel shows the page selected names", tab_panel_shows_the_selected_page, Ending::at_prompt},
    {"a field's caret after the program sets its text", field_caret_after_the_program_sets_its_text,
     Ending::at_prompt},
    {"request-file goes up a folder and chooses a file", request_file_goes_up_and_chooses, Ending::at_prompt},
    {"request-file enters a folder and chooses a file", request_file_enters_a_folder, Ending::at_prompt},
    {"request-dir goes up a folder and chooses it", request_dir_goes_up_and_chooses, Ending::at_prompt},
    {"Cancel in the requesters gives none", requesters_cancelled, Ending::at_prompt},
    {"the requesters fit a terminal of 24 and 30 rows", requesters_fit_the_terminal, Ending::at_prompt},
    {"a file name in the requester shows as cells", requester_file_name_shows_as_cells, Ending::at_prompt},
    {"the focus shown from the first frame", focus_shown_from_the_first_frame, Ending::at_prompt},
};

// ---------------------------------------------------------------- the driver

// The shell that runs vek for Ending::shell_goes_on ("$0" is vek): then it
// shows a prompt of its own, reads a line and writes it back. Its standard
// error, where it would note the signal that ended vek on the cursor's row,
// goes nowhere (vek writes nothing there).
constexpr const char* SHELL_AFTER_VEK =
    R"(exec 2>/dev/null; "$0"; printf 'sh$ '; IFS= read -r line; printf 'read:[%s]\n' "$line")";

// vek ended and the shell went on: its prompt starts a line of its own,
// and the line typed at it, once the terminal's held answers are out,
// reaches it as typed.
bool shell_went_on(VekTerminal& t) {
    int row = -1;
    bool ok = t.until([&] { return (row = t.row_of("sh$ ")) >= 0; }) && t.screen().row(row).starts_with("sh$ ");
    t.quiet_for(100);
    t.type("x\r");
    return ok && t.wait_for("read:[x]\r\n") && t.process().wait_exit() != -1;
}

// The terminal given back: the emulator's modes, and for the prompt its
// settings and the echo of a line typed at it.
bool terminal_given_back(VekTerminal& t, Ending ending, const termios& at_first_prompt) {
    if (ending == Ending::shell_goes_on && !shell_went_on(t)) return false;
    const auto& screen = t.screen();
    bool modes = !screen.alternate_screen && screen.mouse == 0 && screen.cursor_visible;
    if (ending != Ending::at_prompt) return modes && t.process().terminal_restored();
    bool settings = vek::test::PtyProcess::same_settings(t.process().settings(), at_first_prompt);
    return modes && settings && t.enter("40 + 2") && t.row_of("== 42") >= 0;
}

struct Verdict {
    bool ok = false;
    std::string shown;
    std::string output;
};

Verdict run(const Run& r, const std::string& vek) {
    VekTerminal t = r.ending == Ending::shell_goes_on ? VekTerminal("/bin/sh", {"-c", SHELL_AFTER_VEK, vek})
                                                      : VekTerminal(vek);
    Verdict verdict;
    if (t.started() && t.at_prompt()) {
        termios at_first_prompt = t.process().settings();
        t.screen().forget_events();
        verdict.ok = r.steps(t) && terminal_given_back(t, r.ending, at_first_prompt);
    }
    verdict.shown = t.shown();
    verdict.output = t.process().output();
    return verdict;
}

void report_failure(const Run& r, const Verdict& verdict) {
    std::printf("FAILED: %s\n--- screen ---\n%s--- output (its end) ---\n", r.name, verdict.shown.c_str());
    std::string_view output(verdict.output);
    if (output.size() > 3000) output.remove_prefix(output.size() - 3000);
    for (char c : output) std::printf(c >= 0x20 && c < 0x7F ? "%c" : "\\x%02x", (unsigned char)c);
    std::printf("\n---\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: view_runs VEK [PART-OF-A-NAME]\n");
        return 2;
    }
    if (!write_kind_helpers()) {
        std::fprintf(stderr, "view_runs: cannot write %s\n", kind_helpers_file.c_str());
        return 2;
    }
    std::vector<const Run*> chosen;
    for (const Run& r : RUNS)
        if (argc == 2 || std::strstr(r.name, argv[2]) != nullptr) chosen.push_back(&r);
    // The runs mostly wait on vek: a few at once.
    std::vector<Verdict> verdicts(chosen.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            for (size_t at; (at = next++) < chosen.size();) verdicts[at] = run(*chosen[at], argv[1]);
        });
    for (std::thread& worker : workers) worker.join();
    std::remove(kind_helpers_file.c_str());
    int failed = 0;
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (verdicts[i].ok) continue;
        ++failed;
        report_failure(*chosen[i], verdicts[i]);
    }
    std::printf("%d passed, %d failed\n", int(chosen.size()) - failed, failed);
    return failed == 0 ? 0 : 1;
}
