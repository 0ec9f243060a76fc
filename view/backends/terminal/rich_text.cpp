/*
 * Styles a rich-text face's cells: CellTextBox answers the rich_text::TextBox calls by passing
 * each one to style_cells on its span of cells, so a run's start and length index the cells
 * directly and are clipped to the span. style_rich_text runs apply_text_styles against such a box
 * inside a stack mark and a native frame.
 */
#include "view/backends/terminal/rich_text.h"

#include "runtime/core/stack.h"
#include "runtime/core/system.h"
#include "runtime/core/unwind.h"
#include "runtime/datatypes/word/word.h"
#include "view/backends/terminal/draw.h"
#include "view/backends/terminal/faces.h"
#include "view/backends/terminal/text.h"

namespace vek::view::backends::terminal {

void CellTextBox::set_color(int32_t start, int32_t length, draw::Colour colour) {
    style_cells(cells_, start, length, CellStyle::foreground, colour_value(colour));
}

void CellTextBox::set_backdrop(int32_t start, int32_t length, draw::Colour colour) {
    style_cells(cells_, start, length, CellStyle::background, colour_value(colour));
}

// The weight is ignored: any bold run only sets the bold attribute.
void CellTextBox::set_bold(int32_t start, int32_t length, int32_t) {
    style_cells(cells_, start, length, CellStyle::bold);
}

void CellTextBox::set_italic(int32_t start, int32_t length) { style_cells(cells_, start, length, CellStyle::italic); }

// The two cell arguments are ignored; only the attribute is set.
void CellTextBox::set_underline(int32_t start, int32_t length, const Cell*, const Cell*) {
    style_cells(cells_, start, length, CellStyle::underline);
}

void CellTextBox::set_strike(int32_t start, int32_t length, const Cell*, const Cell*) {
    style_cells(cells_, start, length, CellStyle::strike);
}

void style_rich_text(std::span<ScreenCell> cells, const Cell* runs, const Cell* text) {
    CellTextBox box(cells);
    draw::StackMark mark;
    // The frame names the face's runs as where their errors were raised.
    Cell where{};
    word::make_at(symbol_of(Word::RICH_TEXT), &where);
    stack::mark_native(&where);
    try {
        rich_text::apply_text_styles(box, runs, text, false);
    } catch (VekThrow& thrown) {
        // Only the silent draw code is swallowed, and its recorded code is reset; any other throw
        // goes on to the caller.
        if (thrown.code != CODE_DRAW_SILENT) throw;
        sysrec.thrown_code = 0;
    }
    mark.restore();
}

}  // namespace vek::view::backends::terminal
