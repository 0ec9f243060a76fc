/*
 * Connects event! values to the terminal backend through numbered messages. send_widget_event
 * first runs a widget's own handler for non-key events, then opens a slot holding the widget id
 * and the InputEvent. It builds an event! carrying the message id, the type and inline bits, hands
 * it to the current awake function and closes the slot. event_field, installed by init_events into
 * sockets::event_field, reads face, offset, key and picked back from the slot for as long as the
 * id's generation matches. Slots are reused last freed first, and each reopening bumps a 12-bit
 * generation, so old values stop resolving.
 */
#include "view/backends/terminal/events.h"

#include <cmath>
#include <vector>

#include "runtime/core/unwind.h"
#include "runtime/core/sockets.h"
#include "runtime/core/stack.h"
#include "runtime/core/system.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/compound/pair.h"
#include "runtime/datatypes/event.h"
#include "runtime/datatypes/number/float.h"
#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/eval/evaluator.h"
#include "view/backends/terminal/faces.h"
#include "view/backends/terminal/loop.h"

namespace vek::view::backends::terminal {

namespace {

// Message ids: the slot in the low bits, the slot's generation above, as
// widget ids are made.
constexpr uint32_t SLOT_BITS = 20;
// 20 slot bits and a 12-bit generation fill the 32-bit id; the generation wraps after 4096
// openings of a slot. For example, slot 3 at generation 1 gives (1 << 20) | 3 = 1048579.
constexpr uint32_t SLOT_MASK = (1u << SLOT_BITS) - 1;
constexpr uint32_t GENERATION_MASK = 0xFFF;

// The event! flag bits that the value itself carries.
constexpr uint32_t CELL_FLAGS = 0xFFC00000;

// The event is copied in, so the message stays readable however long the caller's InputEvent
// lives.
struct Slot {
    uint32_t generation;
    WidgetId widget;
    InputEvent event;
};

struct Messages {
    std::vector<Slot> slots = std::vector<Slot>(1);  // slot 0 names none
    std::vector<uint32_t> free_slots;                // given back, the last one reused first
};
// Shared by every widget; reset_events replaces it.
Messages messages;

bool awake_in_vek(const Cell* event);
// The view's own dispatcher by default; set_awake swaps it.
AwakeFn awake = awake_in_vek;

// New slots start at generation 0 and become 1 on first use. Slot 0 is never handed out, because
// appended slots start at index 1 and only those are freed, so no message id is 0.
uint32_t open_message(WidgetId widget, const InputEvent& event) {
    uint32_t slot;
    if (messages.free_slots.empty()) {
        messages.slots.emplace_back();
        slot = uint32_t(messages.slots.size() - 1);
    } else {
        slot = messages.free_slots.back();
        messages.free_slots.pop_back();
    }
    Slot& taken = messages.slots[slot];
    taken.generation = (taken.generation + 1) & GENERATION_MASK;
    taken.widget = widget;
    taken.event = event;
    return (taken.generation << SLOT_BITS) | slot;
}

// The generation is left as it is, so an event! kept past its dispatch still resolves until the
// slot is opened again or retire_messages runs.
void close_message(uint32_t message) { messages.free_slots.push_back(message & SLOT_MASK); }

// Slot 0, ids past the table and ids from an older generation all find none.
Slot* find_slot(uint32_t message) {
    uint32_t slot = message & SLOT_MASK;
    if (slot == 0 || slot >= messages.slots.size()) return nullptr;
    Slot& found = messages.slots[slot];
    return found.generation == message >> SLOT_BITS ? &found : nullptr;
}

// The event! of a message: its type and the flags and character key that
// the value carries itself.
Cell event_value(uint32_t message, const InputEvent& event) {
    // Only the high flag bits travel with the value. A character key adds its code masked by
    // event::KEY_MASK, while special keys and codes of 0 or below add nothing.
    uint32_t bits = event.flags & CELL_FLAGS;
    if (!(event.flags & KEY_SPECIAL) && event.key > 0) bits |= uint32_t(event.key) & event::KEY_MASK;
    Cell value{};
    event::make_backend_at(&value, event.type, message, bits);
    return value;
}

// ---------------------------------------------------------------- the view's dispatcher

struct SavedStacks {
    Cell* top;
    Cell* arguments;
    stack::CallFrame* frames;
};

// Only a function value in system/view's awake counts; anything else leaves the event unhandled.
bool find_awake(Cell* function) {
    const Cell* found = system_view_field(Word::AWAKE);
    if (!found || cell_type(found) != TYPE_FUNCTION) return false;
    *function = *found;
    return true;
}

// Done only when the function returns the word done. A throw or an error leaves the result none,
// which reads as not done.
bool awake_in_vek(const Cell* event) {
    Cell function{};
    if (!find_awake(&function)) return false;
    Cell result{};
    call_guarded(&function, Word::AWAKE, event, &result);
    return is_word(&result, Word::DONE);
}

// ---------------------------------------------------------------- fields

constexpr Word SPECIAL_KEY_WORDS[] = {
    Word::UP,     Word::DOWN,    Word::RIGHT,   Word::LEFT,      Word::END,
    Word::HOME,   Word::INSERT,  Word::DELETE,  Word::PAGE_UP,   Word::PAGE_DOWN,
};
constexpr Word FUNCTION_KEY_WORDS[] = {
    Word::F1, Word::F2, Word::F3, Word::F4, Word::F5, Word::F6,
    Word::F7, Word::F8, Word::F9, Word::F10, Word::F11, Word::F12,
};

// The word of a special key's code; none for a code that names no key.
Cell* special_key(int32_t code, Cell* out) {
    // Both tables count down from their first code: KEY_UP gives UP and KEY_UP - 9 gives
    // PAGE_DOWN, while KEY_F1 - 11 gives F12. The arrow range is tested first.
    int32_t arrow = KEY_UP - code;
    int32_t function_key = KEY_F1 - code;
    if (arrow >= 0 && arrow < int32_t(std::size(SPECIAL_KEY_WORDS)))
        return word::make_at(symbol_of(SPECIAL_KEY_WORDS[arrow]), out);
    if (function_key >= 0 && function_key < int32_t(std::size(FUNCTION_KEY_WORDS)))
        return word::make_at(symbol_of(FUNCTION_KEY_WORDS[function_key]), out);
    *out = blank_cell(TYPE_NONE);
    return out;
}

// A character key of 0 or below reads as none rather than a char.
Cell* key_field(const InputEvent& event, Cell* out) {
    if (event.flags & KEY_SPECIAL) return special_key(event.key, out);
    *out = event.key > 0 ? char_::cell(uint32_t(event.key)) : blank_cell(TYPE_NONE);
    return out;
}

}  // namespace

// The stack pointers are saved before the call and restored afterwards in both outcomes, so an
// actor that throws or fails leaves the stacks as they were. The catch-all frame is marked with
// the function's name. The result is read from stack::arguments only on a normal return and
// otherwise stays none. A caught throw clears sysrec.thrown_code and makes the call report false.
bool call_guarded(const Cell* function, Word name, const Cell* argument, Cell* result) {
    Cell called = *function;
    Cell name_word{};
    word::make_at(symbol_of(name), &name_word);
    SavedStacks saved{stack::top, stack::arguments, stack::frames_top};
    *result = blank_cell(TYPE_NONE);
    bool returned = true;
    try {
        stack::mark_try_all(&name_word);
        eval::push_callback_call(&called, &name_word, argument, 1);
        eval::raise_pending(eval::call_function(&called, &name_word, eval::CALL_EVALUATOR));
        *result = *stack::arguments;
    } catch (const VekThrow&) {
        sysrec.thrown_code = 0;
        returned = false;
    }
    stack::set_frames_top(saved.frames);
    stack::arguments = saved.arguments;
    stack::top = saved.top;
    return returned;
}

// Returns the dispatcher it replaced so callers can put it back.
AwakeFn set_awake(AwakeFn replacement) {
    AwakeFn old = awake;
    awake = replacement;
    return old;
}

// Missing or disabled widgets hear nothing and report false. Key and key-down skip on_event here.
// The widget is looked up again after its handler, because the handler may have destroyed it, and
// a face that is not an object sends nothing. The message is open only for the duration of the
// awake call.
bool send_widget_event(WidgetId id, const InputEvent& event) {
    Widget* widget = find_widget(id);
    if (!widget || (widget->flags & WIDGET_DISABLED)) return false;
    bool key = event.type == EVENT_KEY || event.type == EVENT_KEY_DOWN;
    if (widget->on_event && !key) {
        widget->on_event(*widget, event);
        widget = find_widget(id);
        if (!widget) return false;
    }
    if (cell_type(&widget->face) != TYPE_OBJECT) return false;
    uint32_t message = open_message(id, event);
    Cell value = event_value(message, event);
    bool done = awake(&value);
    close_message(message);
    return done;
}

const InputEvent* find_message(uint32_t message) {
    Slot* slot = find_slot(message);
    return slot ? &slot->event : nullptr;
}

WidgetId message_widget(uint32_t message) {
    Slot* slot = find_slot(message);
    return slot ? slot->widget : 0;
}

// Clears only the widget link, so such messages still resolve their event but read face as none,
// and message_widget returns 0.
void forget_widget_messages(WidgetId id) {
    for (Slot& slot : messages.slots)
        if (slot.widget == id) slot.widget = 0;
}

// Bumping the generation of every free slot makes values kept from closed messages stop resolving
// without waiting for reuse.
void retire_messages() {
    for (uint32_t slot : messages.free_slots)
        messages.slots[slot].generation = (messages.slots[slot].generation + 1) & GENERATION_MASK;
}

// Unknown messages and unhandled fields read none. Face is filled only while the widget exists,
// and offset truncates toward zero (1.7 → 1). Picked is the wheel turn as a float for wheel events
// and the raw key code as an integer otherwise.
Cell* event_field(uint32_t message, uint32_t field, Cell* out) {
    Slot* slot = find_slot(message);
    *out = blank_cell(TYPE_NONE);
    if (!slot) return out;
    const InputEvent& event = slot->event;
    switch (event::Field(field)) {
    case event::Field::face:
        if (Widget* widget = find_widget(slot->widget)) *out = widget->face;
        return out;
    case event::Field::offset:
        return pair::make_at(out, int32_t(std::trunc(event.x)), int32_t(std::trunc(event.y)));
    case event::Field::key: return key_field(event, out);
    case event::Field::picked:
        if (event.type == EVENT_WHEEL) *out = float_::cell(double(event.wheel));
        else *out = integer::cell(event.key);
        return out;
    default: return out;
    }
}

// The field reader is installed before the loop is started.
void init_events() {
    sockets::event_field = event_field;
    init_loop();
}

// Leaves only slot 0 and no free slots.
void reset_events() { messages = Messages{}; }

}  // namespace vek::view::backends::terminal
