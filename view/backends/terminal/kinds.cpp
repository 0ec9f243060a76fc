#include "view/backends/terminal/kinds.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "runtime/core/unwind.h"
#include "runtime/datatypes/container/map.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/string/buffer.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/word.h"
#include "view/backends/terminal/events.h"
#include "view/backends/terminal/faces.h"
#include "view/backends/terminal/render.h"
#include "view/backends/terminal/rich_text.h"

namespace vek::view::backends::terminal {

namespace {

constexpr int32_t CTRL_B = 2;
constexpr int32_t CTRL_F = 6;
constexpr int32_t BACKSPACE = 8;
constexpr int32_t TAB = 9;
constexpr int32_t ENTER = 13;
constexpr int32_t SPACE = 32;
constexpr int32_t DEL = 127;

int32_t box_width(const Widget& widget) {
    float width = widget.x2 - widget.x1;
    return width > 0 ? int32_t(std::min(std::trunc(width), 1e6f)) : 0;
}

// The caret goes to the cell when its face shows that cell: one of its
// visible cells, or the cell just right of a field whose text fills it
// when the face is not cut there. A window taller or wider than the
// terminal is cut, and a caret below or right of the cut would stand on
// another face's cells.
void place_caret(CellBox clip, int32_t face_right, int32_t column, int32_t row) {
    Screen& screen = backend().screen;
    bool past_the_end = column == face_right && clip.x2 == face_right && column < screen.width();
    if (row < clip.y1 || row >= clip.y2 || column < clip.x1 || (column >= clip.x2 && !past_the_end)) return;
    screen.caret_column = column;
    screen.caret_row = row;
}

// ---------------------------------------------------------------- field

// The field's text; a string made in its place when it holds none.
Cell* field_text(Widget& widget) {
    if (cell_type(facet(&widget.face, Facet::TEXT)) != TYPE_STRING) {
        Cell made{};
        string::rs_make_at(&made, 0);
        *facet(&widget.face, Facet::TEXT) = made;
    }
    return facet(&widget.face, Facet::TEXT);
}

int32_t text_width(TextView text, size_t count) {
    int32_t width = 0;
    for (size_t i = 0; i < count; ++i) width += cell_width(text[i]);
    return width;
}

// The caret's column and the text's width from the caret's index, which a
// script that set the text may have left past its end.
void sync_caret(FieldCaret& caret, TextView text) {
    caret.index = std::clamp(caret.index, 0, int32_t(text.size()));
    caret.column = text_width(text, size_t(caret.index));
    caret.width = text_width(text, text.size());
}

// The caret after the last character that fits in the field's width.
void caret_at_end(Widget& widget) {
    const Cell* text = facet(&widget.face, Facet::TEXT);
    widget.caret = {};
    if (!is_any_string(cell_type(text))) return;
    TextView view = text_of(text);
    int32_t limit = box_width(widget);
    FieldCaret& caret = widget.caret;
    for (size_t i = 0; i < view.size() && caret.column + cell_width(view[i]) <= limit; ++i) {
        caret.column += cell_width(view[i]);
        ++caret.index;
    }
    caret.width = text_width(view, view.size());
}

// The character under the column, or the end of the text.
void caret_to_column(Widget& widget, float x) {
    Cell* text = field_text(widget);
    TextView view = text_of(text);
    int32_t column = 0;
    size_t index = 0;
    for (; index < view.size(); ++index) {
        int32_t width = cell_width(view[index]);
        if (float(column + width) > x) break;
        column += width;
    }
    widget.caret.index = int32_t(index);
    sync_caret(widget.caret, view);
}

// Edits the text at the caret by the key; answers whether the text changed.
bool edit_field(Widget& widget, const InputEvent& event) {
    Cell* text = field_text(widget);
    FieldCaret& caret = widget.caret;
    sync_caret(caret, text_of(text));
    bool special = event.flags & KEY_SPECIAL;
    int32_t key = event.key;
    uint32_t head = series_index(text);
    if ((special && key == KEY_LEFT) || (!special && key == CTRL_B)) {
        caret.index = std::max(caret.index - 1, 0);
    } else if ((special && key == KEY_RIGHT) || (!special && key == CTRL_F)) {
        caret.index = std::min(caret.index + 1, int32_t(text_of(text).size()));
    } else if (!special && (key == BACKSPACE || key == DEL)) {
        if (caret.index == 0) return false;
        string::remove_char(text, head + uint32_t(caret.index) - 1);
        --caret.index;
        return true;
    } else if (!special && key >= SPACE && caret.width + cell_width(char32_t(key)) <= box_width(widget)) {
        string::insert_char(series_buffer(text), head + uint32_t(caret.index), uint32_t(key));
        ++caret.index;
        return true;
    }
    return false;
}

// Tab, Enter and no key at all are the view's (its event functions move the
// focus and answer Enter); every other key redraws, and one that altered
// the text sends change.
void field_key(Widget& widget, const InputEvent& event) {
    bool special = event.flags & KEY_SPECIAL;
    if (!special && (event.key == TAB || event.key == ENTER || event.key == 0)) return;
    bool changed = edit_field(widget, event);
    sync_caret(widget.caret, text_of(field_text(widget)));
    request_redraw(widget);
    if (changed) send_widget_event(id_of(widget), InputEvent{.type = EVENT_CHANGE});
}

// A click moves the caret, which the next frame shows where it now stands.
void field_event(Widget& widget, const InputEvent& event) {
    if (event.type == EVENT_KEY) {
        field_key(widget, event);
    } else if (event.type == EVENT_CLICK) {
        caret_to_column(widget, event.x);
        request_redraw(widget);
    }
}

// One row high; the caret stands where the field's caret is while it has
// the focus.
void render_field(Widget& widget, int32_t x, int32_t y, CellBox clip) {
    clip.y2 = std::min(clip.y2, y + 1);
    uint32_t flags = RENDER_INTERPRET | ((widget.flags & WIDGET_PASSWORD) ? uint32_t(RENDER_MASKED) : 0u);
    WidgetId id = id_of(widget);
    render_face(widget, x, y, clip, flags);
    Widget* shown = find_widget(id);
    if (!shown || !(shown->flags & WIDGET_FOCUSED)) return;
    place_caret(clip, x + box_width(*shown), x + shown->caret.column, y);
}

void construct_field(Widget& widget) {
    widget.flags |= WIDGET_CARET;
    widget.render = render_field;
    widget.on_event = field_event;
    caret_at_end(widget);
}

// ---------------------------------------------------------------- button

void button_event(Widget& widget, const InputEvent& event) {
    if (event.type == EVENT_KEY && !(event.flags & KEY_SPECIAL) && event.key == SPACE)
        send_widget_event(id_of(widget), InputEvent{.type = EVENT_CLICK});
}

void render_button(Widget& widget, int32_t x, int32_t y, CellBox clip) {
    uint32_t reverse = (widget.flags & WIDGET_FOCUSED) ? uint32_t(RENDER_REVERSE) : 0u;
    render_face(widget, x, y, clip, RENDER_INTERPRET | reverse);
}

void construct_button(Widget& widget) {
    widget.render = render_button;
    widget.on_event = button_event;
}

// ---------------------------------------------------------------- kinds drawn by TUI-helpers

// Calls the function of TUI-helpers with the face, guarded as actors are;
// answers its result, none when there is no such function or it failed.
Cell call_helper(Widget& widget, Word name) {
    Cell result = blank_cell(TYPE_NONE);
    const Cell* helpers = global_value(symbol_of(Word::TUI_HELPERS));
    const Cell* function = helpers ? field(helpers, name) : nullptr;
    if (!function || cell_type(function) != TYPE_FUNCTION) return result;
    Cell face = widget.face;
    call_guarded(function, name, &face, &result);
    return result;
}

// The function's answer is the widget's ui text, as set-face-ui would set
// it: at creation the face's state does not name the widget yet.
void take_ui_text(Widget& widget, Word name) {
    WidgetId id = id_of(widget);
    Cell ui = call_helper(widget, name);
    Widget* updated = find_widget(id);
    if (updated && is_any_string(cell_type(&ui))) updated->ui_text = ui;
}

void update_progress(Widget& widget) { call_helper(widget, Word::MAKE_PROGRESS_UI); }
void update_text_list(Widget& widget) { call_helper(widget, Word::MAKE_TEXT_LIST_UI); }
void update_check(Widget& widget) { take_ui_text(widget, Word::MAKE_CHECKBOX_UI); }
void update_radio(Widget& widget) { take_ui_text(widget, Word::MAKE_RADIO_UI); }

void render_plain(Widget& widget, int32_t x, int32_t y, CellBox clip) { render_face(widget, x, y, clip, 0); }

void construct_progress(Widget& widget) {
    widget.render = render_plain;
    widget.on_update = update_progress;
}

// ---------------------------------------------------------------- text-list

bool is_key(const InputEvent& event, int32_t key) { return (event.flags & KEY_SPECIAL) && event.key == key; }

// A map's items are its keys and values, as its text shows them.
int32_t item_count(const Cell* face) {
    const Cell* data = facet(face, Facet::DATA);
    if (cell_type(data) == TYPE_MAP) return 2 * map::entry_count(data);
    if (!is_any_block(cell_type(data))) return 0;
    uint32_t length = series_buffer(data)->length(), index = series_index(data);
    return int32_t(std::min<uint32_t>(length - std::min(index, length), INT32_MAX));
}

// The face's selected as an index, 0 for none.
int32_t selected_index(const Cell* face) {
    const Cell* selected = facet(face, Facet::SELECTED);
    return cell_type(selected) == TYPE_INTEGER ? integer::get(selected) : 0;
}

bool same_selection(const Cell* selected, const Cell* old) {
    if (cell_type(selected) != cell_type(old)) return false;
    return cell_type(old) != TYPE_INTEGER || integer::get(selected) == integer::get(old);
}

// select goes out with the new index; unless its handler chose for itself
// (selected no longer holds what it held), the selection moves there, the
// list is drawn again, and change follows unless select answered done.
void select_item(WidgetId id, int32_t chosen) {
    Widget* list = find_widget(id);
    if (!list) return;
    Cell old = *facet(&list->face, Facet::SELECTED);
    bool done = send_widget_event(id, InputEvent{.type = EVENT_SELECT, .key = chosen});
    if (!(list = find_widget(id)) || !same_selection(facet(&list->face, Facet::SELECTED), &old)) return;
    integer::make_at(facet(&list->face, Facet::SELECTED), chosen);
    update_text_list(*list);
    if (!(list = find_widget(id))) return;
    request_redraw(*list);
    if (!done) send_widget_event(id, InputEvent{.type = EVENT_CHANGE, .key = chosen});
}

int32_t box_height(const Widget& widget) {
    float height = widget.y2 - widget.y1;
    return height > 0 ? int32_t(std::min(std::trunc(height), 1e6f)) : 0;
}

// Up and Down move the selection by one item, scrolling to keep it shown; a
// click selects the item under the pointer, nothing below the last one.
int32_t chosen_item(Widget& widget, const InputEvent& event) {
    int32_t selected = selected_index(&widget.face), count = item_count(&widget.face);
    if (event.type == EVENT_CLICK) {
        int64_t row = event.y >= 0 ? int64_t(std::trunc(std::min(event.y, 1e6f))) : -1;
        int64_t item = widget.first_row + row + 1;
        return row >= 0 && item <= count ? int32_t(item) : selected;
    }
    if (event.type != EVENT_KEY) return selected;
    if (is_key(event, KEY_UP) && selected > 1) {
        --selected;
        widget.first_row = std::min(widget.first_row, selected - 1);
    } else if (is_key(event, KEY_DOWN) && selected < count) {
        ++selected;
        widget.first_row = std::max(widget.first_row, selected - box_height(widget));
    }
    return selected;
}

void text_list_event(Widget& widget, const InputEvent& event) {
    WidgetId id = id_of(widget);
    if (event.type == EVENT_FOCUS) {
        update_text_list(widget);
        if (Widget* list = find_widget(id)) request_redraw(*list);
        return;
    }
    int32_t selected = selected_index(&widget.face);
    int32_t chosen = chosen_item(widget, event);
    if (chosen != selected) select_item(id, chosen);
}

void construct_text_list(Widget& widget) {
    widget.first_row = 0;
    widget.on_update = update_text_list;
    widget.on_event = text_list_event;
}

// ---------------------------------------------------------------- check and radio

bool is_space_or_click(const InputEvent& event) {
    return event.type == EVENT_CLICK || (event.type == EVENT_KEY && !(event.flags & KEY_SPECIAL) && event.key == SPACE);
}

// The new data of a check box: none becomes true, a logic! turns over, and
// anything else becomes false.
bool toggled(const Cell* data) {
    if (cell_type(data) == TYPE_NONE) return true;
    return cell_type(data) == TYPE_LOGIC ? !logic::get(data) : false;
}

// The data set, the ui text made again, a redraw, and change.
void choose(Widget& widget, bool data, UpdateFn update) {
    WidgetId id = id_of(widget);
    *facet(&widget.face, Facet::DATA) = *logic::constant(data);
    update(widget);
    if (Widget* chosen = find_widget(id)) request_redraw(*chosen);
    send_widget_event(id, InputEvent{.type = EVENT_CHANGE});
}

void check_event(Widget& widget, const InputEvent& event) {
    if (is_space_or_click(event)) choose(widget, toggled(facet(&widget.face, Facet::DATA)), update_check);
    else if (event.type == EVENT_FOCUS) request_redraw(widget);
}

// make-radio-ui clears the other radios of the pane.
void radio_event(Widget& widget, const InputEvent& event) {
    if (is_space_or_click(event)) choose(widget, true, update_radio);
}

void render_choice(Widget& widget, int32_t x, int32_t y, CellBox clip) {
    uint32_t reverse = (widget.flags & WIDGET_FOCUSED) ? uint32_t(RENDER_REVERSE) : 0u;
    render_face(widget, x, y, clip, RENDER_INTERPRET | RENDER_NO_TEXT | reverse);
}

void construct_check(Widget& widget) {
    widget.render = render_choice;
    widget.on_update = update_check;
    widget.on_event = check_event;
}

void construct_radio(Widget& widget) {
    widget.render = render_choice;
    widget.on_update = update_radio;
    widget.on_event = radio_event;
}

// ---------------------------------------------------------------- rich-text

void keep_rich_cells(WidgetId id, std::vector<ScreenCell>&& cells) {
    if (Widget* styled = find_widget(id)) styled->rich_cells = std::move(cells);
}

// One cell a character: the face's colour behind, the font's colour in
// front, then the style runs of data. A bad run raises its error to the
// code that set or showed the face, never from a frame's drawing; the cells
// styled before it keep their styles.
void update_rich_text(Widget& widget) {
    Cell text = *facet(&widget.face, Facet::TEXT);
    widget.rich_cells.clear();
    if (!is_any_string(cell_type(&text))) return;
    TextView view = text_of(&text);
    const Cell* font_colour = field(facet(&widget.face, Facet::FONT), Word::COLOR);
    uint32_t foreground = font_colour ? colour_of(font_colour) : COLOUR_DEFAULT;
    uint32_t background = colour_of(facet(&widget.face, Facet::COLOR));
    std::vector<ScreenCell> cells(view.size());
    for (size_t i = 0; i < view.size(); ++i) cells[i] = {view[i], background, foreground, 0};
    WidgetId id = id_of(widget);
    Cell runs = *facet(&widget.face, Facet::DATA);
    try {
        if (is_any_block(cell_type(&runs))) style_rich_text(cells, &runs, &text);
    } catch (const VekThrow&) {
        keep_rich_cells(id, std::move(cells));
        throw;
    }
    keep_rich_cells(id, std::move(cells));
}

void construct_rich_text(Widget& widget) {
    widget.render = render_plain;
    widget.on_update = update_rich_text;
}

// ---------------------------------------------------------------- group-box

constexpr char32_t SQUARE_CORNERS[4] = {0x250C, 0x2510, 0x2514, 0x2518};  // ┌ ┐ └ ┘
constexpr char32_t ROUND_CORNERS[4] = {0x256D, 0x256E, 0x2570, 0x256F};   // ╭ ╮ ╰ ╯
constexpr char32_t VERTICAL = 0x2502;                                     // │
constexpr char32_t HORIZONTAL = 0x2500;                                   // ─

// The frame on the box's outer cells, those inside the clip box.
void draw_frame(Screen& screen, CellBox box, CellBox clip, const char32_t* corners, const Cell* colour) {
    bool coloured = cell_type(colour) == TYPE_TUPLE;
    uint32_t foreground = colour_of(colour);
    int32_t right = box.x2 - 1, bottom = box.y2 - 1;
    for (int32_t y = std::max(box.y1, clip.y1); y < std::min(box.y2, clip.y2); ++y) {
        for (int32_t x = std::max(box.x1, clip.x1); x < std::min(box.x2, clip.x2); ++x) {
            bool left_edge = x == box.x1, right_edge = x == right, top = y == box.y1, low = y == bottom;
            if (!left_edge && !right_edge && !top && !low) continue;
            ScreenCell& cell = screen.at(x, y);
            cell.code = top ? (left_edge ? corners[0] : right_edge ? corners[1] : HORIZONTAL)
                      : low ? (left_edge ? corners[2] : right_edge ? corners[3] : HORIZONTAL)
                            : VERTICAL;
            if (coloured) cell.foreground = foreground;
        }
    }
}

// The frame, then the face's text as its title on the top border, one cell
// right of the corner.
void render_group_box(Widget& widget, int32_t x, int32_t y, CellBox clip) {
    if (clip.empty()) return;
    WidgetId id = id_of(widget);
    render_face(widget, x, y, clip, RENDER_NO_TEXT);
    Widget* box = find_widget(id);
    if (!box) return;
    const Cell* corners = option_of(&box->face, Word::BORDER_CORNERS);
    const Cell* colour = option_of(&box->face, Word::BORDER_COLOR);
    Cell no_colour = blank_cell(TYPE_NONE);
    CellBox outer{x, y, x + box_width(*box), y + box_height(*box)};
    Screen& screen = backend().screen;
    draw_frame(screen, outer, clip, corners && is_word(corners, Word::ROUND) ? ROUND_CORNERS : SQUARE_CORNERS,
               colour ? colour : &no_colour);
    const Cell* title = facet(&box->face, Facet::TEXT);
    if (!is_any_string(cell_type(title))) return;
    const Cell* font_colour = field(facet(&box->face, Facet::FONT), Word::COLOR);
    write_text(screen, text_of(title), x + 1, y, clip, RENDER_INTERPRET,
               font_colour ? colour_of(font_colour) : COLOUR_DEFAULT);
}

void construct_group_box(Widget& widget) { widget.render = render_group_box; }

// ---------------------------------------------------------------- base

// The widget of the face a caret option names: the face, or a word that
// holds one.
Widget* caret_target(const Cell* value) {
    if (is_any_word(cell_type(value))) value = global_value(word::symbol(value));
    return value && is_face(value) ? face_widget(value) : nullptr;
}

// Calls visit with the value of each caret key of the options, read as
// key/value pairs; a block of odd length is no list of options.
template <typename Visit>
void for_each_caret_option(const Cell* face, Visit visit) {
    const Cell* options = facet(face, Facet::OPTIONS);
    if (!is_any_block(cell_type(options))) return;
    uint32_t index = series_index(options), length = series_buffer(options)->length();
    if (index > length || (length - index) % 2 != 0) return;
    for (uint32_t i = index; i < length; i += 2) {
        const Cell* key = read_buffer(options)->cells() + i;
        if (is_word(key, Word::CARET)) visit(key + 1);
    }
}

// While a widget that a caret option names has the focus, the caret stands
// at the base, which draws nothing.
void render_base(Widget& widget, int32_t x, int32_t y, CellBox clip) {
    bool caret_here = false;
    for_each_caret_option(&widget.face, [&caret_here](const Cell* value) {
        Widget* target = caret_target(value);
        caret_here = caret_here || (target && (target->flags & WIDGET_FOCUSED));
    });
    if (!caret_here) {
        render_default(widget, x, y, clip);
        return;
    }
    place_caret(clip, x + box_width(widget), x, y);
}

// Each caret option marks the base and makes the widget it names show a
// caret.
void construct_base(Widget& widget) {
    for_each_caret_option(&widget.face, [&widget](const Cell* value) {
        widget.flags |= WIDGET_CARET_BASE;
        if (Widget* target = caret_target(value)) target->flags |= WIDGET_CARET;
    });
    if (widget.flags & WIDGET_CARET_BASE) widget.render = render_base;
}

}  // namespace

void text_changed(Widget& widget) {
    if (is_word(facet(&widget.face, Facet::TYPE), Word::FIELD)) caret_at_end(widget);
}

void construct_kind(Widget& widget) {
    using Constructor = void (*)(Widget&);
    static constexpr std::pair<Word, Constructor> KINDS[] = {
        {Word::FIELD, construct_field},         {Word::BUTTON, construct_button},
        {Word::BASE, construct_base},           {Word::PROGRESS, construct_progress},
        {Word::TEXT_LIST, construct_text_list}, {Word::RICH_TEXT, construct_rich_text},
        {Word::GROUP_BOX, construct_group_box}, {Word::CHECK, construct_check},
        {Word::RADIO, construct_radio},
    };
    const Cell* type = facet(&widget.face, Facet::TYPE);
    for (auto [kind, construct] : KINDS) {
        if (!is_word(type, kind)) continue;
        construct(widget);
        return;
    }
}

}  // namespace vek::view::backends::terminal
