// Events of the terminal backend on small face trees: the messages behind
// event! values, timers, pointer and key routing, and the field and button
// kinds. A stand-in for the view's dispatcher records every event it hears
// (its type, the widget, whether that widget was alive) and may act like
// an actor: destroy a window, answer done. The record shows that no event
// reaches a widget once it is destroyed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/core/raise.h"
#include "runtime/datatypes/event.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/number/integer.h"
#include "tests/unit/support/support.h"
#include "tests/unit/support/terminal_fixture.h"
#include "view/backends/terminal/events.h"
#include "view/backends/terminal/faces.h"
#include "view/backends/terminal/routing.h"
#include "view/backends/terminal/timers.h"
#include "view/backends/terminal/updates.h"
#include "view/backends/terminal/widgets.h"

namespace vek {
namespace {

using namespace view::backends::terminal;
using view::Facet;

struct Heard {
    uint32_t type;
    WidgetId widget;
    bool alive;
    uint32_t bits;  // the flags the event! carries
    float x, y;     // the position, relative to the widget
};

// Kept at namespace scope so that recording_awake, which set_awake installs as a plain function,
// can reach the log and the reaction. SetUp clears both for each test.
std::vector<Heard> heard_events;
// What the stand-in does after recording; answers done or not.
std::function<bool(const Cell* event)> heard_reaction;

// Reads the widget and the raw InputEvent through the event's message id while send_widget_event
// still holds the message open. When the message does not resolve, the widget is 0 and x and y
// fall back to 0. With no reaction set it answers false, so by default no event counts as done.
bool recording_awake(const Cell* event) {
    WidgetId id = message_widget(event::message(event));
    const InputEvent* sent = find_message(event::message(event));
    heard_events.push_back({event::type_id(event), id, find_widget(id) != nullptr, event::bits(event),
                            sent ? sent->x : 0, sent ? sent->y : 0});
    return heard_reaction ? heard_reaction(event) : false;
}

// Designated initializers leave every other InputEvent field zero. For key_of, flags of 0 mean a
// character key; special keys pass KEY_SPECIAL.
InputEvent pointer_at(EventType type, float x, float y) { return InputEvent{.type = type, .x = x, .y = y}; }
InputEvent key_of(int32_t key, uint32_t flags = 0) { return InputEvent{.type = EVENT_KEY, .flags = flags, .key = key}; }

// Fixture that puts the recording dispatcher in place of the view's for each test and gives the
// previous one back afterwards.
class TerminalRouting : public test::TerminalTest {
protected:
    // The base setup runs first, then the log and the reaction are emptied. Only then is the
    // dispatcher swapped, with the old one saved for TearDown and use_the_views_dispatcher.
    void SetUp() override {
        test::TerminalTest::SetUp();
        heard_events.clear();
        heard_reaction = nullptr;
        saved_awake_ = set_awake(recording_awake);
    }
    // The dispatcher is restored before the base teardown. The reaction is cleared so that a
    // lambda capturing a test's locals cannot run after the test.
    void TearDown() override {
        set_awake(saved_awake_);
        heard_reaction = nullptr;
        test::TerminalTest::TearDown();
    }

    // Parent 0 shows the face as a top-level window. The returned id is what heard_by and
    // find_widget compare against.
    WidgetId show(const char* name, WidgetId parent = 0) { return test::show_face(global(name), parent); }

    // The view's own dispatcher back in place for the rest of the test.
    void use_the_views_dispatcher() { set_awake(saved_awake_); }

    // The types heard by one widget, in order.
    static std::vector<uint32_t> heard_by(WidgetId id) {
        std::vector<uint32_t> types;
        for (const Heard& heard : heard_events)
            if (heard.widget == id) types.push_back(heard.type);
        return types;
    }
    // Each failure names the event type, so a record made after its widget was destroyed points
    // straight at the event that leaked.
    static void expect_all_alive() {
        for (const Heard& heard : heard_events) EXPECT_TRUE(heard.alive) << "event " << heard.type;
    }

    std::u32string text_of_face(const char* name) {
        Cell face = global(name);
        const Cell* text = facet(&face, Facet::TEXT);
        if (!is_any_string(cell_type(text))) return U"<none>";
        TextView view = text_of(text);
        std::u32string out;
        for (size_t i = 0; i < view.size(); ++i) out += view[i];
        return out;
    }

    void destroy(const char* name) {
        Cell face = global(name);
        destroy_widget(&face);
    }

    // The live flag is added as 0 or 1, so the sum is the number of widget slots still in use.
    static size_t live_widgets() {
        size_t count = 0;
        for (const Widget& widget : backend().widgets) count += widget.live;
        return count;
    }

private:
    // The dispatcher that was installed before SetUp.
    AwakeFn saved_awake_ = nullptr;
};

// ---------------------------------------------------------------- messages

TEST_F(TerminalRouting, AnEventKeptPastItsDispatchLosesItsBackendFieldsOnceItsSlotIsReused) {
    // A 10x2 window whose pane holds a 4x1 button at 2x1.
    run("win: make tui-face [type: 'window size: 10x2]"
        "b: make tui-face [type: 'button offset: 2x1 size: 4x1 text: {OK}] win/pane: reduce [b]");
    show("win");
    // The button is shown under the window that was just opened, backend().current_window.
    WidgetId button = show("b", backend().current_window);
    Cell kept{};
    // Only the first event heard is copied, so the second send below does not overwrite it. The
    // copy is the bare event! cell, holding a message id and no backend data of its own.
    heard_reaction = [&kept](const Cell* event) {
        if (cell_type(&kept) != TYPE_EVENT) kept = *event;
        return false;
    };
    // The message is closed when this returns, yet its slot keeps the same generation until it is
    // opened again. The reads below therefore still find face, offset (1.7 truncated to 1x0) and a
    // char key.
    send_widget_event(button, InputEvent{.type = EVENT_KEY, .flags = FLAG_CONTROL, .key = 'a', .x = 1.7f, .y = 0});

    Cell value;
    event::get_field(&kept, event::Field::face, &value);
    EXPECT_EQ(cell_type(&value), uint32_t(TYPE_OBJECT));
    event::get_field(&kept, event::Field::offset, &value);
    EXPECT_EQ(cell_type(&value), uint32_t(TYPE_PAIR));
    event::get_field(&kept, event::Field::key, &value);
    EXPECT_EQ(cell_type(&value), uint32_t(TYPE_CHAR));

    // The next message reuses the freed slot, last freed first, and bumps its generation. The kept
    // id then matches no slot, so each backend field reads none.
    send_widget_event(button, InputEvent{.type = EVENT_CLICK});
    for (event::Field field : {event::Field::face, event::Field::offset, event::Field::key, event::Field::picked}) {
        event::get_field(&kept, field, &value);
        EXPECT_EQ(cell_type(&value), uint32_t(TYPE_NONE)) << uint32_t(field);
    }
    // Type and the control flag are carried by the event! value's own bits, so they survive the
    // slot's reuse.
    event::get_field(&kept, event::Field::type, &value);
    EXPECT_EQ(cell_type(&value), uint32_t(TYPE_WORD));
    event::get_field(&kept, event::Field::ctrl_q, &value);
    ASSERT_EQ(cell_type(&value), uint32_t(TYPE_LOGIC));
    EXPECT_TRUE(logic::get(&value));
}

TEST_F(TerminalRouting, SpecialKeysReadAsWordsAndTheWheelAsAFloat) {
    run("win: make tui-face [type: 'window size: 10x2]");
    WidgetId window = show("win");
    std::vector<uint32_t> types;
    heard_reaction = [&types](const Cell* event) {
        Cell value;
        // For the wheel the picked field is read, holding the turn as a float; for keys the key
        // field is read.
        event::get_field(event, event::type_id(event) == EVENT_WHEEL ? event::Field::picked : event::Field::key,
                         &value);
        types.push_back(cell_type(&value));
        return false;
    };
    // KEY_PAGE_DOWN maps to a word in the special-key table.
    send_widget_event(window, key_of(KEY_PAGE_DOWN, KEY_SPECIAL));
    // KEY_F1 - 11 is the twelfth function key, so it gives the word F12.
    send_widget_event(window, key_of(KEY_F1 - 11, KEY_SPECIAL));
    // -30 falls in neither key table, so the key field reads none.
    send_widget_event(window, key_of(-30, KEY_SPECIAL));
    send_widget_event(window, InputEvent{.type = EVENT_WHEEL, .wheel = -1});
    EXPECT_EQ(types, (std::vector<uint32_t>{TYPE_WORD, TYPE_WORD, TYPE_NONE, TYPE_FLOAT}));
}

// The view's dispatcher runs in a catch-all frame: an error or a throw out
// of an actor ends that dispatch alone and leaves the stacks as they were.
TEST_F(TerminalRouting, TheViewsDispatcherCatchesWhatLeavesAnActor) {
    // An awake function that logs each type, then answers done on click, throws on key, and
    // divides by zero for anything else.
    run("heard: copy []"
        "system: make object! [view: make object! [awake: func [event] ["
        "  append heard event/type"
        "  if event/type = 'click [return 'done]"
        "  if event/type = 'key [throw 'away]"
        "  1 / 0"
        "]]]"
        "win: make tui-face [type: 'window size: 4x1]");
    WidgetId window = show("win");
    // From here the events go through the view's own guarded call into system/view/awake.
    use_the_views_dispatcher();
    // Snapshot of the stack pointers, compared after the three dispatches.
    test::SavedStacks before;
    // A click returns the word done, so the dispatch reports true.
    EXPECT_TRUE(send_widget_event(window, InputEvent{.type = EVENT_CLICK}));
    // A key throw ends the call early, leaving the result none, so the dispatch is not done. Since
    // send_widget_event skips on_event for keys, only the awake function hears it.
    EXPECT_FALSE(send_widget_event(window, key_of('k')));
    // The time event raises an error inside the actor; it is caught and the dispatch reports
    // false.
    EXPECT_FALSE(send_widget_event(window, InputEvent{.type = EVENT_TIME}));
    EXPECT_EQ(stack::top, before.top);
    EXPECT_EQ(stack::frames_top, before.frames);
    // Removes the script's system object so the following tests do not call into it.
    run("unset 'system");
    // Every type was appended before the actor returned, threw or failed, so all three appear in
    // order.
    EXPECT_EQ(test::molded(global("heard")), "[click key time]");
}

// ---------------------------------------------------------------- timers

TEST_F(TerminalRouting, RatesGiveIntervalsAndBadRatesRaise) {
    // Integer rates are events per second and times are periods. The table expects 4 → 250 ms, 3 →
    // 333 ms (integer division), 2000 → 0 ms and 0:0:0.5 → 500 ms.
    run("r4: 4 r3: 3 r2000: 2000 half: 0:0:0.5 zero: 0 minus: -1 str: {x} off: 0:0:0");
    struct {
        const char* name;
        int32_t interval;
    } intervals[] = {{"r4", 250}, {"r3", 333}, {"r2000", 0}, {"half", 500}};
    for (auto [name, interval] : intervals) {
        Cell rate = global(name);
        EXPECT_EQ(rate_interval(&rate), interval) << name;
    }
    // A rate of none gives no interval, read here as false.
    Cell no_rate = blank_cell(TYPE_NONE);
    EXPECT_FALSE(rate_interval(&no_rate));
    // A zero or negative rate, a string and a zero time all raise invalid_facet_type.
    for (const char* name : {"zero", "minus", "str", "off"}) {
        Cell rate = global(name);
        EXPECT_EQ(test::raised([&rate] { (void)rate_interval(&rate); }),
                  error_code(err::script::invalid_facet_type))
            << name;
    }
}

// The rate is checked before anything is built, so the failed make_widget leaves no live widget
// and no window behind.
TEST_F(TerminalRouting, ABadRateRaisesBeforeAnyWidgetIsMade) {
    run("win: make tui-face [type: 'window size: 10x2 rate: 0]");
    Cell face = global("win");
    EXPECT_EQ(test::raised([&face] { make_widget(&face, 0); }), error_code(err::script::invalid_facet_type));
    EXPECT_EQ(live_widgets(), 0u);
    EXPECT_EQ(backend().windows.size(), 0u);
}

// A rate of 4 gives a 250 ms interval.
TEST_F(TerminalRouting, TimersFireAtTheirIntervalAndNoneStopsThem) {
    run("win: make tui-face [type: 'window size: 10x2 rate: 4]");
    WidgetId window = show("win");
    EXPECT_EQ(timer_interval(window), 250);
    // 200 ms is short of the interval, so nothing fires.
    advance_timers(200);
    EXPECT_TRUE(heard_events.empty());
    // The total reaches 250 ms and one time event fires. The further 249 ms stops 1 ms short of
    // the next one at 500.
    advance_timers(50);
    advance_timers(249);
    EXPECT_EQ(heard_by(window), (std::vector<uint32_t>{EVENT_TIME}));
    Cell stop = blank_cell(TYPE_NONE);
    // Setting the rate to none removes the window's only timer.
    set_timer_from_rate(window, &stop);
    EXPECT_EQ(timer_count(), 0u);
    advance_timers(1000);
    EXPECT_EQ(heard_events.size(), 1u);
}

// A time actor closes its window: the other timers of that window, still
// in the walk, send nothing, and the list is empty afterwards.
TEST_F(TerminalRouting, ATimeActorClosingItsWindowEndsItsTimers) {
    // Three timers of 100 ms each (rate 10), one per widget, all due in the same advance.
    run("win: make tui-face [type: 'window size: 10x2 rate: 10]"
        "a: make tui-face [offset: 0x0 size: 2x1 rate: 10] b: make tui-face [offset: 2x0 size: 2x1 rate: 10]"
        "win/pane: reduce [a b]");
    WidgetId window = show("win");
    show("a", window);
    show("b", window);
    // Whichever timer fires first closes the window, and every later timer of that window must
    // then be skipped.
    heard_reaction = [this](const Cell*) {
        destroy("win");
        return false;
    };
    // Only one event is heard, from a widget still alive, and the closing leaves neither timers
    // nor widgets.
    advance_timers(100);
    EXPECT_EQ(heard_events.size(), 1u);
    expect_all_alive();
    EXPECT_EQ(timer_count(), 0u);
    EXPECT_EQ(live_widgets(), 0u);
}

// ---------------------------------------------------------------- pointer

// A window 20x4 holding a panel (0x0, 10x3) with a button at 1x1 (4x1) and
// a face beside the panel at 12x0.
class TerminalPointer : public TerminalRouting {
protected:
    // In window coordinates the button covers columns 1 to 4 of row 1, because the panel sits at
    // 0x0. The side face covers columns 12 to 15 of rows 0 and 1.
    void SetUp() override {
        TerminalRouting::SetUp();
        run("win: make tui-face [type: 'window size: 20x4]"
            "p: make tui-face [offset: 0x0 size: 10x3]"
            "b: make tui-face [type: 'button offset: 1x1 size: 4x1 text: {OK} flags: [focusable]]"
            "s: make tui-face [offset: 12x0 size: 4x2]"
            "p/pane: reduce [b] win/pane: reduce [p s]");
        show_window_tree();
    }
    // Kept apart from SetUp so cases that call reset_backend can rebuild the same tree and refresh
    // the ids.
    void show_window_tree() {
        window = show("win");
        panel = show("p", window);
        button = show("b", panel);
        side = show("s", window);
    }
    // Both events land at 2x1 in the window, inside the button, which hears them at 1x0 relative
    // to itself.
    void click_button() {
        route_pointer(pointer_at(EVENT_DOWN, 2, 1));
        route_pointer(pointer_at(EVENT_UP, 2, 1));
    }
    // Zero until show_window_tree fills them.
    WidgetId window = 0, panel = 0, button = 0, side = 0;
};

// Three clicks 33 ms apart. The second click gives a click and then a double click, and the third,
// still quick, gives only a click, so a double click starts the count again.
TEST_F(TerminalPointer, ClickClickDoubleClickThenAThirdQuickClickGivesOnlyClick) {
    for (int i = 0; i < 3; ++i) {
        click_button();
        advance_click_timer(33);
    }
    std::vector<uint32_t> clicks;
    for (uint32_t type : heard_by(button))
        if (type == EVENT_CLICK || type == EVENT_DBL_CLICK) clicks.push_back(type);
    EXPECT_EQ(clicks, (std::vector<uint32_t>{EVENT_CLICK, EVENT_CLICK, EVENT_DBL_CLICK, EVENT_CLICK}));
    // The press comes first, before the release and the click it produces.
    EXPECT_EQ(heard_by(button).front(), uint32_t(EVENT_DOWN));

    // 16 steps of 33 ms, 528 ms in all, must leave the next click single: down, up, click and
    // nothing more.
    heard_events.clear();
    for (int i = 0; i < 16; ++i) advance_click_timer(33);  // past the double-click time
    click_button();
    EXPECT_EQ(heard_by(button), (std::vector<uint32_t>{EVENT_DOWN, EVENT_UP, EVENT_CLICK}));
}

// The focus is moved by hand to the window and the button's focused flag is cleared. Only a click
// can then give the button the focus; the panel is not focusable.
TEST_F(TerminalPointer, AClickGivesTheFocusToTheDeepestFocusableWidget) {
    find_widget(window)->window->focused = window;
    find_widget(button)->flags &= ~WIDGET_FOCUSED;
    click_button();
    EXPECT_EQ(find_widget(window)->window->focused, button);
    EXPECT_TRUE(find_widget(button)->flags & WIDGET_FOCUSED);
    std::vector<uint32_t> heard = heard_by(button);
    // Focus is one of the events the button hears, among the pointer events.
    EXPECT_NE(std::find(heard.begin(), heard.end(), uint32_t(EVENT_FOCUS)), heard.end());
}

TEST_F(TerminalPointer, OverAndAwayAndAllOver) {
    route_pointer(pointer_at(EVENT_OVER, 2, 1));  // nothing hovered: the deepest widget, whose faces hear of it
    EXPECT_EQ(heard_by(button), (std::vector<uint32_t>{EVENT_OVER}));
    EXPECT_EQ(heard_events.size(), 1u);
    heard_events.clear();
    route_pointer(pointer_at(EVENT_OVER, 3, 1));  // the same widget, without all-over
    EXPECT_TRUE(heard_events.empty());
    route_pointer(pointer_at(EVENT_OVER, 13, 1));  // out of the button and its panel to the side face
    ASSERT_EQ(heard_events.size(), 2u);
    EXPECT_EQ(heard_events[0].widget, button);
    EXPECT_TRUE(heard_events[0].bits & FLAG_AWAY);
    EXPECT_EQ(heard_events[1].widget, side);
    EXPECT_FALSE(heard_events[1].bits & FLAG_AWAY);
    heard_events.clear();
    // With all-over, movement inside the same widget is reported again.
    find_widget(side)->flags |= WIDGET_ALL_OVER;
    route_pointer(pointer_at(EVENT_OVER, 14, 1));
    EXPECT_EQ(heard_by(side), (std::vector<uint32_t>{EVENT_OVER}));
    route_pointer(pointer_at(EVENT_OVER, 5, 2));  // back out to the panel, the button's parent
    // 5x2 lies inside the panel (10x3 at 0x0) but outside the button, which ends at column 4.
    EXPECT_EQ(pointer().hovered, panel);
}

// Presses, releases, clicks and the wheel go to the deepest enabled widget
// under the pointer alone, at the pointer's position relative to it, done
// or not: the view's awake hands them on to the faces that hold its face.
TEST_F(TerminalPointer, APointerEventGoesToTheDeepestEnabledWidgetAlone) {
    // NONE is 0, so id(NONE) is no widget and the checks on disabled and done_by below skip it.
    enum Which { NONE, PANEL, BUTTON };
    auto id = [this](Which which) { return which == PANEL ? panel : which == BUTTON ? button : 0; };
    const std::vector<uint32_t> click{EVENT_DOWN, EVENT_UP, EVENT_CLICK};
    const std::vector<uint32_t> double_click{EVENT_DOWN, EVENT_UP, EVENT_CLICK,    EVENT_DOWN,
                                             EVENT_UP,   EVENT_CLICK, EVENT_DBL_CLICK};
    struct Case {
        const char* name;
        int clicks;       // quick clicks on the button, then a turn of the wheel
        Which done_by;    // the widget whose events are answered done
        Which disabled;
        Which hearing;    // the one widget that hears them all
        float x, y;       // where it hears them, relative to itself
    };
    // Answering done changes no routing: the button hears everything at 1x0. Once the button is
    // disabled, the panel, at 0x0, hears everything at the window position 2x1, and a disabled
    // panel still lets the button hear.
    const Case cases[] = {
        {"a click and the wheel", 1, NONE, NONE, BUTTON, 1, 0},
        {"two quick clicks", 2, NONE, NONE, BUTTON, 1, 0},
        {"the button answers done", 2, BUTTON, NONE, BUTTON, 1, 0},
        {"the panel answers done", 2, PANEL, NONE, BUTTON, 1, 0},
        {"the button is disabled", 2, NONE, BUTTON, PANEL, 2, 1},
        {"the panel is disabled", 1, NONE, PANEL, BUTTON, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh backend at 20x6, and the tree is rebuilt because
        // reset_backend drops the widgets.
        reset_backend();
        backend().screen.set_terminal_size(20, 6);
        show_window_tree();
        heard_events.clear();
        if (c.disabled) find_widget(id(c.disabled))->flags |= WIDGET_DISABLED;
        // Done is answered only for events whose message names the done_by widget.
        heard_reaction = [done_by = id(c.done_by)](const Cell* event) {
            return done_by && message_widget(event::message(event)) == done_by;
        };
        for (int i = 0; i < c.clicks; ++i) click_button();
        route_pointer(InputEvent{.type = EVENT_WHEEL, .x = 2, .y = 1, .wheel = 1});
        // Two quick clicks add a second down, up and click and then a double click. The wheel
        // event always comes last.
        std::vector<uint32_t> expected = c.clicks == 2 ? double_click : click;
        expected.push_back(EVENT_WHEEL);
        std::vector<uint32_t> pointer_events;
        for (const Heard& heard : heard_events) {
            // Clicking a focusable button may move the focus; those events go elsewhere and are
            // left out of the routing check.
            if (heard.type == EVENT_FOCUS || heard.type == EVENT_UNFOCUS) continue;
            EXPECT_EQ(heard.widget, id(c.hearing)) << heard.type;
            EXPECT_EQ(heard.x, c.x) << heard.type;
            EXPECT_EQ(heard.y, c.y) << heard.type;
            pointer_events.push_back(heard.type);
        }
        EXPECT_EQ(pointer_events, expected);
    }
}

// Actors that close the window in the middle of a click: nothing more
// reaches any widget, and the pointer state names none of them.
TEST_F(TerminalPointer, ClosingTheWindowDuringAClickStopsTheRouting) {
    // The window is closed once on the press, once on the release and once on the click.
    for (uint32_t closing_type : {uint32_t(EVENT_DOWN), uint32_t(EVENT_UP), uint32_t(EVENT_CLICK)}) {
        SCOPED_TRACE(closing_type);
        reset_backend();
        backend().screen.set_terminal_size(20, 6);
        heard_events.clear();
        show_window_tree();
        // The first event of the chosen type closes the window, and nothing may follow it.
        heard_reaction = [this, closing_type](const Cell* event) {
            if (event::type_id(event) == closing_type) destroy("win");
            return false;
        };
        click_button();
        expect_all_alive();
        ASSERT_FALSE(heard_events.empty());
        EXPECT_EQ(heard_events.back().type, closing_type);
        // No pointer state may keep a destroyed widget's id: hovered, pressed and the pressed list
        // are all empty.
        EXPECT_EQ(pointer().hovered, 0u);
        EXPECT_EQ(pointer().pressed, 0u);
        EXPECT_TRUE(pointer().pressed_list.empty());
        EXPECT_EQ(live_widgets(), 0u);
    }
}

// The button leaves its panel while it is pressed: the release goes
// nowhere near it, and the window keeps running with a clean state.
TEST_F(TerminalPointer, APressedWidgetRemovedBeforeTheRelease) {
    // The button becomes hovered and pressed, and is then destroyed between press and release.
    route_pointer(pointer_at(EVENT_OVER, 2, 1));
    route_pointer(pointer_at(EVENT_DOWN, 2, 1));
    destroy("b");
    heard_events.clear();
    // The release at the same spot must reach neither the destroyed button nor leave it as the
    // pressed widget.
    route_pointer(pointer_at(EVENT_UP, 2, 1));
    expect_all_alive();
    EXPECT_TRUE(heard_by(button).empty());
    EXPECT_EQ(pointer().pressed, 0u);
    EXPECT_NE(find_widget(window), nullptr);
}

// ---------------------------------------------------------------- keys and kinds

class TerminalKeys : public TerminalRouting {
protected:
    // A 5x1 field holding "ab" on row 0 and a button on row 1. In the first key test, keys reach
    // the field without set_focus.
    void SetUp() override {
        TerminalRouting::SetUp();
        run("win: make tui-face [type: 'window size: 20x3]"
            "f: make tui-face [type: 'field offset: 0x0 size: 5x1 text: {ab} flags: [focusable]]"
            "b: make tui-face [type: 'button offset: 0x1 size: 4x1 text: {OK} flags: [focusable]]"
            "win/pane: reduce [f b]");
        window = show("win");
        field = show("f", window);
        button = show("b", window);
    }
    // Each key goes through route_key in the order given.
    void type_keys(std::initializer_list<InputEvent> keys) {
        for (const InputEvent& key : keys) route_key(key);
    }
    WidgetId window = 0, field = 0, button = 0;
};

// A typed character gives key-down, then key, and only then does the field's own editing produce
// change.
TEST_F(TerminalKeys, KeyDownThenKeyThenTheWidgetUntilDone) {
    type_keys({key_of('c')});
    EXPECT_EQ(heard_by(field), (std::vector<uint32_t>{EVENT_KEY_DOWN, EVENT_KEY, EVENT_CHANGE}));
    EXPECT_EQ(text_of_face("f"), U"abc");

    // Answering done on key-down stops before key; answering done on key stops before the field
    // edits. In both cases "d" is never inserted.
    for (uint32_t done_on : {uint32_t(EVENT_KEY_DOWN), uint32_t(EVENT_KEY)}) {
        heard_events.clear();
        heard_reaction = [done_on](const Cell* event) { return event::type_id(event) == done_on; };
        type_keys({key_of('d')});
        EXPECT_EQ(heard_by(field).back(), done_on);
        EXPECT_EQ(text_of_face("f"), U"abc");
    }
}

// Escape runs unview/all during key: the field's own handler never runs.
TEST_F(TerminalKeys, ClosingTheWindowDuringKeyStopsTheField) {
    // The window is closed from inside key, so the field's editing after key never runs and the
    // text keeps "ab".
    heard_reaction = [this](const Cell* event) {
        if (event::type_id(event) == EVENT_KEY) destroy("win");
        return false;
    };
    type_keys({key_of('x')});
    expect_all_alive();
    EXPECT_EQ(heard_by(field), (std::vector<uint32_t>{EVENT_KEY_DOWN, EVENT_KEY}));
    EXPECT_EQ(text_of_face("f"), U"ab");
}

// A focused field removed by an actor: the window itself takes the focus,
// so that keys (Escape among them) still reach the view.
TEST_F(TerminalKeys, TheWindowTakesTheFocusItsRemovedWidgetHad) {
    // Destroying the focused field hands the focus and the focused flag to the window.
    destroy("f");
    EXPECT_EQ(find_widget(window)->window->focused, window);
    EXPECT_TRUE(find_widget(window)->flags & WIDGET_FOCUSED);
    heard_events.clear();
    // With the window focused, keys are heard by the window itself.
    type_keys({key_of('x')});
    expect_all_alive();
    EXPECT_EQ(heard_by(window), (std::vector<uint32_t>{EVENT_KEY_DOWN, EVENT_KEY}));
}

// Each case starts from "ab" with the caret at index 2. The field is 5 wide, so "cdef" fills it
// with "cde" and the "f" is dropped: 3 changes. Ctrl+b (2) moves left, clamped at 0, and ctrl+f
// (6) moves right, clamped at the end. 8 and 127 delete before the caret. Newline, escape, tab and
// return change nothing.
TEST_F(TerminalKeys, FieldEditing) {
    struct Case {
        const char* name;
        std::vector<InputEvent> keys;
        std::u32string text;
        int32_t caret;
        size_t changes;
    };
    const InputEvent left = key_of(KEY_LEFT, KEY_SPECIAL), right = key_of(KEY_RIGHT, KEY_SPECIAL);
    const Case cases[] = {
        {"typed at the end", {key_of('c')}, U"abc", 3, 1},
        {"a full field changes nothing", {key_of('c'), key_of('d'), key_of('e'), key_of('f')}, U"abcde", 5, 3},
        {"backspace", {key_of(8)}, U"a", 1, 1},
        {"DEL as backspace", {key_of(127)}, U"a", 1, 1},
        {"backspace at the start", {key_of(2), key_of(2), key_of(2), key_of(8)}, U"ab", 0, 0},
        {"ctrl+b then insert", {key_of(2), key_of('x')}, U"axb", 2, 1},
        {"left, right, ctrl+f at the end", {left, right, key_of(6), key_of('z')}, U"abz", 3, 1},
        {"controls change nothing", {key_of(10), key_of(27), key_of(9), key_of(13)}, U"ab", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The field widget persists across cases, so both its text and its caret are reset by
        // hand.
        run("f/text: copy {ab}");
        find_widget(field)->caret = {2, 2, 2};
        heard_events.clear();
        for (const InputEvent& key : c.keys) route_key(key);
        EXPECT_EQ(text_of_face("f"), c.text);
        EXPECT_EQ(find_widget(field)->caret.index, c.caret);
        std::vector<uint32_t> heard = heard_by(field);
        EXPECT_EQ(size_t(std::count(heard.begin(), heard.end(), uint32_t(EVENT_CHANGE))), c.changes);
    }
}

TEST_F(TerminalKeys, FieldCaretFromItsTextAndFromAClick) {
    run("g: make tui-face [type: 'field offset: 0x2 size: 3x1 text: {abcdef}] h: make tui-face [type: 'field "
        "offset: 0x2 size: 3x1 text: none]");
    // A 6-character text in a 3-wide field gives caret index 3 and width 6.
    WidgetId long_field = show("g", window);
    EXPECT_EQ(find_widget(long_field)->caret.index, 3);
    EXPECT_EQ(find_widget(long_field)->caret.width, 6);
    // A click at x 1.5 puts the caret at index 1. A click at 9, beyond the text, is clamped to its
    // length, 2.
    send_widget_event(field, pointer_at(EVENT_CLICK, 1.5f, 0));
    EXPECT_EQ(find_widget(field)->caret.index, 1);
    send_widget_event(field, pointer_at(EVENT_CLICK, 9, 0));
    EXPECT_EQ(find_widget(field)->caret.index, 2);

    // A field whose text is none starts without a string.
    WidgetId empty = show("h", window);
    set_focus(empty);
    // The text made for the field carries no flag of the stack it was made on.
    Widget& widget = *find_widget(empty);
    test::dirty_stack();
    // The field's handler is called directly, bypassing routing, after the stack has been dirtied.
    // Its new text must still be a plain string.
    widget.on_event(widget, key_of('q'));
    EXPECT_EQ(text_of_face("h"), U"q");
    Cell face = global("h");
    EXPECT_EQ(facet(&face, Facet::TEXT)->header, uint32_t(TYPE_STRING));
}

// Space on a focused button yields a click after key-down and key; 'x' yields none.
TEST_F(TerminalKeys, ButtonsAnswerSpaceWithClickAndShowTheirFocus) {
    set_focus(button);
    heard_events.clear();
    type_keys({key_of(' '), key_of('x')});
    EXPECT_EQ(heard_by(button), (std::vector<uint32_t>{EVENT_KEY_DOWN, EVENT_KEY, EVENT_CLICK, EVENT_KEY_DOWN,
                                                       EVENT_KEY}));
    // While the button holds the focus its row 1 is drawn reversed and the field's row 0 is not.
    render_tree();
    EXPECT_TRUE(backend().screen.at(0, 1).attributes & ATTR_REVERSE);
    EXPECT_FALSE(backend().screen.at(0, 0).attributes & ATTR_REVERSE);
    // After the focus moves to the field, the reverse goes and the caret stands at column 2, the
    // end of "ab".
    set_focus(field);
    render_tree();
    EXPECT_FALSE(backend().screen.at(0, 1).attributes & ATTR_REVERSE);
    EXPECT_EQ(backend().screen.caret_column, 2);
}

// A field with the password flag on row 2 is drawn with the masked attribute.
TEST_F(TerminalKeys, APasswordFieldIsMasked) {
    run("pw: make tui-face [type: 'field offset: 0x2 size: 5x1 text: {abc} flags: [password]] append win/pane pw");
    show("pw", window);
    render_tree();
    EXPECT_TRUE(backend().screen.at(0, 2).attributes & ATTR_MASKED);
}

// ---------------------------------------------------------------- updates

// The change mask is applied rate first: a bad rate raises before the box
// moves or the flags change, and the mask stays for the next update.
TEST_F(TerminalRouting, UpdatesApplyTheChangedFacetsRateFirst) {
    run("win: make tui-face [type: 'window size: 20x4]"
        "a: make tui-face [offset: 0x0 size: 4x1 flags: [focusable]] b: make tui-face [offset: 0x2 size: 4x1 "
        "flags: [focusable]] win/pane: reduce [a b]");
    WidgetId window = show("win");
    WidgetId a = show("a", window);
    WidgetId b = show("b", window);
    // The mask marks rate as changed along with the other facets, so the bad rate is met first.
    run("a/offset: 3x1 a/rate: 0 a/visible?: false a/enabled?: false a/flags: [all-over]"
        "a/state/2: 68354");  // 0x10B02: rate, flags, visible?, enabled?, offset
    Cell face = global("a");
    // The raise leaves the box at x1 0 and none of the hidden, disabled or all-over flags set.
    EXPECT_EQ(test::raised([&face] { update_widget(&face); }), error_code(err::script::invalid_facet_type));
    EXPECT_EQ(find_widget(a)->x1, 0);
    EXPECT_FALSE(find_widget(a)->flags & (WIDGET_HIDDEN | WIDGET_DISABLED | WIDGET_ALL_OVER));

    // With a valid rate of 2 the same mask applies: the box moves to 3..7 (offset 3 plus width 4)
    // and the interval is 500 ms.
    run("a/rate: 2");
    update_widget(&face);
    Widget* updated = find_widget(a);
    EXPECT_EQ(updated->x1, 3);
    EXPECT_EQ(updated->x2, 7);
    EXPECT_EQ(updated->flags & (WIDGET_HIDDEN | WIDGET_DISABLED | WIDGET_ALL_OVER | WIDGET_FOCUSABLE),
              uint32_t(WIDGET_HIDDEN | WIDGET_DISABLED | WIDGET_ALL_OVER | WIDGET_FOCUSABLE));  // flags: all-over and password only
    EXPECT_EQ(timer_interval(a), 500);
    // The mask is read back as 0 after a successful update.
    run("mask: a/state/2");
    Cell mask = global("mask");
    EXPECT_EQ(integer::get(&mask), 0);

    // Mask 1024 applies the window's selected facet. Selecting b focuses it; none leaves no
    // focused widget and clears b's flag.
    run("win/selected: b win/state/2: 1024");
    Cell window_face = global("win");
    update_widget(&window_face);
    EXPECT_EQ(find_widget(window)->window->focused, b);
    run("win/selected: none win/state/2: 1024");
    update_widget(&window_face);
    EXPECT_EQ(find_widget(window)->window->focused, 0u);
    EXPECT_FALSE(find_widget(b)->flags & WIDGET_FOCUSED);
}

}  // namespace
}  // namespace vek
