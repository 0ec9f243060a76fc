// The widget kinds whose state moves with events: a text-list's selection
// and its select/change protocol, a check box's toggle, and the text-list
// rules of a facet change that shortens a list's data. A stand-in for the
// view's dispatcher records the select and change events a widget sends
// and may act as a select handler does: set selected itself, or answer
// done. TUI-helpers is a small object of the test's own whose functions
// count their calls and give a check box its ui text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/datatypes/event.h"
#include "runtime/datatypes/number/integer.h"
#include "tests/unit/support/support.h"
#include "tests/unit/support/terminal_fixture.h"
#include "view/backends/terminal/events.h"
#include "view/backends/terminal/faces.h"
#include "view/backends/terminal/routing.h"
#include "view/backends/terminal/updates.h"
#include "view/backends/terminal/widgets.h"

namespace vek {
namespace {

using namespace view::backends::terminal;
using view::Facet;

// A select or change event: its type and the index it carries.
struct Sent {
    uint32_t type;
    int32_t picked;
    bool operator==(const Sent&) const = default;
};

std::vector<Sent> sent_events;
std::function<bool(const Cell* event)> select_handler;

bool recording_dispatcher(const Cell* event) {
    uint32_t type = event::type_id(event);
    if (type != EVENT_SELECT && type != EVENT_CHANGE) return false;
    Cell picked;
    event::get_field(event, event::Field::picked, &picked);
    sent_events.push_back({type, cell_type(&picked) == TYPE_INTEGER ? integer::get(&picked) : -1});
    return type == EVENT_SELECT && select_handler ? select_handler(event) : false;
}

InputEvent special_key(int32_t key) { return InputEvent{.type = EVENT_KEY, .flags = KEY_SPECIAL, .key = key}; }

class TerminalKinds : public test::TerminalTest {
protected:
    void SetUp() override {
        test::TerminalTest::SetUp();
        sent_events.clear();
        select_handler = nullptr;
        saved_dispatcher_ = set_awake(recording_dispatcher);
        run("list-builds: 0 TUI-helpers: make object! ["
            "  make-text-list-ui: func [face] [list-builds: list-builds + 1]"
            "  make-checkbox-ui: func [face] [append copy either face/data [{[x] }] [{[ ] }] face/text]]"
            "win: make tui-face [type: 'window size: 20x6]"
            "l: make tui-face [type: 'text-list size: 6x2 data: [{a} {b} {c}] flags: [focusable]]"
            "c: make tui-face [type: 'check offset: 0x3 size: 8x1 text: {ok} data: 5]"
            "win/pane: reduce [l c]");
        window = test::show_face(global("win"), 0);
        list = test::show_face(global("l"), window);
        check = test::show_face(global("c"), window);
    }
    void TearDown() override {
        set_awake(saved_dispatcher_);
        select_handler = nullptr;
        run("unset 'TUI-helpers");
        test::TerminalTest::TearDown();
    }

    int32_t integer_of(const char* code) {
        run((std::string("probed: ") + code).c_str());
        Cell value = global("probed");
        return cell_type(&value) == TYPE_INTEGER ? integer::get(&value) : -1;
    }

    WidgetId window = 0, list = 0, check = 0;

private:
    AwakeFn saved_dispatcher_ = nullptr;
};

constexpr Sent select_of(int32_t index) { return {EVENT_SELECT, index}; }
constexpr Sent change_of(int32_t index) { return {EVENT_CHANGE, index}; }

TEST_F(TerminalKinds, TextListSelectThenChange) {
    struct Case {
        const char* name;
        int32_t selected;      // before
        int32_t first_row;     // before
        InputEvent event;
        const char* handler;   // what the select handler does: "", "sets 3", "done"
        std::vector<Sent> sent;
        int32_t selected_after;
        int32_t first_row_after;
    };
    const Case cases[] = {
        {"Down", 1, 0, special_key(KEY_DOWN), "", {select_of(2), change_of(2)}, 2, 0},
        {"Down past the last shown row scrolls", 2, 0, special_key(KEY_DOWN), "", {select_of(3), change_of(3)}, 3, 1},
        {"Up above the first shown row scrolls", 2, 1, special_key(KEY_UP), "", {select_of(1), change_of(1)}, 1, 0},
        {"a select handler that sets selected itself", 1, 0, special_key(KEY_DOWN), "sets 3", {select_of(2)}, 3, 0},
        {"a select handler that answers done", 1, 0, special_key(KEY_DOWN), "done", {select_of(2)}, 2, 0},
        {"Down on the last item", 3, 1, special_key(KEY_DOWN), "", {}, 3, 1},
        {"Up on the first item", 1, 0, special_key(KEY_UP), "", {}, 1, 0},
        {"a click on the second shown row", 1, 1, InputEvent{.type = EVENT_CLICK, .y = 1}, "",
         {select_of(3), change_of(3)}, 3, 1},
        {"a click below the last item", 1, 1, InputEvent{.type = EVENT_CLICK, .y = 2}, "", {}, 1, 1},
    };
    set_focus(list);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(("l/selected: " + std::to_string(c.selected)).c_str());
        find_widget(list)->first_row = c.first_row;
        std::string handler = c.handler;
        select_handler = [this, handler](const Cell*) {
            if (handler == "sets 3") run("l/selected: 3");
            return handler == "done";
        };
        sent_events.clear();
        int32_t builds = integer_of("list-builds");
        if (c.event.type == EVENT_KEY) route_key(c.event);
        else send_widget_event(list, c.event);
        EXPECT_EQ(sent_events, c.sent);
        EXPECT_EQ(integer_of("l/selected"), c.selected_after);
        EXPECT_EQ(find_widget(list)->first_row, c.first_row_after);
        // The list is drawn again when it set the selection itself.
        bool moved = !c.sent.empty() && handler != "sets 3";
        EXPECT_EQ(integer_of("list-builds") - builds, moved ? 1 : 0);
    }
}

// A map's list shows its keys and values: Down moves through both.
TEST_F(TerminalKinds, ATextListOverAMapMovesThroughItsKeysAndValues) {
    run("l/data: make map! [k1 {a} k2 {b}] l/selected: 3");
    set_focus(list);
    sent_events.clear();
    route_key(special_key(KEY_DOWN));
    route_key(special_key(KEY_DOWN));
    EXPECT_EQ(sent_events, (std::vector<Sent>{select_of(4), change_of(4)}));
    EXPECT_EQ(integer_of("l/selected"), 4);
}

// data: 5 is neither none nor a logic!: the first toggle makes it false.
TEST_F(TerminalKinds, ACheckBoxHoldingAnIntegerIsUncheckedByTheFirstToggle) {
    set_focus(check);
    route_key(InputEvent{.type = EVENT_KEY, .key = ' '});
    run("probed: c/data");
    EXPECT_EQ(test::molded(global("probed")), "false");
    EXPECT_EQ(sent_events, (std::vector<Sent>{change_of(0)}));
    send_widget_event(check, InputEvent{.type = EVENT_CLICK});
    run("probed: c/data");
    EXPECT_EQ(test::molded(global("probed")), "true");
    Widget* widget = find_widget(check);
    ASSERT_TRUE(is_any_string(cell_type(&widget->ui_text)));
    EXPECT_EQ(test::molded(widget->ui_text), "\"[x] ok\"");
}

// A text-list's data about to lose part items at index (the runtime tells
// before it changes the series): the first shown row and the selection stay
// inside what remains, then the face is updated; a value that is no block
// updates nothing, and neither does a drop-list's change without a part.
TEST_F(TerminalKinds, ShorteningAListsDataKeepsItsRowsInside) {
    run("l/data: [{a} {b} {c} {d} {e}]");
    struct Case {
        const char* name;
        const char* action;
        const char* value;  // the changed series, or another value
        int32_t index, part;
        int32_t first_row, selected;  // before
        int32_t first_row_after, selected_after;
        bool updated;
    };
    const Case cases[] = {
        {"remove before the first shown row", "remove", "l/data", 1, 1, 3, 5, 1, 4, true},
        {"clear", "clear", "l/data", 0, 5, 3, 2, 0, 0, true},
        {"take after the first shown row", "take", "l/data", 4, 1, 2, 3, 2, 3, true},
        {"move", "move", "l/data", 0, 2, 3, 5, 0, 3, true},
        {"an append changes no row", "append", "l/data", 0, 2, 3, 5, 3, 5, true},
        {"a value that is no block", "remove", "{abc}", 0, 5, 3, 5, 3, 5, false},
    };
    Cell owner = global("l");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        find_widget(list)->first_row = c.first_row;
        run(("l/selected: " + std::to_string(c.selected) + " l/state/2: 1 changed: " + c.value +
             " action: '" + c.action + " facet: 'data")
                .c_str());
        Cell changed = global("changed"), action = global("action"), word = global("facet");
        update_facet({.owner = &owner, .word = &word, .value = &changed, .action = &action, .new_value = nullptr,
                      .index = c.index, .part = c.part});
        EXPECT_EQ(find_widget(list)->first_row, c.first_row_after);
        EXPECT_EQ(integer_of("l/selected"), c.selected_after);
        EXPECT_EQ(integer_of("l/state/2"), c.updated ? 0 : 1);
    }

    run("d: make tui-face [type: 'drop-list size: 6x1 data: [{a}]] append win/pane d");
    Cell drop_list = global("d");
    test::show_face(drop_list, window);
    run("d/state/2: 1 changed: d/data action: 'remove facet: 'data");
    Cell changed = global("changed"), action = global("action"), word = global("facet");
    update_facet({.owner = &drop_list, .word = &word, .value = &changed, .action = &action, .new_value = nullptr,
                  .index = 0, .part = 0});
    EXPECT_EQ(integer_of("d/state/2"), 1);
}

// Bad runs of a rich-text face raise where the face is made or updated:
// make-view keeps no widget of the face, and an update keeps the cells
// styled before the bad run.
TEST_F(TerminalKinds, BadRichTextRunsRaiseWhereTheFaceIsMadeOrUpdated) {
    auto live_widgets = [] {
        size_t count = 0;
        for (const Widget& widget : backend().widgets) count += widget.live;
        return count;
    };
    size_t before = live_widgets();
    run("r: make tui-face [type: 'rich-text offset: 0x4 size: 3x1 text: {abc} data: [1x1 bold 2x1 foo]]");
    Cell face = global("r");
    WidgetId parent = window;
    EXPECT_EQ(test::raised([&face, parent] { make_widget(&face, parent); }), error_code(err::script::draw_invalid));
    EXPECT_EQ(live_widgets(), before);

    run("r/data: [1x1 italic]");
    WidgetId shown = test::show_face(face, window);
    run("r/data: [1x1 bold 2x1 foo]");
    EXPECT_EQ(test::raised([&face] { update_widget(&face); }), error_code(err::script::draw_invalid));
    const std::vector<ScreenCell>& cells = find_widget(shown)->rich_cells;
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].attributes, uint32_t(ATTR_BOLD));
    EXPECT_EQ(cells[1].attributes, 0u);
}

}  // namespace
}  // namespace vek
