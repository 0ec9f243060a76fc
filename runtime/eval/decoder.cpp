// The decoder of blocks (decoded.h): a block's head as steps, each the
// walker's work on an expression known ahead (a call by its plan, a
// conditional with its blocks, a paren with the operators after it), found
// with the walker's own plain-code helpers. The executor runs them.
#include <algorithm>
#include <iterator>

#include "runtime/eval/decoded.h"
#include "runtime/eval/walker.h"

namespace vek::eval::decoded {

using namespace walker;

namespace {

// Past the plain code at pos (a plain value, maybe with operators computed
// inline), or nullptr: computed into a scratch cell, as such code stores
// nothing but a set-word, which it may not start with here.
const Cell* plain_operand_end(const Cell* pos, const Cell* tail) {
    if (pos >= tail || cell_type(pos) == TYPE_SET_WORD) return nullptr;
    Cell scratch{};
    return plain_expression(pos, tail, &scratch);
}

// The operand at pos when it is a quick one (decoded.h), ending at end,
// before tail.
Operand quick_operand_at(const Cell* pos, const Cell* end, const Cell* tail) {
    Operand quick{};
    if (end - pos != 3 || cell_type(pos) != TYPE_WORD || cell_type(pos + 1) != TYPE_WORD ||
        cell_type(pos + 2) != TYPE_INTEGER)
        return quick;
    Node context = word::context(pos);
    if (context == context::global || context == Node::none || int32_t(word::index(pos)) < 0) return quick;
    if (word::context(pos + 1) != context::global || int32_t(word::index(pos + 1)) < 0) return quick;
    const Cell* op_value = infix_operator(pos + 1);
    if (!op_value || inline_op_of(op_value) == INLINE_NONE) return quick;
    bool word_after = end < tail && cell_type(end) == TYPE_WORD;
    return {true, word_after, false, uint8_t(inline_op_of(op_value)), context, word::index(pos), word::index(pos + 1),
            integer::get(pos + 2)};
}

// The types a quick operand's value can have: a sum, difference or product
// of integers is an integer!, or a float! once it overflows; a comparison is
// a logic!.
uint64_t quick_value_types(const Operand& quick) {
    if (quick.op <= INLINE_MULTIPLY) return type_bit(TYPE_INTEGER) | type_bit(TYPE_FLOAT);
    return type_bit(TYPE_LOGIC);
}

// quick_operand_at for the argument, which it then may pass unchecked.
Operand quick_argument_at(const PlanArgument& argument, const Cell* pos, const Cell* end, const Cell* tail) {
    Operand quick = quick_operand_at(pos, end, tail);
    quick.typed = quick.quick && (quick_value_types(quick) & ~argument.types) == 0;
    return quick;
}

// The call of the function held by the word at pos (bound), each of its
// arguments normal and plain code, as a step: the call eval_word_call makes
// by the function's plan. Past it, or nullptr when the walker takes it.
const Cell* decode_call(Step& step, const Cell* bound, const Cell* cells, const Cell* pos, const Cell* tail) {
    const CallPlan* plan = ready_plan(bound);
    if (!plan || plan->arity > MAX_PARTS) return nullptr;
    const PlanArgument* arguments = plan_arguments(plan);
    const Cell* next = pos + 1;
    step.unchecked = 0;
    for (uint32_t i = 0; i < plan->arity; i++) {
        const Cell* operand = next;
        if (arguments[i].mode != ARG_NORMAL || !(next = plain_operand_end(next, tail))) return nullptr;
        step.ends[i] = uint16_t(next - cells);
        step.operands[i] = quick_argument_at(arguments[i], operand, next, tail);
        if (!step.operands[i].typed) step.unchecked |= uint8_t(1u << i);
    }
    step.kind = StepKind::call;
    step.parts = uint8_t(plan->arity);
    step.callee = *bound;
    step.plan = plan;
    step.children[0] = nullptr;
    return next;
}

// The boot conditional held by the word at pos (bound), its condition plain
// code and its blocks written in the code, as a step: the call that
// eval_native_word makes itself. Past it, or nullptr when the walker takes it.
const Cell* decode_conditional(Step& step, const Cell* bound, const Cell* cells, const Cell* pos, const Cell* tail) {
    uint8_t control = control_of(bound);
    if (control >= CONDITIONALS) return nullptr;
    const CallPlan* plan = known_plan(control_natives.plans[control], bound);
    if (!plan || plan->arity < 2 || plan->arity - 1 > MAX_PARTS) return nullptr;
    ArgumentModes& modes = control_natives.modes[control];
    if (modes == MODES_UNREAD) modes = modes_of(control, plan);
    const Cell* next = modes == MODES_CONDITIONAL ? plain_operand_end(pos + 1, tail) : nullptr;
    uint32_t blocks = plan->arity - 1;
    if (!next || blocks > MAX_BRANCHES || uint32_t(tail - next) < blocks) return nullptr;
    for (uint32_t i = 0; i < blocks; i++)
        if (cell_type(next + i) != TYPE_BLOCK) return nullptr;
    step.kind = StepKind::conditional;
    step.parts = uint8_t(blocks);
    step.control = control;
    step.callee = *bound;
    step.plan = plan;
    step.ends[0] = uint16_t(next - cells);
    step.operands[0] = quick_argument_at(*plan_arguments(plan), pos + 1, next, tail);
    std::fill(std::begin(step.children), std::end(step.children), nullptr);
    return next + blocks;
}

// A paren and the operators after it that compute a number from a paren or
// from one cell of plain code.
const Cell* decode_paren(Step& step, const Cell* cells, const Cell* pos, const Cell* tail) {
    step.kind = StepKind::paren;
    step.children[0] = nullptr;
    const Cell* next = pos + 1;
    uint32_t count = 0;
    while (count < MAX_PARTS && next + 1 < tail && cell_type(next) == TYPE_WORD) {
        const Cell* op_value = infix_operator(next);
        if (!op_value || inline_op_of(op_value) == INLINE_NONE) break;
        const Cell* right = next + 1;
        bool paren = cell_type(right) == TYPE_PAREN;
        if (!paren && cell_type(right) != TYPE_WORD && !is_inline_number(right)) break;
        step.operators[count++] = {uint16_t(next - cells), uint8_t(inline_op_of(op_value)), paren, nullptr,
                                   paren ? operator_plan(op_value) : nullptr};
        next += 2;
    }
    step.parts = uint8_t(count);
    return next;
}

// Whether a store tells when the word no longer holds the function it
// held (context::store_value): a global word's does; a function's own word
// takes a new value at every call.
bool store_tells(const Cell* word) {
    return word::context(word) == context::global && int32_t(word::index(word)) >= 0;
}

// Whether a store tells of a change to every word the step relies on to
// hold a function (decoded.h): its callee's or conditional's, or its
// operators'. A quick operand's operator word is a global one.
bool words_told(const Step& step, const Cell* cells) {
    if (step.kind == StepKind::rest) return false;
    if (step.kind != StepKind::paren) return store_tells(cells + step.start);
    for (uint32_t i = 0; i < step.parts; i++)
        if (!store_tells(cells + step.operators[i].at)) return false;
    return true;
}

// The expression at pos as a step, past which it returns; nullptr when the
// walker takes it.
const Cell* decode_step(Step& step, const Cell* cells, const Cell* pos, const Cell* tail) {
    step.start = uint16_t(pos - cells);
    const Cell* end = nullptr;
    if (cell_type(pos) == TYPE_PAREN) {
        end = decode_paren(step, cells, pos, tail);
    } else if (const Cell* bound = cell_type(pos) == TYPE_WORD ? value_at_hand(pos) : nullptr) {
        if (cell_type(bound) == TYPE_FUNCTION) end = decode_call(step, bound, cells, pos, tail);
        if (cell_type(bound) == TYPE_NATIVE) end = decode_conditional(step, bound, cells, pos, tail);
    }
    if (end) step.end = uint16_t(end - cells);
    return end;
}

}  // namespace

// The block's form, made now from its head: its steps up to the first
// expression the walker takes, which a rest step stands for. nullptr for a
// block not run from its head, an empty one, or when the forms of this
// cycle fill their room.
[[gnu::noinline]] Form* decode_block(const Cell* block) {
    Node node = series_node(block);
    uint32_t buffer_offset = eval::buffer_offset(node);
    const SeriesBuffer* buffer = buffer_at(buffer_offset);
    uint32_t length = buffer->length();
    if (series_index(block) != 0 || length == 0 || length > UINT16_MAX) return nullptr;
    Form* form = decoded::start(MAX_STEPS);
    if (!form) return nullptr;
    const Cell* cells = buffer->cells();
    const Cell* tail = cells + length;
    uint32_t count = 0;
    for (const Cell* pos = cells; pos < tail && count < MAX_STEPS;) {
        Step& step = form->steps[count++];
        pos = decode_step(step, cells, pos, tail);
        if (!pos) {
            step.kind = StepKind::rest;
            step.end = uint16_t(length);
            break;
        }
    }
    bool library = (buffer->flags & BUF_LIBRARY) != 0;
    for (uint32_t i = 0; i < count; i++) {
        Step& step = form->steps[i];
        bool last = i + 1 == count;
        bool more = step.end < length;
        step.after = uint8_t((last ? AFTER_LAST : 0) | (last && more ? AFTER_MORE : 0) |
                             (more && cell_type(cells + step.end) == TYPE_WORD ? AFTER_WORD : 0));
        step.words_told = words_told(step, cells);
        step.mark = call_mark(step.kind == StepKind::call ? TYPE_FUNCTION : TYPE_NATIVE, library);
        step.verified = VERIFIED_NEVER;
    }
    form->node = node;
    form->buffer = buffer_offset;
    form->buffer_writes = buffer->writes;
    form->cells = cells;
    form->cells_end = tail;
    form->length = uint16_t(length);
    form->count = uint16_t(count);
    form->library = library;
    node_buffer(node)->flags |= BUF_DECODED;
    form->checked = code_stamp;
    decoded::keep(form);
    return form;
}

// The form of a function's body: the one a call step keeps when it still
// fits, else found or made. nullptr when the walker takes the whole body,
// which the plan notes: its later calls no longer look.
[[gnu::noinline]] Form* find_body_form(const Cell* body, const CallPlan* plan, Form** kept) {
    Form* form = decoded::find(body);
    if (!form) {
        form = decode_block(body);
        if (!form) return nullptr;
        decoded::note(form);
    }
    if (form->steps[0].kind == StepKind::rest) {
        note_body_walked(plan);
        return nullptr;
    }
    if (kept) *kept = form;
    return form;
}

}  // namespace vek::eval::decoded
