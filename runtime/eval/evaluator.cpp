// The evaluator. Its reference semantics are eval_value and the traced
// expression step (eval_traced_expression), which take every expression the
// general way, firing each trace event: what they do is what an expression
// means. Every shortcut here, in walker.h and in the executor (plain values
// and stores, planned calls, the untraced runs, decoded steps) must agree with
// them in result, error and stack, and takes the general path whenever it
// cannot tell that it would; the traced-path unit tests hold the two to the
// same outcome.
#include "runtime/eval/evaluator.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "platform/runtime_thread.h"
#include "runtime/actions/dispatch.h"
#include "runtime/core/fixed_words.h"
#include "runtime/core/raise.h"
#include "runtime/core/registry.h"
#include "runtime/core/system.h"
#include "runtime/datatypes/callable/action.h"
#include "runtime/datatypes/callable/callable.h"
#include "runtime/datatypes/callable/frames.h"
#include "runtime/datatypes/callable/function.h"
#include "runtime/datatypes/callable/native.h"
#include "runtime/datatypes/callable/op.h"
#include "runtime/datatypes/callable/routine.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/number/float.h"
#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/object/error.h"
#include "runtime/datatypes/object/object.h"
#include "runtime/datatypes/typeset.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/eval/fetch_args.h"
#include "runtime/core/stack.h"
#include "runtime/eval/trace.h"
#include "runtime/eval/walker.h"
#include "runtime/gc/collector.h"
#include "runtime/memory/image_state.h"
#include "runtime/memory/manager.h"
#include "runtime/natives/boot_table.h"
#include "runtime/natives/control.h"
#include "runtime/natives/helpers.h"
#include "runtime/natives/natives.h"

namespace vek::eval {

using namespace walker;
using trace::event;

// The file's types and state; its functions are static.
namespace {

// ---------------------------------------------------------------- the boot operators on numbers
// The boot values of the operators that the infix step computes itself
// (walker.h), and the tags that mark an operator sharing one's internal
// block.

// The actions among them; the comparisons are natives, whose intrinsic
// column lists them in InlineOp's order.
struct InlineAction {
    uint32_t slot;
    InlineOp op;
};
constexpr InlineAction INLINE_ACTIONS[] = {
    {registry::SLOT_ADD, INLINE_ADD}, {registry::SLOT_SUBTRACT, INLINE_SUBTRACT}, {registry::SLOT_MULTIPLY, INLINE_MULTIPLY},
};

struct InlineOps {
    Cell boot[INLINE_OPS]{};     // the operators as boot bound them
    uint8_t by_action[64];       // an action's slot -> its InlineOp, or INLINE_NONE
    uint8_t by_native[128];      // a native's position -> its InlineOp, or INLINE_NONE
    KnownPlan plans[INLINE_OPS];
};
InlineOps inline_ops;
bool inline_ops_known = false;  // the tables above are filled in

// ---------------------------------------------------------------- the top level

constexpr uint32_t SCRUB_INTERVAL = 16;

// Ends the top level when the evaluation of its block ends, whichever way:
// a later evaluation of that block, or of another one that took its node,
// is no top level.
class TopLevelRun {
public:
    explicit TopLevelRun(Node code) : top_(code == top_level.code) {}
    ~TopLevelRun() {
        if (top_) top_level.code = Node::none;
    }
    TopLevelRun(const TopLevelRun&) = delete;
    TopLevelRun& operator=(const TopLevelRun&) = delete;

private:
    bool top_;
};

}  // namespace

// Whether to scrub before the script's next expression. A scrub costs about
// a microsecond, more than a simple expression: it follows every expression
// that ran a collection, which did work enough to hide it and may have left
// words of what it built or walked, and otherwise comes once every
// SCRUB_INTERVAL expressions.
static bool scrub_due() {
    bool collected = top_level.collections != memory::collection_cycle;
    top_level.collections = memory::collection_cycle;
    return collected || top_level.expressions++ % SCRUB_INTERVAL == 0;
}

static const Cell* anon_word() { return fixed_words::word(fixed_words::Word::anon_tag); }
static const Cell* body_word() { return fixed_words::word(fixed_words::Word::body_tag); }
static const Cell* set_path_word() { return fixed_words::word(fixed_words::Word::set_path); }

static uint32_t native_mark(const Cursor& at) { return at.library ? stack::MARK_NATIVE : stack::MARK_NATIVE_INTERP; }

static Pending run_block(const Cell* block, BlockFlags flags);
static Pending eval_infix(Cursor& at, Cell* start);
static Pending eval_word_expression(Cursor& at, ExprFlags flags);

// inline_plain_value out of line, for the expression step, whose registers
// its fast paths need.
const Cell* walker::plain_value(const Cell* cell) { return inline_plain_value(cell); }

// ---------------------------------------------------------------- operators on numbers
// How the infix step recognises the boot operators on numbers that it
// computes itself, by the boot values and tables at the top of the file.

static void mark_inline_ops() { gc::mark_cells(inline_ops.boot, inline_ops.boot + INLINE_OPS); }

// The InlineOp of the boot operator whose internal block the native or
// action shares, or INLINE_NONE.
static InlineOp boot_inline_op(const Cell* callable) {
    uint32_t type = cell_type(callable);
    if (!inline_ops_known || (type != TYPE_ACTION && type != TYPE_NATIVE)) return INLINE_NONE;
    uint32_t code = native::position(callable);
    uint8_t found = INLINE_NONE;
    if (type == TYPE_ACTION && code < 64) found = inline_ops.by_action[code];
    if (type == TYPE_NATIVE && code < 128) found = inline_ops.by_native[code];
    if (found == INLINE_NONE) return INLINE_NONE;
    const Cell* boot = &inline_ops.boot[found];
    return callable::internal_node(boot) == callable::internal_node(callable) ? InlineOp(found) : INLINE_NONE;
}

// A float! on either side of a comparison: the comparison native's result.
[[gnu::noinline]] void walker::compare_floats(InlineOp op, Cell* left, const Cell* right) {
    copy_cell(logic::constant(actions::compare(left, right, INLINE_OP_CODES[op])), left);
}

// inline_op_at on the cursor, which then stands past the right operand.
[[gnu::always_inline]] static inline bool eval_inline_op(const Cell* op_value, Cursor& at, Cell* start) {
    const Cell* past = inline_op_at(op_value, at.pos, at.tail, start);
    if (!past) return false;
    at.pos = past;
    return true;
}

// ---------------------------------------------------------------- the call sequence
// Every call below takes the steps of run_call (walker.h) from the cursor's
// site (CursorSite): the value called pushed, its frame opened, its
// arguments fetched and the callable run, the frame closed and the return
// reported.

// ---------------------------------------------------------------- control natives
// The boot conditionals, loops and return, which the evaluator calls itself when a
// plain word holds one and no tracer listens: it opens the native's frame as
// a call does, takes a literal block argument straight from the code and runs
// the native's entry, whose checks a planned call has already made, so that it
// is the kernel the native runs too. A native is recognised by the tag that
// boot puts on its cell (native::control_tag), which its copies keep.
// Their tables are in walker.h, as the decoder reads them too.

// How the control native's arguments are passed (ArgumentModes).
ArgumentModes walker::modes_of(uint8_t control, const CallPlan* plan) {
    const PlanArgument* arguments = plan_arguments(plan);
    for (uint32_t i = 1; i < plan->arity; i++)
        if (arguments[i].mode != ARG_NORMAL) return MODES_OTHER;
    if (plan->arity == 0) return MODES_NORMAL;
    if (arguments[0].mode != ARG_NORMAL) return MODES_FIRST_QUOTED;
    if (control >= CONDITIONALS) return MODES_NORMAL;
    for (uint32_t i = 1; i < plan->arity; i++)
        if (!takes_type(arguments[i], TYPE_BLOCK)) return MODES_NORMAL;
    return MODES_CONDITIONAL;
}

// Whether the arguments' passing modes let the evaluator fetch them itself:
// only the first may be quoted (the loop word of repeat and foreach), and the
// code must hold a word or a block there (at first, before tail), which is
// passed as it is. A paren or get-word there takes the general path, which
// evaluates it.
static bool plain_quoted_argument(uint8_t control, const CallPlan* plan, const Cell* first, const Cell* tail) {
    ArgumentModes& modes = control_natives.modes[control];
    if (modes == MODES_UNREAD) modes = modes_of(control, plan);
    if (modes == MODES_NORMAL || modes == MODES_CONDITIONAL) return true;
    return modes == MODES_FIRST_QUOTED && first < tail &&
           (cell_type(first) == TYPE_WORD || cell_type(first) == TYPE_BLOCK);
}

// The plan of the control native held by a word, when the evaluator may call
// it itself with the arguments from first on, and its control index in
// *control; else nullptr. No tracer listens: the caller has found none.
static const CallPlan* control_plan(const Cell* bound, const Cell* first, const Cell* tail, uint8_t* control) {
    *control = control_of(bound);
    if (*control == CONTROL_NONE) return nullptr;
    const CallPlan* plan = known_plan(control_natives.plans[*control], bound);
    return plan && plain_quoted_argument(*control, plan, first, tail) ? plan : nullptr;
}

// push_plain_argument, inline where a prefix call fetches its arguments.
[[gnu::always_inline]] static inline bool push_plain(Cursor& at, bool infix) {
    const Cell* first = inline_plain_value(at.pos);
    if (!first) return false;
    Cell value = *first;
    const Cell* next = infix ? at.pos + 1 : inline_ops_from(at.pos + 1, at.tail, &value);
    if (!next) return false;
    stack::push(&value);
    at.pos = next;
    return true;
}

// A quoted argument that fetch_quoted would push as it stands, pushed: any
// value for a get argument, and for a literal one all but a paren, get-word
// or get-path, whose value it takes.
[[gnu::always_inline]] static inline bool push_plain_quoted(Cursor& at, uint32_t mode) {
    uint32_t type = cell_type(at.pos);
    if (mode == ARG_LITERAL && (type == TYPE_PAREN || type == TYPE_GET_WORD || type == TYPE_GET_PATH)) return false;
    stack::push(at.pos++);
    return true;
}

// A prefix call's arguments by the plan, from the given one on: those
// written as plain values are pushed and checked here, inline in the call
// step, as no code runs for them; from the first other one on,
// fetch_planned_args_from takes over. No tracer listens at the start.
[[gnu::always_inline]] static inline Pending fetch_call_args(const Cell* called, const CallPlan* plan,
                                                             const PlanArgument* argument, Cursor& at,
                                                             const Cell* name) {
    for (const PlanArgument* end = plan_arguments(plan) + plan->arity; argument != end; argument++) {
        bool pushed = at.more() && (argument->mode == ARG_NORMAL ? push_plain(at, false)
                                                                  : push_plain_quoted(at, argument->mode));
        if (!pushed) return fetch_planned_args_from(called, plan, argument, at, false, name);
        check_planned_type(called, name, *argument, stack::top - 1);
    }
    return Pending::none;
}

// The count blocks written in the code at the cursor for arguments that take
// a block, pushed as a fetch pushes them, when no operator follows the last
// one; else false, with nothing pushed. The blocks before the last are
// followed by a block, no operator. The cells are copied above the top in
// one pass and taken only when all are blocks; a stack too full for them is
// left to the fetch, which overflows as it always has.
static bool push_literal_blocks(Cursor& at, uint32_t count) {
    const Cell* pos = at.pos;
    const Cell* next = pos + count;
    if (uint32_t(at.tail - pos) < count || stack::arguments_end - stack::top <= ptrdiff_t(count)) return false;
    if (next < at.tail && cell_type(next) == TYPE_WORD && infix_operator(next)) return false;
    Cell* slot = stack::top;
    for (const Cell* block = pos; block != next; block++, slot++) {
        if (cell_type(block) != TYPE_BLOCK) return false;
        *slot = *block;
    }
    stack::top = slot;
    at.pos = next;
    return true;
}

// The branch run as the native's entry runs it: a code raised as an
// exception inside it comes back pending, as run_native hands it on.
static Pending run_branch(const Cell* block) {
    return codes_pending([&]() __attribute__((always_inline)) { return run_branch_block(block); });
}

// if, unless or either, its condition fetched and its blocks pushed, while
// untraced: the native's kernel runs here, without its entry.
static Pending run_conditional(uint8_t conditional) {
    const Cell* branch = natives::chosen_branch(Intrinsic(conditional + 1));
    if (!branch) return natives::no_branch_chosen();
    return run_branch(branch);
}

// The control native's arguments from the given one on fetched as a plain
// call fetches them, and the native run, in its frame. A condition
// evaluated before them may have switched tracing on.
static Pending fetch_and_run_control(const Cell* called, const CallPlan* plan, const PlanArgument* argument, Cursor& at,
                                     const Cell* name) {
    if (trace::tracing)
        VEK_PASS(fetch_planned_args_from(called, plan, argument, at, false, name));
    else
        VEK_PASS(fetch_call_args(called, plan, argument, at, name));
    event(trace::EV_CALL, at.code, at.pos, called, name);
    return run_native(called);
}

// A conditional whose condition, a normal argument, leaves tracing off and
// whose blocks are written in the code runs its kernel itself; anything else
// goes on as every control native does, from the argument it stopped at.
static Pending run_control(const Cell* called, const CallPlan* plan, uint8_t control, Cursor& at, const Cell* name) {
    const PlanArgument* condition = plan_arguments(plan);
    if (control_natives.modes[control] != MODES_CONDITIONAL || !at.more())
        return fetch_and_run_control(called, plan, condition, at, name);
    VEK_PASS(eval_word_expression(at, {.sub = true}));
    check_planned_type(called, name, *condition, stack::top - 1);
    if (trace::tracing || !push_literal_blocks(at, plan->arity - 1))
        return fetch_and_run_control(called, plan, condition + 1, at, name);
    return run_conditional(control);
}

// return whose value is code that calls nothing (a plain value, maybe with
// operators computed inline) takes it to its target with no frame of its
// own: nothing runs while the frame would be open. Pending::none when it
// cannot, with nothing done: no target to land on (the native raises), or
// a frame stack too full for the frame (the call overflows).
[[gnu::always_inline]] static inline Pending return_plainly(Cursor& at) {
    if (!frame_room() || at.pos + 1 >= at.tail || cell_type(at.pos + 1) == TYPE_SET_WORD)
        return Pending::none;
    Cell value{};
    if (!plain_expression(at.pos + 1, at.tail, &value)) return Pending::none;
    stack::CallFrame* target = stack::frameless_return_target();
    return target ? stack::return_to(target, &value) : Pending::none;
}

// The native held by the word at the cursor, whose value is bound. A
// control native the evaluator may call itself is called as eval_code calls
// a native plainly: the native is pushed, its frame opened, and the result
// replaces it. Any other goes to eval_word_call. No tracer listens.
[[gnu::noinline]] Pending walker::eval_native_word(const Cell* bound, Cursor& at) {
    uint8_t control;
    const CallPlan* plan = control_plan(bound, at.pos + 1, at.tail, &control);
    if (!plan) return eval_word_call(bound, at);
    check_stack();
    if (control == CONTROL_RETURN) VEK_PASS(return_plainly(at));
    Cell called = *bound;
    Cell name = *at.pos++;
    return run_call(&called, CursorSite{at}, {.sub = true}, &name, &name,
                    [&]() __attribute__((always_inline)) { return run_control(&called, plan, control, at, &name); });
}

static Cell* push_value(const Cell* code, const Cell* pos, const Cell* value) {
    Cell* pushed = stack::push(value);
    event(trace::EV_PUSH, code, pos, pushed);
    return pushed;
}

// plain_store at the cursor, the value pushed; false with nothing pushed
// when the store is not plain. Inline in the expression step.
[[gnu::always_inline]] static inline bool eval_plain_set_word(Cursor& at) {
    Cell* value = stack::push_cell();
    const Cell* next = plain_store(at.pos, at.tail, value);
    if (!next) {
        stack::top = value;
        return false;
    }
    at.pos = next;
    return true;
}

// eval_expression with sub, where the flag is not known: eval_word_expression
// when no tracer listens.
[[gnu::always_inline]] static inline Pending eval_part(Cursor& at, ExprFlags flags) {
    return trace::tracing ? eval_traced_expression(at, flags) : eval_word_expression(at, flags);
}

// word::set_from_frame for the set-word, whose value has been computed
// into its frame: a plain store is written straight into its slot, looked
// up again, as the value's code may have moved it.
static void store_from_frame(const Cell* set_word) {
    const Cell* value = stack::arguments + 1;
    Cell* slot = cell_type(value) == TYPE_UNSET ? nullptr : plain_store_slot(set_word);
    if (!slot) return word::set_from_frame();
    context::store_value(slot, *value);
    stack::set_last(value);
}

// The cells read from the code are copied before anything is evaluated:
// the code may move or shrink the block meanwhile. Kept out of line, so that
// a plain store saves no registers for it.
[[gnu::noinline]] static Pending eval_general_set_word(Cursor& at) {
    Cell set_word = *at.pos;
    if (at.pos + 1 >= at.tail) fire(err::script::need_value, &set_word);
    event(trace::EV_PUSH, at.code, at.pos, &set_word);
    stack::push_frame(&set_word, native_mark(at));
    stack::push(&set_word);
    at.pos++;
    VEK_PASS(eval_part(at, {.sub = true}));
    event(trace::EV_SET, at.code, at.pos, stack::arguments + 1, &set_word);
    VEK_PASS(codes_pending([&]() __attribute__((always_inline)) {
        store_from_frame(&set_word);
        return Pending::none;
    }));
    at.sync();
    stack::unwind();
    return Pending::none;
}

static Pending eval_set_path(Cursor& at) {
    Cell path = *at.pos;
    if (at.pos + 1 >= at.tail) fire(err::script::need_value, &path);
    event(trace::EV_PUSH, at.code, at.pos, &path);
    stack::push_frame(set_path_word(), native_mark(at));
    at.pos++;
    VEK_PASS(eval_expression(at, {.sub = true}));
    event(trace::EV_SET, at.code, at.pos, stack::arguments, &path);
    Cursor none_after = at.narrowed(0);  // a set-path calls nothing, so takes no argument
    VEK_PASS(codes_pending(
        [&]() __attribute__((always_inline)) { return eval_path(&path, none_after, {.set = true}); }));
    at.sync();
    stack::unwind();
    return Pending::none;
}

static bool is_system_issue(const Cell* issue) {
    uint32_t symbol = symbol::resolve(word::symbol(issue));
    return symbol == symbol::resolve(fixed_words::symbol(fixed_words::Sym::system)) ||
           symbol == symbol::resolve(fixed_words::symbol(fixed_words::Sym::system_global));
}

// The word at the cursor, whose value is bound: pushed, or called.
Pending walker::eval_word(Cursor& at, const Cell* bound) {
    const Cell* word = at.pos;
    switch (cell_type(bound)) {
        case TYPE_UNSET:
            fire(err::script::no_value, word);
        case TYPE_OP:
            fire(err::script::no_op_arg, word);
        case TYPE_NATIVE: case TYPE_ACTION: case TYPE_FUNCTION: case TYPE_ROUTINE:
            if (trace::tracing) return eval_word_call<WordCall::traced>(bound, at);
            return cell_type(bound) == TYPE_NATIVE ? eval_native_word(bound, at) : eval_word_call(bound, at);
        default:
            push_value(at.code, at.pos++, bound);
            return Pending::none;
    }
}

// The paren at the cursor, its value pushed.
[[gnu::always_inline]] static inline Pending eval_paren(Cursor& at) {
    const Cell* paren = at.pos++;
    VEK_PASS(run_block(paren, {}));
    at.sync();
    return Pending::none;
}

// The value of one expression, pushed at the stack top; the infix look-ahead
// is left to the caller.
static Pending eval_value(Cursor& at, bool passive) {
    const Cell* value = at.pos;
    switch (cell_type(value)) {
        case TYPE_PAREN:
            return eval_paren(at);
        case TYPE_SET_WORD:  // the untraced expression step takes plain stores itself
            return eval_general_set_word(at);
        case TYPE_SET_PATH:
            return eval_set_path(at);
        case TYPE_GET_WORD:
            push_value(at.code, at.pos++, context::read_get(value));
            return Pending::none;
        case TYPE_LIT_WORD: {
            Cell word = *value;
            word.header = TYPE_WORD;
            push_value(at.code, at.pos++, &word);
            return Pending::none;
        }
        case TYPE_WORD:
            return eval_word(at, context::read_get(value));
        case TYPE_PATH: case TYPE_GET_PATH:
            at.pos++;
            return eval_path(value, at, {.get = cell_type(value) == TYPE_GET_PATH, .sub = true});
        case TYPE_LIT_PATH: {
            Cell path = *value;
            set_type(&path, TYPE_PATH);
            push_value(at.code, at.pos++, &path);
            return Pending::none;
        }
        case TYPE_OP:
            fire(err::internal::not_done);
        case TYPE_NATIVE: case TYPE_ACTION: case TYPE_FUNCTION: case TYPE_ROUTINE: {
            if (passive) {
                push_value(at.code, at.pos++, value);
                return Pending::none;
            }
            Cell called = *value;
            at.pos++;
            return eval_code(&called, at, {.sub = true}, nullptr, nullptr, APPLY_NONE);
        }
        case TYPE_ISSUE:
            if (at.pos + 1 < at.tail && cell_type(at.pos + 1) == TYPE_BLOCK && is_system_issue(value))
                fire(err::internal::vek_system);
            push_value(at.code, at.pos++, value);
            return Pending::none;
        default:
            push_value(at.code, at.pos++, value);
            return Pending::none;
    }
}

// ---------------------------------------------------------------- operators on evaluated operands
// An operator computed inline whose right operand takes evaluating (a paren,
// a call, a path) is called as the general path calls it, frame and checks
// included, but two numbers are then computed inline rather than by the
// native or action. That takes a planned call of two normal arguments, the
// left one already of a type the operator takes.

// The plan of a boot operator on numbers when it may be called so: two
// normal arguments.
const CallPlan* walker::operator_plan(const Cell* op_value) {
    const CallPlan* plan = known_plan(inline_ops.plans[inline_op_of(op_value)], op_value);
    if (!plan || plan->arity != 2) return nullptr;
    const PlanArgument* arguments = plan_arguments(plan);
    return arguments[0].mode == ARG_NORMAL && arguments[1].mode == ARG_NORMAL ? plan : nullptr;
}

// The operator's plan when the infix step may call it so on the left
// operand, else nullptr.
static const CallPlan* inline_call_plan(const Cell* op_value, const Cell* left) {
    if (inline_op_of(op_value) == INLINE_NONE || !is_inline_number(left)) return nullptr;
    const CallPlan* plan = operator_plan(op_value);
    return plan && takes_type(plan_arguments(plan)[0], cell_type(left)) ? plan : nullptr;
}

// The call of the operator, its operands in its frame, as the general path
// makes it: the right operand checked, the call event, then the operation,
// inline on two numbers.
Pending walker::run_inline_call(const Cell* op_value, const Cell* name, const PlanArgument& right_argument,
                                const Cursor& at, Cell* start) {
    Cell called{};
    op::unwrap(op_value, &called);
    const Cell* right = stack::top - 1;
    check_planned_type(&called, name, right_argument, right);
    event(trace::EV_CALL, at.code, at.pos, &called, name);
    if (!is_inline_number(right)) return run_native(&called);
    compute_inline(inline_op_of(op_value), start, right);
    return Pending::none;
}

// The operator at the cursor on the left operand at start, which takes the
// result. The right operand may switch tracing on: the events after it
// still fire. Untraced, a number the operator takes is computed at once,
// with nothing to check and no event.
[[gnu::always_inline]] static inline Pending eval_inline_call(const Cell* op_value, const CallPlan* plan, Cursor& at,
                                                              Cell* start) {
    Cell op_cell = *op_value;  // the right operand may move the context's values
    PlanArgument right_argument = plan_arguments(plan)[1];
    Cell name = *at.pos++;
    stack::top = start;
    constexpr CallFlags flags{.sub = true, .infix = true};
    return run_call(&op_cell, CursorSite{at}, flags, &name, &name, [&]() __attribute__((always_inline)) {
        if (cell_type(at.pos) == TYPE_PAREN)
            VEK_PASS(eval_paren(at));
        else
            VEK_PASS(eval_part(at, {.prefix = true, .sub = true}));
        const Cell* right = stack::top - 1;
        if (!trace::tracing && is_inline_number(right) && takes_type(right_argument, cell_type(right))) {
            compute_inline(inline_op_of(&op_cell), start, right);
            return Pending::none;
        }
        return run_inline_call(&op_cell, &name, right_argument, at, start);
    });
}

// The operator at the cursor, whose value is op_value, when the infix step
// does not compute it inline: the right operand takes evaluating, or a
// tracer listens, or the operator is no boot operator on numbers.
static Pending call_operator(const Cell* op_value, Cursor& at, Cell* start) {
    bool right_follows = at.pos + 1 < at.tail;
    if (const CallPlan* plan = trace::tracing || !right_follows ? nullptr : inline_call_plan(op_value, start))
        return eval_inline_call(op_value, plan, at, start);
    event(trace::EV_FETCH, at.code, at.pos, at.pos);
    Cell called{};
    op::unwrap(op_value, &called);
    Cell name = *at.pos++;
    stack::top = start;
    return eval_code(&called, at, {.sub = true, .infix = true}, nullptr, &name, APPLY_NONE);
}

// The operators computed inline from the cursor on; the value of the first
// that is not, or nullptr when no other operator follows. Computing them
// runs no code, so the flag is tested once, before the first.
[[gnu::always_inline]] static inline const Cell* eval_inline_ops(Cursor& at, Cell* start) {
    const Cell* op_value = operator_at(at);
    while (op_value && !trace::tracing && eval_inline_op(op_value, at, start)) op_value = operator_at(at);
    return op_value;
}

// The operator at the cursor, whose value is op_value and which the infix
// step does not compute inline, and those after it. Operators apply
// strictly from left to right: each takes the value so far, at start, as
// its left operand and leaves its result there.
[[gnu::noinline]] static Pending eval_operators(const Cell* op_value, Cursor& at, Cell* start) {
    do {
        VEK_PASS(call_operator(op_value, at, start));
    } while ((op_value = eval_inline_ops(at, start)));
    return Pending::none;
}

// The operators after the value at start. Those computed inline on numbers
// are computed here, inline in the expression step, each operator word
// looked up once; the first other one goes with the rest to eval_operators.
[[gnu::always_inline]] static inline Pending eval_infix(Cursor& at, Cell* start) {
    const Cell* op_value = eval_inline_ops(at, start);
    return op_value ? eval_operators(op_value, at, start) : Pending::none;
}

// eval_infix out of line, where an operator seldom follows.
[[gnu::noinline]] Pending walker::eval_infix_apart(Cursor& at, Cell* start) { return eval_infix(at, start); }

// Kept out of line, so that the untraced path stays lean.
Pending eval_traced_expression(Cursor& at, ExprFlags flags) {
    Cell* start = stack::top;
    uint32_t expression = at.index();
    event(trace::EV_FETCH, at.code, at.pos, at.pos);
    VEK_PASS(eval_value(at, flags.passive));
    if (!flags.prefix) {
        VEK_PASS(eval_infix(at, start));
    }
    if (!flags.sub) {
        stack::set_last_only(start);
        event(trace::EV_EXPR, at.code, at.base + expression, stack::arguments);
    }
    return Pending::none;
}

// Whether a function runs traced: its attributes first, then whether a
// callback of its class is traced.
static bool tracing_for(const Cell* function, CallbackClass callback) {
    if (function->header & function::FLAG_NO_TRACE) return false;
    if (function->header & function::FLAG_TRACE) return trace::installed;
    return trace::tracing && callback_traced(callback);
}

static uint32_t body_mark(const Cursor& at) { return at.library ? stack::KIND_EVAL : stack::MARK_EVAL; }

// The rest of the block, in the <body> frame opened for it.
static Pending run_in_body_frame(Cursor& at, PositionScope& scope, BlockFlags flags) {
    bool top = series_node(at.code) == top_level.code;
    while (at.more()) {
        if (top && scrub_due()) gc::scrub_stack();
        scope.at(at);
        stack::reset();
        VEK_PASS(eval_expression(at));
    }
    event(trace::EV_EXIT, at.code, at.pos, stack::arguments);
    if (flags.chain)
        stack::unwind_last();
    else
        stack::unwind();
    return Pending::none;
}

// A block in a <body> frame of its own: the path that tracers see, and the
// script's top level, which scrubs the stack between its expressions.
[[gnu::noinline]] Pending walker::eval_framed_block(const Cell* block, BlockFlags flags) {
    TopLevelRun run(series_node(block));
    Cell code = *block;
    Cursor at = Cursor::at(&code, series_index(&code));
    stack::push_frame(body_word(), body_mark(at));
    make_unset(stack::push_cell());
    PositionScope scope(at);
    event(trace::EV_ENTER, &code, at.pos, nullptr);
    return run_in_body_frame(at, scope, flags);
}

// The rest of a block run that a tracer joined: the expression just ended
// is reported, then each one after it is taken with its events, then the
// block's exit.
[[gnu::noinline]] Pending walker::run_traced_rest(Cursor& at, PositionScope& scope, Cell* result) {
    for (;;) {
        event(trace::EV_EXPR, at.code, at.base + scope.expression(), result);
        if (!at.more()) break;
        scope.at(at);
        stack::top = result;
        VEK_PASS(eval_expression(at, {.sub = true}));
    }
    event(trace::EV_EXIT, at.code, at.pos, result);
    return Pending::none;
}

// One expression, untraced, its value pushed, as eval_untraced_expression
// takes it with sub (and prefix when asked): one that starts with a word
// whose value is at hand is taken here, operators and all, with no
// expression step of its own. Inline where an expression's value is a part
// of another's: a conditional's condition, a set-word's value, an
// operator's right operand.
[[gnu::always_inline]] static inline Pending eval_word_expression(Cursor& at, ExprFlags flags) {
    const Cell* bound = cell_type(at.pos) == TYPE_WORD ? value_at_hand(at.pos) : nullptr;
    if (!bound) return eval_untraced_expression(at, flags);
    Cell* start = stack::top;
    VEK_PASS(eval_untraced_word(at, bound));
    return flags.prefix ? Pending::none : eval_infix(at, start);
}

// Whether the cell, before tail, is a word that calls something or has no
// value.
[[gnu::always_inline]] static inline bool calls_at(const Cell* cell, const Cell* tail) {
    if (cell >= tail || cell_type(cell) != TYPE_WORD) return false;
    const Cell* bound = value_at_hand(cell);
    return bound && type_in_set(cell_type(bound), IN_ACTIVE_WORD_VALUES);
}

// Whether the value after the set-word at pos starts with a word that
// calls something (or has no value), or has one as its first operator's
// right operand: then no plain store can be made, and the try is skipped.
[[gnu::always_inline]] static inline bool value_starts_with_call(const Cell* pos, const Cell* tail) {
    if (calls_at(pos + 1, tail)) return true;
    return pos + 3 < tail && cell_type(pos + 2) == TYPE_WORD && infix_operator(pos + 2) && calls_at(pos + 3, tail);
}

// A set-word at the cursor, as the untraced expression step takes it: a
// plain store, else the general one.
[[gnu::noinline]] Pending walker::eval_set_word_apart(Cursor& at) {
    if (!value_starts_with_call(at.pos, at.tail) && eval_plain_set_word(at)) return Pending::none;
    return eval_general_set_word(at);
}

// A paren at the cursor and the operators after it, as the untraced
// expression step takes them.
[[gnu::noinline]] Pending walker::eval_paren_expression(Cursor& at) {
    Cell* start = stack::top;
    VEK_PASS(eval_paren(at));
    return eval_infix(at, start);
}

// A block run that starts as run_plain_start runs it, and run_untraced runs
// the rest from the first expression that calls something. A full frame
// stack still overflows here. For loops' blocks, which are most often such
// code.
[[gnu::always_inline]] static inline Pending run_plain_first(Cursor& at, PlainRun& ran) {
    ran = PlainRun::none;
    if (!at.more() || trace::tracing || !frame_room()) [[unlikely]]
        return run_untraced(at, {.chain = true}, Entry::tracing_unknown, WordSteps::apart);
    ran = run_plain_start(at);
    if (ran == PlainRun::all) return Pending::none;
    return run_untraced(at, {.chain = true}, Entry::untraced, WordSteps::apart);
}

// The block, which ran all as plain code from the cursor, again. Its value
// is computed in a cell of the machine stack (such code allocates nothing,
// so no collection can come), with no result cell pushed: the step before
// pushed and took back one at the same top, so none would overflow, and the
// loop cuts the frame back at its next step.
[[gnu::always_inline]] inline Pending LoopBlocks::run_plain_again(const Cursor& start) {
    Cursor at = start;
    // Not cleared, as every step of a loop comes here: plain_expression
    // writes it whole before anything reads it.
    Cell result;  // uncleared: written whole before it is read
    if (run_plain_expressions(at, &result)) [[likely]] {
        copy_cell(&result, stack::arguments);
        return Pending::none;
    }
    forget_plain_runs();
    return run_untraced(at, {.chain = true}, Entry::tracing_unknown, WordSteps::apart);
}

// A loop's block, untraced: a block cell that stays put while the loop runs
// (the loop native's own argument), read where it is. A block whose first
// expression was not plain code is run as any block from then on, without
// the test. A block that ran all as plain code keeps its cursor: until code
// of another kind runs, nothing moves or edits its cells, and its next run
// starts from that cursor with nothing to look up or test first.
[[gnu::always_inline]] inline Pending LoopBlocks::run_untraced_block(const Cell* block) {
    if (block == plain_[0].block) return run_plain_again(plain_[0].start);
    if (block == plain_[1].block) return run_plain_again(plain_[1].start);
    Cursor at = Cursor::at(block, series_index(block));
    if (block == not_plain_[0] || block == not_plain_[1]) {
        forget_plain_runs();
        Entry entry = trace::tracing ? Entry::tracing_unknown : Entry::untraced;
        return run_untraced(at, {.chain = true}, entry, WordSteps::in_run);
    }
    Cursor start = at;
    PlainRun ran;
    Pending p = run_plain_first(at, ran);
    if (ran == PlainRun::none) not_plain_[block == not_plain_[0] ? 1 : 0] = block;
    if (ran == PlainRun::all)
        remember_plain_run(block, start);
    else
        forget_plain_runs();
    return p;
}

void LoopBlocks::remember_plain_run(const Cell* block, const Cursor& start) {
    plain_[plain_[0].block ? 1 : 0] = {block, start};
}

// eval_block's work, inline where a paren runs.
[[gnu::always_inline]] static inline Pending run_block(const Cell* block, BlockFlags flags) {
    check_stack();
    if (runs_framed(block)) [[unlikely]]
        return eval_framed_block(block, flags);
    return eval_untraced_block(block, flags);
}

Pending eval_block(const Cell* block, BlockFlags flags) { return run_block(block, flags); }

// A step's block, in the frame cut back to its result cell; inline in the
// loops run here, so that a step calls nothing but its expressions.
[[gnu::always_inline]] inline Pending LoopBlocks::run_step(const Cell* block) {
    stack::keep();
    if (path_ != Path::untraced) [[unlikely]]
        return choose_and_run(block);
    return run_untraced_block(block);
}

// The rule every loop's step ends by: a break ends the loop with nothing
// pending, a return or exit ends it with that code, and a normal end or a
// continue goes on.
static bool ends_loop(Pending p) { return p == Pending::brk || p == Pending::ret || p == Pending::exit; }
static Pending loop_outcome(Pending p) { return p == Pending::brk ? Pending::none : p; }

LoopBlocks::Step LoopBlocks::step(const Cell* body) {
    forget_plain_runs();  // the native runs its own code between the steps
    Pending p = run_step(body);
    if (!ends_loop(p)) return p == Pending::cont ? Step::continued : Step::ran;
    outcome_ = loop_outcome(p);
    return Step::ended;
}

Pending LoopBlocks::run_while(const Cell* condition, const Cell* body) {
    for (;;) {
        Pending p = run_step(condition);
        if (p == Pending::brk || p == Pending::cont) fire(err::throw_::while_cond);
        if (p != Pending::none) return p;
        if (!logic::result_true_strict()) return Pending::none;
        p = run_step(body);
        if (ends_loop(p)) return loop_outcome(p);
    }
}

// Without a word (loop) the steps run in a loop of their own, whose
// registers hold nothing for the word's store.
Pending LoopBlocks::run_counted(const Cell* body, int32_t count, natives::LoopWord* word) {
    if (!word) {
        for (int32_t done = 0; done < count; ++done) {
            Pending p = run_step(body);
            if (ends_loop(p)) return loop_outcome(p);
        }
        return Pending::none;
    }
    for (int32_t done = 0; done < count; ++done) {
        Cell number = integer::cell(done + 1);
        word->set(&number);
        if (!word->sets_plainly()) forget_plain_runs();
        Pending p = run_step(body);
        if (ends_loop(p)) return loop_outcome(p);
    }
    return Pending::none;
}

Pending LoopBlocks::run_foreach(const Cell* body, uint32_t n, bool multi, natives::LoopWord& word) {
    for (;;) {
        stack::keep();
        if (!(multi ? natives::foreach_next_multi(n) : natives::foreach_next(word))) return Pending::none;
        // Setting several words, or one through its context, may run code.
        if (multi || !word.sets_plainly()) forget_plain_runs();
        Pending p = run_step(body);
        if (ends_loop(p)) return loop_outcome(p);
    }
}

// The first run takes the path eval_block takes; then a loop that started
// untraced runs its blocks without the machine stack's check, at the depth
// where the first run made it. The first untraced run reads the block where
// the loop holds it, as the later ones do, with the path already tested.
[[gnu::noinline]] Pending LoopBlocks::choose_and_run(const Cell* block) {
    if (path_ == Path::unchosen) path_ = runs_framed(block) ? Path::general : Path::untraced;
    if (path_ == Path::general) return eval_block(block, {.chain = true});
    check_stack();
    return run_untraced_block(block);
}

// An expression whose value becomes the frame's result: the pushed value is
// moved there once the expression has run. Out of line, so that the common
// step, whose value stays pushed, keeps no index across its calls.
[[gnu::noinline]] static Pending eval_untraced_result(Cursor& at, ExprFlags flags) {
    Cell* start = stack::top;
    uint32_t expression = at.index();
    flags.sub = true;
    VEK_PASS(eval_untraced_expression(at, flags));
    stack::set_last_only(start);
    event(trace::EV_EXPR, at.code, at.base + expression, stack::arguments);
    return Pending::none;
}

// Untraced, plain values skip the general value step, and a word whose value
// is at hand is looked up once. Code run by the expression may switch
// tracing on, so the events after it still test the flag.
Pending eval_untraced_expression(Cursor& at, ExprFlags flags) {
    if (!flags.sub) [[unlikely]]
        return eval_untraced_result(at, flags);
    Cell* start = stack::top;
    uint32_t type = cell_type(at.pos);
    const Cell* bound = type == TYPE_WORD ? value_at_hand(at.pos) : nullptr;
    bool operators_taken = false;  // by a plain set-word's walk, which takes them all
    if (bound) {
        VEK_PASS(eval_untraced_word(at, bound));
    } else if (!type_in_set(type, IN_ACTIVE_TYPES)) {
        stack::push(at.pos++);
    } else if (type == TYPE_PAREN) {
        VEK_PASS(eval_paren(at));
    } else if (type == TYPE_SET_WORD) {
        operators_taken = eval_plain_set_word(at);
        if (!operators_taken) VEK_PASS(eval_general_set_word(at));
    } else {
        VEK_PASS(eval_value(at, flags.passive));
    }
    if (!flags.prefix && !operators_taken) {
        VEK_PASS(eval_infix(at, start));
    }
    return Pending::none;
}

[[gnu::noinline]] static Pending eval_framed_next(Cursor& at, NextFlags flags) {
    stack::push_frame(body_word(), native_mark(at));
    PositionScope scope(at);
    VEK_PASS(eval_expression(at));
    if (flags.sub)
        stack::unwind();
    else
        stack::unwind_last();
    return Pending::none;
}

// Untraced, without a frame, as eval_block runs a block: the expression
// starts where the frame's result cell would be.
Pending eval_next(Cursor& at, NextFlags flags) {
    if (trace::tracing) return eval_framed_next(at, flags);
    stack::CountedFrame counted;
    PositionScope scope(at);
    Cell* result = stack::top;
    VEK_PASS(eval_expression(at, {.sub = true}));
    event(trace::EV_EXPR, at.code, at.base + scope.expression(), result);
    if (!flags.sub) copy_cell(result, stack::arguments);
    return Pending::none;
}

Pending eval_next_index(const Cell* block, uint32_t* index) {
    Cell code = *block;
    set_series_index(&code, *index);
    Cursor at = Cursor::at(&code, *index);
    if (!at.more()) {
        make_unset(stack::arguments);
        return Pending::none;
    }
    VEK_PASS(eval_next(at));
    *index = at.index();
    return Pending::none;
}

// ---------------------------------------------------------------- calls

bool push_plain_argument(Cursor& at, bool infix) { return push_plain(at, infix); }
bool push_plain_refinement_argument(Cursor& at) { return push_plain(at, false); }

// The body of a function whose attributes or callback class decide whether
// it runs traced; the tracing state comes back after it. Kept out of line,
// so that the evaluator's planned calls keep the state as it is for nothing.
[[gnu::noinline]] Pending walker::run_body_traced_for(const Cell& function, const Cell* name, CallbackClass callback) {
    trace::Scope traced(tracing_for(&function, callback));
    return run_body(function, name, nullptr);
}

// A function's part once its arguments are in its frame: it gets its
// locals and its body runs. Inline in the planned call step, as most plain
// calls of user code call a function.
[[gnu::always_inline]] static inline Pending run_planned_function(const Cell* function, const CallPlan* plan,
                                                                  const Cursor& at, const Cell* frame_name,
                                                                  const Cell* ref) {
    // Most functions have neither refinements nor locals: each is tested here
    // before a call to push them.
    if (plan->absent != 0) push_absent(plan);
    event(trace::EV_CALL, at.code, at.pos, function, ref);
    if (plan->locals > 0) function::init_locals(plan->locals);
    return run_function(*function, frame_name, CALL_EVALUATOR, plan);
}

// Any other callable's part: a native or action runs, a routine gets its
// locals and runs.
static Pending run_plain(const Cell* function, const CallPlan* plan, const Cursor& at, const Cell* ref) {
    if (cell_type(function) == TYPE_ROUTINE) {
        push_absent(plan);
        event(trace::EV_CALL, at.code, at.pos, function, ref);
        function::init_locals(plan->locals);
        routine::call(function);
        return Pending::none;
    }
    event(trace::EV_CALL, at.code, at.pos, function, ref);
    return run_native(function);
}

// The plan of a call that may take the plain path: no path, no apply, no
// tracer listening, a callable other than an operator, and its plan built.
static const CallPlan* planned_call_plan(const Cell* called, const Cell* path, ApplyMode apply) {
    if (path || apply != APPLY_NONE || trace::tracing) return nullptr;
    if (!is_callable(cell_type(called))) return nullptr;
    return ready_plan(called);
}

// A call with no refinement named and no tracer at its start: the general
// call's steps in the same order, fetching the arguments by the plan. The
// plan's bytes never change, and the stack scan keeps its buffer in place
// while this frame points into it. The value called is a copy that stays
// put meanwhile; the frame is named frame_name and the call reported by ref.
// Inline in both kinds of call site, so that a word's call tests nothing
// about its name.
[[gnu::always_inline]] static inline Pending run_planned_call(const Cell* function, const CallPlan* plan,
                                                              Cursor& at, CallFlags flags, const Cell* frame_name,
                                                              const Cell* ref) {
    check_stack();
    return run_call(function, CursorSite{at}, flags, frame_name, ref, [&]() __attribute__((always_inline)) {
        if (flags.infix)
            VEK_PASS(fetch_planned_args(function, plan, at, true, frame_name));
        else
            VEK_PASS(fetch_call_args(function, plan, plan_arguments(plan), at, frame_name));
        if (cell_type(function) == TYPE_FUNCTION) return run_planned_function(function, plan, at, frame_name, ref);
        return run_plain(function, plan, at, ref);
    });
}

static Pending eval_planned_call(const Cell* called, const CallPlan* plan, Cursor& at, CallFlags flags,
                                 const Cell* name) {
    Cell function = *called;
    const Cell* frame_name = name && cell_type(name) == TYPE_WORD ? name : anon_word();
    // An unnamed call is reported by the value called.
    return run_planned_call(&function, plan, at, flags, frame_name, frame_name == name ? name : &function);
}

// Every other call: refinements named by a path or apply, an operator that
// apply calls, a tracer listening, or a callable's first call, which builds
// its plan. Kept out of line, so that planned calls save no registers for it.
[[gnu::noinline]] static Pending eval_general_call(const Cell* called, Cursor& at, CallFlags flags, const Cell* path,
                                                   const Cell* name, ApplyMode apply, uint32_t path_rest) {
    check_stack();
    Cell function = *called;
    // An operator called as a function (apply) runs what it wraps.
    if (cell_type(&function) == TYPE_OP) op::unwrap(called, &function);
    if (!is_callable(cell_type(&function))) fire(err::internal::not_done);
    const Cell* frame_name = name && cell_type(name) == TYPE_WORD ? name : anon_word();
    // An unnamed call is reported by the value called.
    const Cell* ref = frame_name == name ? name : &function;
    if (trace::tracing) {
        if (flags.infix) stack::top++;  // the left operand stays visible to the tracer
        trace::fire_event(trace::EV_OPEN, at.code, at.pos, frame_name, nullptr);
        if (flags.infix) stack::top--;
    }
    return run_call(&function, CursorSite{at}, flags, frame_name, ref, [&]() __attribute__((always_inline)) {
        VEK_PASS(fetch_args(&function, at, path, path_rest, apply, flags.infix, frame_name, ref));
        if (cell_type(&function) == TYPE_ROUTINE) routine::call(&function);
        if (cell_type(&function) == TYPE_FUNCTION) return call_function(&function, frame_name, CALL_EVALUATOR);
        return Pending::none;
    });
}

Pending eval_code(const Cell* called, Cursor& at, CallFlags flags, const Cell* path, const Cell* name,
                  ApplyMode apply, uint32_t path_rest) {
    if (const CallPlan* plan = planned_call_plan(called, path, apply)) return eval_planned_call(called, plan, at, flags, name);
    return eval_general_call(called, at, flags, path, name, apply, path_rest);
}

// A call by the word at the cursor, whose value is bound: it names the
// call's frame and reports it. No path, no apply, and a callable other than
// an operator: the call eval_code makes, planned when no tracer listens and
// the plan is ready. The value called and the word are copied first, into
// cells that stay put while the call runs and go with it.
template <WordCall kind>
[[gnu::noinline]] Pending walker::eval_word_call(const Cell* bound, Cursor& at) {
    Cell called = *bound;
    Cell name = *at.pos++;
    if constexpr (kind == WordCall::planned) {
        if (const CallPlan* plan = ready_plan(&called))
            return run_planned_call(&called, plan, at, {.sub = true}, &name, &name);
    }
    return eval_general_call(&called, at, {.sub = true}, nullptr, &name, APPLY_NONE, 1);
}
template Pending walker::eval_word_call<WordCall::planned>(const Cell* bound, Cursor& at);

Pending call_function(const Cell* called, const Cell* name, CallbackClass callback) {
    check_stack();
    Cell function = *called;
    const Cell* code = function::internal(&function) + function::INTERNAL_CODE;
    if (cell_type(code) == TYPE_INTEGER && integer::get(code) != 0) fire(err::internal::not_done);
    return run_function(function, name, callback, nullptr);
}

Cell* last_value() { return stack::top > stack::arguments ? stack::top - 1 : stack::arguments; }

Cell* word_value(const Cell* word) {
    Cell* value = context::get(word);
    if (cell_type(value) == TYPE_UNSET) fire(err::script::no_value, word);
    return value;
}

void set_word_to_last(Cell* word) {
    Cell value = *last_value();
    if (cell_type(&value) == TYPE_UNSET) fire(err::script::need_value, word);
    context::set(word, &value);
}

void print_error(err::AnyId id, const Cell* arg1, const Cell* arg2, const Cell* arg3) {
    stack::mark_native(anon_word());
    error::create(id, arg1, arg2, arg3);
    error::print(stack::arguments);
    make_unset(stack::arguments);
    stack::unwind();
}

Cell current_position() { return PositionScope::current(); }

void set_top_level(const Cell* code) {
    // A block with a form may become the top level, which runs framed.
    if (code) code_stamp++;
    top_level = {code ? series_node(code) : Node::none, 0, memory::collection_cycle};
}

uint64_t returns_handled() { return returns; }

void raise_pending(Pending pending) {
    if (pending != Pending::none) machine_throw(uint32_t(pending));
}

void init() {
    trace::init();
    inline_ops_known = false;
    gc::add_root("evaluator's boot operators", mark_inline_ops);
    image_state::keep("boot operators", inline_ops.boot);
    image_state::keep("boot operators by action", inline_ops.by_action);
    image_state::keep("boot operators by native", inline_ops.by_native);
    image_state::keep("boot operators known", inline_ops_known);
}

// The boot value of the global word.
static Cell boot_value(const char* word) { return *context::get_global_cell(symbol::make(word)); }

// The arithmetic actions among the inline operators, by their slots.
static void remember_inline_actions() {
    for (const boot_table::ActionEntry& entry : boot_table::action_entries)
        for (const InlineAction& action : INLINE_ACTIONS)
            if (entry.slot == action.slot && action.slot < std::size(inline_ops.by_action)) {
                inline_ops.boot[action.op] = boot_value(entry.name);
                inline_ops.by_action[action.slot] = action.op;
            }
}

// The comparisons among the inline operators, and the control natives, whose
// global cells are tagged, by natives.def's intrinsic column.
static void remember_intrinsic_natives() {
    for (uint32_t i = 0; i < natives::NATIVE_COUNT; i++) {
        Intrinsic intrinsic = natives::INTRINSICS[i];
        uint32_t position = i + 1;
        const char* name = boot_table::native_entries[i].name;
        if (intrinsic == Intrinsic::none) continue;
        if (intrinsic < Intrinsic::equal) {
            native::set_control_tag(context::get_global_cell(symbol::make(name)), intrinsic);
        } else if (position < std::size(inline_ops.by_native)) {
            uint8_t op = uint8_t(INLINE_EQUAL + (uint8_t(intrinsic) - uint8_t(Intrinsic::equal)));
            inline_ops.boot[op] = boot_value(name);
            inline_ops.by_native[position] = op;
        }
    }
}

// Each boot operator takes the tag of the native or action it calls.
static void tag_boot_operators() {
    for (const boot_table::OperatorEntry& entry : boot_table::operator_entries) {
        Cell* value = context::get_global_cell(symbol::make(entry.name));
        Cell source{};
        op::unwrap(value, &source);
        op::set_inline_tag(value, inline_tag_for(&source));
    }
}

void remember_boot_values() {
    std::fill(std::begin(inline_ops.by_action), std::end(inline_ops.by_action), INLINE_NONE);
    std::fill(std::begin(inline_ops.by_native), std::end(inline_ops.by_native), INLINE_NONE);
    for (KnownPlan& plan : inline_ops.plans) plan.known = false;
    std::fill(std::begin(control_natives.modes), std::end(control_natives.modes), MODES_UNREAD);
    for (KnownPlan& plan : control_natives.plans) plan.known = false;
    remember_inline_actions();
    remember_intrinsic_natives();
    inline_ops_known = true;
    tag_boot_operators();
}

uint32_t inline_tag_for(const Cell* source) { return uint8_t(boot_inline_op(source) + 1); }

}  // namespace vek::eval
