/*
 * Keeps an object's change handlers and runs them. An event record is a two-cell block holding the
 * field indices of the on-change and on-deep-change handler fields, with a negative index when a
 * field is absent; it is built when an object is initialised. set_many assigns fields one by one
 * through set_field, and each store fires on-change with the old and new value. Deep changes
 * reported from elsewhere reach the owning object's on-deep-change handler through notify_owner.
 * init_event_sockets must run so that other modules can reach these through the sockets hooks.
 */
#include "runtime/datatypes/object/events.h"

#include <array>

#include "runtime/core/fixed_words.h"
#include "runtime/core/raise.h"
#include "runtime/core/sockets.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/callable/frames.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/object/object.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/eval/evaluator.h"
#include "runtime/memory/manager.h"
#include "runtime/tables/ownership.h"

namespace vek::object {

namespace {

using fixed_words::Word;

// The record's cells, one per handler.
enum Handler : uint32_t { ON_CHANGE = 0, ON_DEEP_CHANGE = 1, HANDLERS = 2 };

constexpr Word HANDLER_WORDS[HANDLERS] = {Word::on_change, Word::on_deep_change};

// Reads the stored index back out of the record's integer cell; it is negative when the object has
// no such handler field.
int32_t handler_index(Node record, Handler handler) {
    return integer::get(read_node_buffer(record)->cells() + handler);
}

// The index of the handler's field in the context, or a negative value when the context has no
// word of that name.
int32_t find_handler(Node context, Handler handler) {
    const Cell* name = fixed_words::word(HANDLER_WORDS[handler]);
    return context::find_word(context::read_cell_of(context), word::symbol(name), true);
}

Cell* field_value(Node context, int32_t index) { return context::values_base(context::read_cell_of(context)) + index; }
const Cell* read_field_value(Node context, int32_t index) {
    return context::read_values_base(context::read_cell_of(context)) + index;
}

// A present handler field must hold a function! or routine!; anything else raises bad-field-set
// naming the field's word and the value's datatype. An absent field, with a negative index,
// passes.
void check_handler_field(Node context, int32_t index) {
    if (index < 0) return;
    uint32_t type = cell_type(read_field_value(context, index));
    if (type == TYPE_FUNCTION || type == TYPE_ROUTINE) return;
    Cell word = *context::read_word_at(context::read_cell_of(context), uint32_t(index));
    Cell datatype = datatype::cell(type);
    fire(err::script::bad_field_set, &word, &datatype);
}

// ---------------------------------------------------------------- calling a handler

// Runs the handler on the values and drops its result. A return or exit in
// it ends the handler; a break or continue, which cannot be handed back
// through the change that fired it, goes on as an exception. A handler that
// sets the field it hears of, directly or through other handlers, nests one
// call per change: the evaluator's depth checks end that with internal
// stack-overflow.
template <size_t N>
void run_handler(const Cell* function, Handler handler, const std::array<Cell, N>& values,
                 eval::CallbackClass callback) {
    // The function is copied so the call does not depend on a cell that the handler itself could
    // overwrite.
    Cell called = *function;
    const Cell* name = fixed_words::word(HANDLER_WORDS[handler]);
    // The stack top is restored after the call, so the handler's arguments and result leave
    // nothing behind on the evaluation stack.
    Cell* saved_top = stack::top;
    eval::push_callback_call(&called, name, values.data(), N);
    eval::raise_pending(eval::call_function(&called, name, callback));
    stack::unwind_function_drop();
    stack::top = saved_top;
}

// The word a handler hears: a word! bound to the object, whatever kind of
// word made the change.
Cell field_word_for(const Cell* word, Node context) {
    // A set-word, lit-word or other word kind is retyped to word!, and it is bound only when it is
    // not already bound to this object.
    Cell heard = *word;
    set_type(&heard, TYPE_WORD);
    if (word::context(&heard) != context) context::bind_word(context::read_cell_of(context), &heard);
    return heard;
}

// ---------------------------------------------------------------- set on an object

// What the field at index i takes from the value: false when it keeps its
// own (an object source without that field).
bool value_for_field(Node context, uint32_t i, const Cell* value, bool spread, Cell* out) {
    // Without spreading, every field takes the same whole value.
    if (!spread) {
        *out = *value;
        return true;
    }
    if (cell_type(value) == TYPE_OBJECT) {
        // An object source is matched by field name: a field missing from the source keeps its own
        // value.
        const Cell* found = read_field(value, word::symbol(context::read_word_at(context::read_cell_of(context), i)));
        if (!found) return false;
        *out = *found;
        return true;
    }
    // A block source is read by position from its index: a block [1 2] at its head spread over
    // three fields gives 1, 2 and then none, because positions past the tail give none.
    uint32_t position = series_index(value) + i;
    const SeriesBuffer* buffer = read_buffer(value);
    *out = position < buffer->length() ? buffer->cells()[position] : none::constant;
    return true;
}

// Handler fields are never assigned by set, so they cannot be replaced this way.
bool is_handler_field(Node record, uint32_t i) {
    return record != Node::none &&
           (handler_index(record, ON_CHANGE) == int32_t(i) || handler_index(record, ON_DEEP_CHANGE) == int32_t(i));
}

// Every value bound for a field is checked before any field changes.
void refuse_unset(Node context, Node record, const Cell* value, bool spread, uint32_t count) {
    // Refusing before the assignment loop means an unset value raises need-value with no field
    // changed and no handler fired.
    for (uint32_t i = 0; i < count; i++) {
        Cell taken{};
        if (is_handler_field(record, i) || !value_for_field(context, i, value, spread, &taken)) continue;
        if (cell_type(&taken) != TYPE_UNSET) continue;
        Cell word = *context::read_word_at(context::read_cell_of(context), i);
        fire(err::script::need_value, &word);
    }
}

void set_field(const Cell* object, uint32_t i, const Cell* value) {
    Node context = context_node(object);
    Cell word = *context::read_word_at(context::read_cell_of(context), i);
    Cell* slot = field_value(context, int32_t(i));
    // The old value is kept so that both the ownership table and the on-change handler see what
    // the field held before.
    Cell old_value = *slot;
    context::store_value(slot, *value);
    ownership::field_set(object, &word, &old_value, slot);
    fire_on_change(object, &word, &old_value, value);
}

// ---------------------------------------------------------------- sockets

bool notify_owner(const Cell* owner, const Cell* field_word, const Cell* value, const Cell* action,
                  const Cell* new_value, int32_t index, int32_t part) {
    // Answers false, so the caller can act otherwise, when the owner is no object or has no event
    // record; otherwise the owner's deep handler runs.
    if (!is_any_object(cell_type(owner)) || event_record(owner) == Node::none) return false;
    fire_on_deep_change(owner, field_word, value, action, new_value, index, part);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- the record

Node make_event_record(Node context) {
    int32_t change_index = find_handler(context, ON_CHANGE);
    int32_t deep_index = find_handler(context, ON_DEEP_CHANGE);
    // An object with neither handler field gets no record at all, so the firing paths return at
    // once.
    if (change_index < 0 && deep_index < 0) return Node::none;
    check_handler_field(context, change_index);
    check_handler_field(context, deep_index);
    return build_event_record(change_index, deep_index);
}

Node build_event_record(int32_t change_index, int32_t deep_index) {
    Node record = memory::alloc_cells(HANDLERS);
    SeriesBuffer* buffer = node_buffer(record);
    integer::make_at(buffer->cells() + ON_CHANGE, change_index);
    integer::make_at(buffer->cells() + ON_DEEP_CHANGE, deep_index);
    // The tail covers both cells, so the block's length counts the two indices.
    buffer->set_tail(buffer->offset + HANDLERS * uint32_t(sizeof(Cell)));
    return record;
}

bool has_deep_handler(const Cell* object) {
    Node record = event_record(object);
    return record != Node::none && handler_index(record, ON_DEEP_CHANGE) >= 0;
}

void init_events(Cell* object) {
    Node context = context_node(object);
    set_event_record(object, make_event_record(context));
    *context::owner_of(context) = *object;
    if (!has_deep_handler(object)) return;
    Cell owner = *object;
    // An object with a deep handler becomes its own owner, so deep changes inside it are reported
    // to it under the on-deep-change word.
    ownership::set_owner(&owner, &owner, fixed_words::word(Word::on_deep_change));
}

// ---------------------------------------------------------------- firing

void fire_on_change(const Cell* object, const Cell* word, const Cell* old_value, const Cell* new_value) {
    Node record = event_record(object);
    if (record == Node::none) return;
    int32_t index = handler_index(record, ON_CHANGE);
    if (index < 0) return;
    Node context = context_node(object);
    Cell handler = *read_field_value(context, index);
    // A routine! passes the check made when the record is built, yet here any non-function handler
    // raises invalid-obj-evt.
    if (cell_type(&handler) != TYPE_FUNCTION) fire(err::script::invalid_obj_evt, &handler);
    std::array<Cell, 3> values{field_word_for(word, context), *old_value, *new_value};
    run_handler(&handler, ON_CHANGE, values, eval::CALL_CHANGE);
}

void fire_on_deep_change(const Cell* owner, const Cell* word, const Cell* target, const Cell* action,
                         const Cell* new_value, int32_t index, int32_t part) {
    Node record = event_record(owner);
    // Unlike on-change, a missing record raises here, because a deep notice is only sent to an
    // object that owns something.
    if (record == Node::none) fire(err::script::invalid_obj_evt, owner);
    int32_t handler_at = handler_index(record, ON_DEEP_CHANGE);
    if (handler_at < 0) return;
    Cell handler = *read_field_value(context_node(owner), handler_at);
    // A non-function deep handler is skipped silently rather than raising.
    if (cell_type(&handler) != TYPE_FUNCTION) return;
    // The handler gets the owner, the field word, the changed target, the action, the new value
    // (none when none was given), the index and the part.
    std::array<Cell, 7> values{*owner, *word, *target, *action,
                               new_value ? *new_value : none::constant,
                               integer::cell(index), integer::cell(part)};
    run_handler(&handler, ON_DEEP_CHANGE, values, eval::CALL_DEEP_CHANGE);
}

// ---------------------------------------------------------------- set

void set_many(const Cell* object, const Cell* value, SetFlags flags) {
    Cell target = *object;
    Cell source = *value;
    Node context = context_node(&target);
    Node record = event_record(&target);
    uint32_t source_type = cell_type(&source);
    // /only, or a source that is neither a block nor an object, gives every field the whole value.
    bool spread = !flags.only && (source_type == TYPE_BLOCK || source_type == TYPE_OBJECT);
    uint32_t count = field_count(&target);
    // With /any an unset value is stored like any other value.
    if (!flags.any) refuse_unset(context, record, &source, spread, count);
    for (uint32_t i = 0; i < count; i++) {
        Cell taken{};
        if (is_handler_field(record, i) || !value_for_field(context, i, &source, spread, &taken)) continue;
        // With /some a none taken for a field leaves that field unchanged.
        if (flags.some && cell_type(&taken) == TYPE_NONE) continue;
        set_field(&target, i, &taken);
    }
}

void init_event_sockets() {
    // Installs these functions in the socket hooks, so callers that go through the sockets table
    // can fire change events.
    sockets::on_change = fire_on_change;
    sockets::notify_owner = notify_owner;
}

}  // namespace vek::object
