/*
 * Routines that gui-init and TUI-helpers call: each reads its Arg cells, pushes its answer and
 * returns the pushed cell. widget_of answers nullptr for any value that is no face, or that has no
 * widget behind it. So focused? then answers false, widget-data answers 0, and set-face-ui does
 * nothing.
 */
#include "view/backends/terminal/helpers.h"

#include "runtime/core/sockets.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/number/integer.h"
#include "view/backends/terminal/faces.h"
#include "view/backends/terminal/widgets.h"

namespace vek::view::backends::terminal {

namespace {

using routine::Arg;

Arg answer(Cell* cell) { return {.cell = cell}; }

Widget* widget_of(const Cell* value) { return is_face(value) ? widget_of_face(value) : nullptr; }

// Character cells hold no pixels: a face gives none.
bool face_to_image(const Cell* value, Cell* out) {
    // Answers false for a value that is no face, leaving out untouched.
    if (!is_face(value)) return false;
    *out = blank_cell(TYPE_NONE);
    return true;
}

}  // namespace

Arg gui_init(const Arg* args) {
    // Only an integer equal to the indexed mode's number selects indexed colours; any other value,
    // none included, gives rgb. The mode is set after reset_backend, on the backend it made
    // afresh.
    bool indexed = cell_type(args[0].cell) == TYPE_INTEGER && integer::get(args[0].cell) == int32_t(ColourMode::indexed);
    reset_backend();
    backend().colour_mode = indexed ? ColourMode::indexed : ColourMode::rgb;
    return answer(none::push());
}

Arg focused_q(const Arg* args) {
    Widget* widget = widget_of(args[0].cell);
    return answer(logic::push(widget && (widget->flags & WIDGET_FOCUSED)));
}

Arg widget_data(const Arg* args) {
    Widget* widget = widget_of(args[0].cell);
    return answer(integer::push(widget ? widget->first_row : 0));
}

Arg set_face_ui(const Arg* args) {
    if (Widget* widget = widget_of(args[0].cell)) widget->ui_text = *args[1].cell;
    return answer(none::push());
}

void init_face_to_image() { sockets::face_to_image = face_to_image; }

}  // namespace vek::view::backends::terminal
