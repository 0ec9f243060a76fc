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
#include "runtime/datatypes/callable/function.h"
#include "runtime/datatypes/callable/native.h"
#include "runtime/datatypes/callable/op.h"
#include "runtime/datatypes/callable/routine.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/number/float.h"
#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/object/error.h"
#include "runtime/datatypes/object/object.h"
#include "runtime/datatypes/typeset.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/eval/decoded.h"
#include "runtime/eval/fetch_args.h"
#include "runtime/core/stack.h"
#include "runtime/eval/trace.h"
#include "runtime/gc/collector.h"
#include "runtime/memory/image_state.h"
#include "runtime/memory/manager.h"
#include "runtime/natives/boot_table.h"
#include "runtime/natives/control.h"
#include "runtime/natives/helpers.h"
#include "runtime/natives/natives.h"

namespace vek::eval {

using trace::event;

namespace {

uint64_t returns = 0;

// The script's code, only compared with the blocks evaluated, and what
// decides when the stack below them is scrubbed.
struct TopLevel {
    Node code = Node::none;
    uint32_t expressions = 0;  // begun so far
    uint32_t collections = 0;  // memory::collection_cycle at the last expression
};
TopLevel top_level;
constexpr uint32_t SCRUB_INTERVAL = 16;

// Whether to scrub before the script's next expression. A scrub costs about
// a microsecond, more than a simple expression: it follows every expression
// that ran a collection, which did work enough to hide it and may have left
// words of what it built or walked, and otherwise comes once every
// SCRUB_INTERVAL expressions.
bool scrub_due() {
    bool collected = top_level.collections != memory::collection_cycle;
    top_level.collections = memory::collection_cycle;
    return collected || top_level.expressions++ % SCRUB_INTERVAL == 0;
}

const Cell* anon_word() { return fixed_words::word(fixed_words::Word::anon_tag); }
const Cell* body_word() { return fixed_words::word(fixed_words::Word::body_tag); }
const Cell* set_path_word() { return fixed_words::word(fixed_words::Word::set_path); }

uint32_t native_mark(const Cursor& at) { return at.library ? stack::MARK_NATIVE : stack::MARK_NATIVE_INTERP; }

// Links each user-code block evaluated here into the chain of blocks under
// way, innermost first, and notes the index of the expression it is at: the
// current position is read from the innermost link only when asked for, so
// that entering a block and starting an expression cost a few stores.
// Library code adds no link, so the position stays where user code left it.
class PositionScope {
public:
    explicit PositionScope(const Cursor& at) : PositionScope(at.code, at.index(), at.library) {}
    PositionScope(const Cell* code, uint32_t expression, bool library)
        : code_(code), outer_(innermost_), expression_(expression) {
        if (!library) innermost_ = this;
    }
    ~PositionScope() { innermost_ = outer_; }
    void at(const Cursor& cursor) { expression_ = cursor.index(); }
    void at(uint32_t expression) { expression_ = expression; }
    uint32_t expression() const { return expression_; }
    PositionScope(const PositionScope&) = delete;
    PositionScope& operator=(const PositionScope&) = delete;

    // The innermost user block at the expression under way, or unset! when
    // no user code runs.
    static Cell current() {
        Cell cell{};
        if (!innermost_) return *make_unset(&cell);
        cell = *innermost_->code_;
        set_series_index(&cell, innermost_->expression_);
        return cell;
    }

private:
    static inline const PositionScope* innermost_ = nullptr;
    const Cell* code_;  // the block evaluated: a cell that stays put meanwhile
    const PositionScope* outer_;
    uint32_t expression_;  // the index of the expression under way
};

// Whether the flag was tested at a block run's start with no code run since:
// its first expression then needs no test of its own.
enum class Entry : bool { tracing_unknown, untraced };

// Where an untraced block run takes an expression that starts with a word
// whose value is at hand: in an expression step of its own, or inline in the
// run, which saves the step's activation where a run is mostly one call (a
// function's body, a branch, a paren, a loop's block that starts with one);
// a loop's runs that start with plain code keep theirs apart, and small.
enum class WordSteps : bool { apart, in_run };

Pending run_block(const Cell* block, BlockFlags flags);
Pending run_checked_block(const Cell* block, BlockFlags flags);
Pending run_untraced(Cursor& at, BlockFlags flags, Entry entry, WordSteps words);
bool runs_framed(const Cell* block);
Pending eval_framed_block(const Cell* block, BlockFlags flags);
[[gnu::always_inline]] inline decoded::Form* kept_body_form(const Cell* body, const CallPlan* plan, decoded::Form** kept);
Pending exec_body(const Cell* body, decoded::Form* form, Node context);
Pending eval_word_call(const Cell* bound, Cursor& at);
Pending eval_infix(Cursor& at, Cell* start);
Pending eval_word_expression(Cursor& at, ExprFlags flags);
const Cell* plain_expression(const Cell* pos, const Cell* tail, Cell* value);

// The value of a bound word whose context's values are at hand, or nullptr
// (unbound, not resolved yet, a function context outside its call), where
// context::get would raise or look the word up. Raises nothing. Inline, as
// nearly every step reads a word or looks for an operator; a global word,
// the most common, is tested for first and skips the context cell.
[[gnu::always_inline]] inline const Cell* value_at_hand(const Cell* word) {
    uint32_t index = word::index(word);
    if (int32_t(index) < 0) return nullptr;
    Node context = word::context(word);
    if (context == context::global) return context::global_values_base() + index;
    if (context == Node::none) return nullptr;
    const Cell* values = context::read_values_base(context::read_cell_of(context));
    return values ? values + index : nullptr;  // none: a function context outside its call
}

// The value of a word that may start an infix call: an op! in a context
// whose values are at hand. Raises nothing: a word that cannot be an
// operator is left for the next expression.
[[gnu::always_inline]] inline const Cell* infix_operator(const Cell* word) {
    const Cell* value = value_at_hand(word);
    return value && cell_type(value) == TYPE_OP ? value : nullptr;
}

// How the plain-code helpers below read a word that is a value: the walker
// looks it up; a decoded run (further down) reads the running function's own
// words from its cells.
struct AtHand {
    [[gnu::always_inline]] const Cell* operator()(const Cell* word) const { return value_at_hand(word); }
};

// ---------------------------------------------------------------- plain values
// What an expression is when it calls nothing: a value that evaluates to
// itself, or a word holding such a value. The fast paths below push it or
// store it straight away; everything else, and all that would raise, takes
// eval_value.

constexpr uint64_t CALLABLE_TYPES =
    type_bit(TYPE_OP) | type_bit(TYPE_NATIVE) | type_bit(TYPE_ACTION) | type_bit(TYPE_FUNCTION) | type_bit(TYPE_ROUTINE);
// The values eval_value does more with than push them.
constexpr uint64_t ACTIVE_TYPES = CALLABLE_TYPES | type_bit(TYPE_PAREN) | type_bit(TYPE_SET_WORD) |
                                  type_bit(TYPE_SET_PATH) | type_bit(TYPE_GET_WORD) | type_bit(TYPE_LIT_WORD) |
                                  type_bit(TYPE_WORD) | type_bit(TYPE_PATH) | type_bit(TYPE_GET_PATH) |
                                  type_bit(TYPE_LIT_PATH) | type_bit(TYPE_ISSUE);
// The values of a word that eval_value does more with than push them.
constexpr uint64_t ACTIVE_WORD_VALUES = CALLABLE_TYPES | type_bit(TYPE_UNSET);

// The two sets above by datatype id, a byte each, so that a test is one
// load: bit 0 for ACTIVE_TYPES, bit 1 for ACTIVE_WORD_VALUES. An id past
// the list of types counts as in both. A test names its set by its bit, a
// type of its own, so that a 64-bit set cannot be passed in its place.
enum ActiveSet : uint8_t { IN_ACTIVE_TYPES = 1, IN_ACTIVE_WORD_VALUES = 2 };
constexpr std::array<uint8_t, TYPE_MASK + 1> ACTIVE_BY_TYPE = [] {
    std::array<uint8_t, TYPE_MASK + 1> table{};
    for (uint32_t type = 0; type <= TYPE_MASK; type++) {
        bool past = type >= 64;
        table[type] = uint8_t((past || (ACTIVE_TYPES & type_bit(type)) ? IN_ACTIVE_TYPES : 0) |
                              (past || (ACTIVE_WORD_VALUES & type_bit(type)) ? IN_ACTIVE_WORD_VALUES : 0));
    }
    return table;
}();

[[gnu::always_inline]] inline bool type_in_set(uint32_t type, ActiveSet set) {
    return (ACTIVE_BY_TYPE[type & TYPE_MASK] & set) != 0;
}

// The value of the expression at the cell when it is a plain one, else
// nullptr. Raises nothing. Inline where an argument is fetched or a branch
// run, nearly every step of a call.
template <class Lookup = AtHand>
[[gnu::always_inline]] inline const Cell* inline_plain_value(const Cell* cell, Lookup look = {}) {
    uint32_t type = cell_type(cell);
    if (type == TYPE_WORD) {
        const Cell* value = look(cell);
        return value && !type_in_set(cell_type(value), IN_ACTIVE_WORD_VALUES) ? value : nullptr;
    }
    if (!type_in_set(type, IN_ACTIVE_TYPES)) return cell;
    return type == TYPE_GET_WORD ? look(cell) : nullptr;  // whatever it holds: nothing is called
}

// inline_plain_value out of line, for the expression step, whose registers
// its fast paths need.
const Cell* plain_value(const Cell* cell) { return inline_plain_value(cell); }

// ---------------------------------------------------------------- operators on numbers
// The boot operators that the infix step computes itself when both operands
// are integer! or float!: the actions' own kernels on the left operand's
// cell, without an argument fetch. Such an operator carries its InlineOp in
// its cell (op::inline_tag), noted when it is made from a source that shares
// its internal block with the boot value, as only the boot value and
// operators made from the same native or action do; the boot values are kept
// alive here, so that block is never reused.

enum InlineOp : uint8_t {
    INLINE_ADD, INLINE_SUBTRACT, INLINE_MULTIPLY, INLINE_EQUAL, INLINE_NOT_EQUAL, INLINE_STRICT_EQUAL,
    INLINE_LESSER, INLINE_GREATER, INLINE_LESSER_EQUAL, INLINE_GREATER_EQUAL, INLINE_OPS, INLINE_NONE = 0xFF,
};
// The actions among them; the comparisons are natives, whose intrinsic
// column lists them in InlineOp's order.
struct InlineAction {
    uint32_t slot;
    InlineOp op;
};
constexpr InlineAction INLINE_ACTIONS[] = {
    {registry::SLOT_ADD, INLINE_ADD}, {registry::SLOT_SUBTRACT, INLINE_SUBTRACT}, {registry::SLOT_MULTIPLY, INLINE_MULTIPLY},
};
constexpr int32_t INLINE_OP_CODES[INLINE_OPS] = {
    integer::OP_ADD,    integer::OP_SUBTRACT, integer::OP_MULTIPLY, actions::COMP_EQUAL,
    actions::COMP_NOT_EQUAL, actions::COMP_STRICT_EQUAL, actions::COMP_LESSER, actions::COMP_GREATER,
    actions::COMP_LESSER_EQUAL, actions::COMP_GREATER_EQUAL,
};

// A boot native's plan, copied at its first plain call here: the plan made
// for a boot native's internal block never changes, so that its arguments'
// descriptions are read once rather than through the argument cache at
// every call.
constexpr uint32_t KNOWN_ARGUMENTS = 4;
struct KnownPlan {
    CallPlan plan;
    PlanArgument arguments[KNOWN_ARGUMENTS];
    bool known;
};
static_assert(offsetof(KnownPlan, arguments) == sizeof(CallPlan));

// The callable's plan from its copy, copied first when it is plain and its
// arguments fit; else the plan where it is, or nullptr when it has none.
const CallPlan* known_plan(KnownPlan& copy, const Cell* callable) {
    if (copy.known) [[likely]]
        return &copy.plan;
    const CallPlan* plan = plain_plan(callable);
    if (!plan || plan->arity > KNOWN_ARGUMENTS) return plan;
    copy.plan = *plan;
    std::copy(plan_arguments(plan), plan_arguments(plan) + plan->arity, copy.arguments);
    copy.known = true;
    return &copy.plan;
}

struct InlineOps {
    Cell boot[INLINE_OPS];       // the operators as boot bound them
    uint8_t by_action[64];       // an action's slot -> its InlineOp, or INLINE_NONE
    uint8_t by_native[128];      // a native's position -> its InlineOp, or INLINE_NONE
    KnownPlan plans[INLINE_OPS];
};
InlineOps inline_ops;
bool inline_ops_known = false;  // the tables above are filled in

void mark_inline_ops() { gc::mark_cells(inline_ops.boot, inline_ops.boot + INLINE_OPS); }

// The InlineOp of the boot operator whose internal block the native or
// action shares, or INLINE_NONE.
InlineOp boot_inline_op(const Cell* callable) {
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

// The tag 0 (none) becomes INLINE_NONE.
[[gnu::always_inline]] inline InlineOp inline_op_of(const Cell* op_value) {
    return InlineOp(uint8_t(op::inline_tag(op_value) - 1));
}

[[gnu::always_inline]] inline bool is_inline_number(const Cell* value) {
    return cell_type(value) == TYPE_INTEGER || cell_type(value) == TYPE_FLOAT;
}

// For each comparison, the orders of two integers it holds for: bit 0
// lesser, bit 1 equal, bit 2 greater.
constexpr uint8_t COMPARISON_OUTCOMES[INLINE_OPS] = {0, 0, 0, 0b010, 0b101, 0b010, 0b001, 0b100, 0b011, 0b110};

// Two integers: a sum, difference or product that fits is written here,
// one that overflows is left to integer::do_math, which makes it a float!.
// Inline in the infix steps, which mostly meet two integers.
[[gnu::always_inline]] inline void compute_integers(InlineOp op, Cell* left, int32_t a, int32_t b) {
    if (op <= INLINE_MULTIPLY) {
        int32_t value;
        bool fits = op == INLINE_ADD        ? integer::checked_add(a, b, &value)
                    : op == INLINE_SUBTRACT ? integer::checked_subtract(a, b, &value)
                                            : integer::checked_multiply(a, b, &value);
        if (fits) [[likely]]
            integer::make_at(left, value);
        else
            integer::do_math(a, b, INLINE_OP_CODES[op], left);
        return;
    }
    int order = (a > b) - (a < b) + 1;  // 0 lesser, 1 equal, 2 greater
    *left = *logic::constant((COMPARISON_OUTCOMES[op] >> order) & 1);
}

double number_value(const Cell* number) {
    return cell_type(number) == TYPE_INTEGER ? double(integer::get(number)) : float_::get(number);
}

// A float! on either side: a sum, difference or product is the float!
// float_::math_op makes of them, having nothing to check for these types.
// Inline, as a sum that has left the integer! range goes on as a float!.
[[gnu::always_inline]] inline void compute_floats(InlineOp op, Cell* left, const Cell* right) {
    double a = number_value(left);
    double b = number_value(right);
    double result = op == INLINE_ADD ? a + b : op == INLINE_SUBTRACT ? a - b : a * b;
    set_type(left, TYPE_FLOAT);
    float_::set(left, result);
}

// A float! on either side of a comparison: the comparison native's result.
[[gnu::noinline]] void compare_floats(InlineOp op, Cell* left, const Cell* right) {
    copy_cell(logic::constant(actions::compare(left, right, INLINE_OP_CODES[op])), left);
}

// The operation on the left cell, which takes the result, as the action or
// comparison native would leave it.
[[gnu::always_inline]] inline void compute_inline(InlineOp op, Cell* left, const Cell* right) {
    if (cell_type(left) == TYPE_INTEGER && cell_type(right) == TYPE_INTEGER)
        compute_integers(op, left, integer::get(left), integer::get(right));
    else if (op <= INLINE_MULTIPLY)
        compute_floats(op, left, right);
    else
        compare_floats(op, left, right);
}

// The operator at pos, before tail, computed inline when it and its operands
// allow (see above): the left operand is the cell at start, the right one a
// number written in the code or a word holding one. Then the result is at
// start and the position past the right operand is returned; else nullptr.
template <class Lookup = AtHand>
[[gnu::always_inline]] inline const Cell* inline_op_at(const Cell* op_value, const Cell* pos, const Cell* tail,
                                                       Cell* start, Lookup look = {}) {
    InlineOp op = inline_op_of(op_value);
    if (op == INLINE_NONE || !is_inline_number(start) || pos + 1 >= tail) return nullptr;
    const Cell* right = pos + 1;
    if (cell_type(right) == TYPE_WORD) {
        right = look(right);
        if (!right) return nullptr;
    }
    if (!is_inline_number(right)) return nullptr;
    compute_inline(op, start, right);
    return pos + 2;
}

// The operators computed inline on the value, from next up to the first
// cell that is no operator word: the position past them, or nullptr when an
// operator there is not computed inline.
template <class Lookup = AtHand>
[[gnu::always_inline]] inline const Cell* inline_ops_from(const Cell* next, const Cell* tail, Cell* value,
                                                          Lookup look = {}) {
    while (next < tail && cell_type(next) == TYPE_WORD) {
        const Cell* op_value = infix_operator(next);
        if (!op_value) break;
        next = inline_op_at(op_value, next, tail, value, look);
        if (!next) return nullptr;
    }
    return next;
}

// inline_op_at on the cursor, which then stands past the right operand.
[[gnu::always_inline]] inline bool eval_inline_op(const Cell* op_value, Cursor& at, Cell* start) {
    const Cell* past = inline_op_at(op_value, at.pos, at.tail, start);
    if (!past) return false;
    at.pos = past;
    return true;
}

// ---------------------------------------------------------------- the call sequence
// Every call the evaluator makes takes the same steps, whatever fetches its
// arguments and runs it (a plain call by its plan, a general call by its
// spec, a boot control native, an operator on an evaluated operand): the
// value called is pushed, unless the call is infix (its left operand is
// already the frame's first argument), the frame is opened, the arguments
// are fetched and the callable run, then the frame goes and the result
// replaces the value called (CallFlags::sub) or becomes the current frame's
// result.

uint32_t call_mark(uint32_t type, bool library) {
    if (type == TYPE_FUNCTION) return library ? stack::MARK_CALL : stack::MARK_FUNCTION_INTERP;
    return library ? stack::MARK_NATIVE : stack::MARK_NATIVE_INTERP;
}

[[gnu::always_inline]] inline void end_call(Cursor& at, CallFlags flags, Cell* slot, const Cell* ref) {
    at.sync();
    if (flags.sub) {
        stack::unwind();
    } else {
        stack::unwind_last();
        stack::keep();
    }
    event(trace::EV_RETURN, at.code, at.pos, flags.sub ? stack::top - 1 : stack::arguments, ref);
    if (slot && flags.sub) {
        copy_cell(slot + 1, slot);
        stack::top = slot + 1;
    }
}

// The steps above around fetch_and_run, which fetches the arguments and runs
// the value called (a cell that stays put meanwhile) in its open frame. The
// frame is named frame_name and the call reported by ref; the caller has
// checked the machine stack. Each caller passes a lambda marked
// always_inline: a lambda is not inlined as the function it is written in
// is, and an out-of-line one costs every call the spilling of its captures.
template <class FetchAndRun>
[[gnu::always_inline]] inline Pending run_call(const Cell* called, Cursor& at, CallFlags flags, const Cell* frame_name,
                                               const Cell* ref, FetchAndRun fetch_and_run) {
    Cell* slot = flags.infix ? nullptr : stack::push(called);
    stack::push_frame(frame_name, call_mark(cell_type(called), at.library));
    if (flags.infix) stack::keep();  // the left operand is the frame's first argument
    VEK_PASS(fetch_and_run());
    end_call(at, flags, slot, ref);
    return Pending::none;
}

// ---------------------------------------------------------------- control natives
// The boot conditionals, loops and return, which the evaluator calls itself when a
// plain word holds one and no tracer listens: it opens the native's frame as
// a call does, takes a literal block argument straight from the code and runs
// the native's entry, whose checks a plain call has already made, so that it
// is the kernel the native runs too. A native is recognised by the tag that
// boot puts on its cell (native::control_tag), which its copies keep.

// A control native's index here is its intrinsic's, less one.
using natives::Intrinsic;
constexpr uint8_t CONTROLS = uint8_t(Intrinsic::return_);
constexpr uint8_t CONTROL_NONE = 0xFF;
constexpr uint8_t CONTROL_RETURN = uint8_t(Intrinsic::return_) - 1;
static_assert(uint32_t(Intrinsic::return_) <= native::CONTROL_MASK >> native::CONTROL_SHIFT);
// The conditionals, which come first among the intrinsics.
enum Conditional : uint8_t { CONDITIONAL_IF, CONDITIONAL_EITHER, CONDITIONAL_UNLESS, CONDITIONALS };
static_assert(uint8_t(Intrinsic::unless) == CONDITIONAL_UNLESS + 1);

// How a control native's arguments are passed, read from its plan at its
// first call here: the plan made for a boot native's internal block never
// changes. A conditional's arguments are all normal, and those after its
// condition take a block! (MODES_CONDITIONAL), or it is called as any other.
enum ArgumentModes : uint8_t { MODES_UNREAD, MODES_NORMAL, MODES_FIRST_QUOTED, MODES_OTHER, MODES_CONDITIONAL };

struct ControlNatives {
    ArgumentModes modes[CONTROLS];
    KnownPlan plans[CONTROLS];
};
ControlNatives control_natives;

// The value's control index when it is a boot control native, else
// CONTROL_NONE: a native's tag is its index plus one, 0 for none.
[[gnu::always_inline]] inline uint8_t control_of(const Cell* value) {
    if (cell_type(value) != TYPE_NATIVE) return CONTROL_NONE;
    return uint8_t(uint8_t(native::control_tag(value)) - 1);
}

ArgumentModes modes_of(uint8_t control, const CallPlan* plan) {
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
bool plain_quoted_argument(uint8_t control, const CallPlan* plan, const Cell* first, const Cell* tail) {
    ArgumentModes& modes = control_natives.modes[control];
    if (modes == MODES_UNREAD) modes = modes_of(control, plan);
    if (modes == MODES_NORMAL || modes == MODES_CONDITIONAL) return true;
    return modes == MODES_FIRST_QUOTED && first < tail &&
           (cell_type(first) == TYPE_WORD || cell_type(first) == TYPE_BLOCK);
}

// The plan of the control native held by a word, when the evaluator may call
// it itself with the arguments from first on, and its control index in
// *control; else nullptr. No tracer listens: the caller has found none.
const CallPlan* control_plan(const Cell* bound, const Cell* first, const Cell* tail, uint8_t* control) {
    *control = control_of(bound);
    if (*control == CONTROL_NONE) return nullptr;
    const CallPlan* plan = known_plan(control_natives.plans[*control], bound);
    return plan && plain_quoted_argument(*control, plan, first, tail) ? plan : nullptr;
}

// push_plain_argument, inline where a prefix call fetches its arguments.
[[gnu::always_inline]] inline bool push_plain(Cursor& at, bool infix) {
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
[[gnu::always_inline]] inline bool push_plain_quoted(Cursor& at, uint32_t mode) {
    uint32_t type = cell_type(at.pos);
    if (mode == ARG_LITERAL && (type == TYPE_PAREN || type == TYPE_GET_WORD || type == TYPE_GET_PATH)) return false;
    stack::push(at.pos++);
    return true;
}

// A prefix call's arguments by the plan, from the given one on: those
// written as plain values are pushed and checked here, inline in the call
// step, as no code runs for them; from the first other one on,
// fetch_plain_args_from takes over. No tracer listens at the start.
[[gnu::always_inline]] inline Pending fetch_call_args(const Cell* called, const CallPlan* plan,
                                                      const PlanArgument* argument, Cursor& at, const Cell* name) {
    for (const PlanArgument* end = plan_arguments(plan) + plan->arity; argument != end; argument++) {
        bool pushed = at.more() && (argument->mode == ARG_NORMAL ? push_plain(at, false)
                                                                  : push_plain_quoted(at, argument->mode));
        if (!pushed) return fetch_plain_args_from(called, plan, argument, at, false, name);
        check_plain_type(called, name, *argument, stack::top - 1);
    }
    return Pending::none;
}

// The count blocks written in the code at the cursor for arguments that take
// a block, pushed as a fetch pushes them, when no operator follows the last
// one; else false, with nothing pushed. The blocks before the last are
// followed by a block, no operator. The cells are copied above the top in
// one pass and taken only when all are blocks; a stack too full for them is
// left to the fetch, which overflows as it always has.
bool push_literal_blocks(Cursor& at, uint32_t count) {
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

// The branch as run_block runs it, but for a branch of one plain value,
// which runs nothing that could raise, be traced or see the block's
// position: its value is pushed where the block's result cell would be and
// becomes the frame's result. A full frame stack still overflows there.
// The block is a cell pushed in the frame, below all the branch pushes: it
// stays put, and is read where it is. The machine stack was checked where the
// conditional's word was met, a few frames up.
[[gnu::always_inline]] inline Pending run_branch_block(const Cell* block) {
    if (runs_framed(block)) [[unlikely]]
        return eval_framed_block(block, {.chain = true});
    Cursor at = Cursor::at(block, series_index(block));
    const Cell* value = at.tail - at.pos == 1 ? inline_plain_value(at.pos) : nullptr;
    if (value && stack::frames_top < stack::frames_limit) {
        copy_cell(stack::push(value), stack::arguments);
        return Pending::none;
    }
    return run_untraced(at, {.chain = true}, Entry::untraced, WordSteps::in_run);
}

// The branch run as the native's entry runs it: a code raised as an
// exception inside it comes back pending, as run_plain_native hands it on.
Pending run_branch(const Cell* block) {
    try {
        return run_branch_block(block);
    } catch (const VekThrow& thrown) {
        if (thrown.code >= CODE_EXIT && thrown.code <= CODE_BREAK) return Pending(thrown.code);
        throw;
    }
}

// if, unless or either, its condition fetched and its blocks pushed, while
// untraced: the native's kernel runs here, without its entry.
Pending run_conditional(uint8_t conditional) {
    const Cell* branch = natives::chosen_branch(Intrinsic(conditional + 1));
    if (!branch) {
        none::box();
        return Pending::none;
    }
    return run_branch(branch);
}

// The control native's arguments from the given one on fetched as a plain
// call fetches them, and the native run, in its frame. A condition
// evaluated before them may have switched tracing on.
Pending fetch_and_run_control(const Cell* called, const CallPlan* plan, const PlanArgument* argument, Cursor& at,
                              const Cell* name) {
    if (trace::tracing)
        VEK_PASS(fetch_plain_args_from(called, plan, argument, at, false, name));
    else
        VEK_PASS(fetch_call_args(called, plan, argument, at, name));
    event(trace::EV_CALL, at.code, at.pos, called, name);
    return run_plain_native(called);
}

// A conditional whose condition, a normal argument, leaves tracing off and
// whose blocks are written in the code runs its kernel itself; anything else
// goes on as every control native does, from the argument it stopped at.
Pending run_control(const Cell* called, const CallPlan* plan, uint8_t control, Cursor& at, const Cell* name) {
    const PlanArgument* condition = plan_arguments(plan);
    if (control_natives.modes[control] != MODES_CONDITIONAL || !at.more())
        return fetch_and_run_control(called, plan, condition, at, name);
    VEK_PASS(eval_word_expression(at, {.sub = true}));
    check_plain_type(called, name, *condition, stack::top - 1);
    if (trace::tracing || !push_literal_blocks(at, plan->arity - 1))
        return fetch_and_run_control(called, plan, condition + 1, at, name);
    return run_conditional(control);
}

// return whose value is code that calls nothing (a plain value, maybe with
// operators computed inline) takes it to its target with no frame of its
// own: nothing runs while the frame would be open. Pending::none when it
// cannot, with nothing done: no target to land on (the native raises), or
// a frame stack too full for the frame (the call overflows).
[[gnu::always_inline]] inline Pending return_plainly(Cursor& at) {
    if (stack::frames_top >= stack::frames_limit || at.pos + 1 >= at.tail || cell_type(at.pos + 1) == TYPE_SET_WORD)
        return Pending::none;
    Cell value;
    if (!plain_expression(at.pos + 1, at.tail, &value)) return Pending::none;
    stack::CallFrame* target = stack::frameless_return_target();
    return target ? stack::return_to(target, &value) : Pending::none;
}

// The native held by the word at the cursor, whose value is bound. A
// control native the evaluator may call itself is called as eval_code calls
// a native plainly: the native is pushed, its frame opened, and the result
// replaces it. Any other goes to eval_word_call. No tracer listens.
[[gnu::noinline]] Pending eval_native_word(const Cell* bound, Cursor& at) {
    uint8_t control;
    const CallPlan* plan = control_plan(bound, at.pos + 1, at.tail, &control);
    if (!plan) return eval_word_call(bound, at);
    check_stack();
    if (control == CONTROL_RETURN) VEK_PASS(return_plainly(at));
    Cell called = *bound;
    Cell name = *at.pos++;
    return run_call(&called, at, {.sub = true}, &name, &name,
                    [&]() __attribute__((always_inline)) { return run_control(&called, plan, control, at, &name); });
}

Cell* push_value(const Cell* code, const Cell* pos, const Cell* value) {
    Cell* pushed = stack::push(value);
    event(trace::EV_PUSH, code, pos, pushed);
    return pushed;
}

// The slot a set-word writes when it is a plain store: a bound word whose
// context's values are at hand and that is no object (an object's words
// may have change handlers), else nullptr.
[[gnu::always_inline]] inline Cell* plain_store_slot(const Cell* set_word) {
    uint32_t index = word::index(set_word);
    if (int32_t(index) < 0) return nullptr;
    Node node = word::context(set_word);
    if (node == context::global) return context::global_values_base() + index;
    if (node == Node::none) return nullptr;
    const Cell* context = context::read_cell_of(node);
    if (!context::on_stack(context) && context::kind_of(context) == context::KIND_OBJECT) return nullptr;
    Cell* values = context::values_base(context);
    return values ? values + index : nullptr;  // none: a function context outside its call
}

// plain_value of the cell after a set-word whose slot is known: a word
// bound as the set-word is, as in a counter's step, reads that slot without
// a second look-up.
[[gnu::always_inline]] inline const Cell* plain_first_value(const Cell* set_word, const Cell* slot) {
    const Cell* cell = set_word + 1;
    bool same_word = cell_type(cell) == TYPE_WORD && word::context(cell) == word::context(set_word) &&
                     word::index(cell) == word::index(set_word);
    if (!same_word) return plain_value(cell);
    return type_in_set(cell_type(slot), IN_ACTIVE_WORD_VALUES) ? nullptr : slot;
}

// A set-word at pos whose value is a plain value, maybe followed by
// operators computed inline, stores it with no frame of its own: nothing in
// between can raise, call or be traced, and nothing allocates, so that the
// value may be computed in any cell at value; the position past the
// expression is returned.
// Anything else is left undone (nullptr) for the general path, which starts
// over: so far only cells were read.
[[gnu::always_inline]] inline const Cell* plain_store(const Cell* pos, const Cell* tail, Cell* value) {
    if (pos + 1 >= tail) return nullptr;
    Cell* slot = plain_store_slot(pos);
    const Cell* first = slot ? plain_first_value(pos, slot) : nullptr;
    if (!first || cell_type(first) == TYPE_UNSET) return nullptr;
    *value = *first;
    const Cell* next = inline_ops_from(pos + 2, tail, value);
    if (next) *slot = *value;
    return next;
}

// plain_store at the cursor, the value pushed; false with nothing pushed
// when the store is not plain. Inline in the expression step.
[[gnu::always_inline]] inline bool eval_plain_set_word(Cursor& at) {
    Cell* value = stack::push_cell();
    const Cell* next = plain_store(at.pos, at.tail, value);
    if (!next) {
        stack::top = value;
        return false;
    }
    at.pos = next;
    return true;
}

// An expression at pos that calls nothing: a plain store, or a plain value
// with the operators computed inline after it. Its value is computed in the
// cell at value and the position past it returned; nullptr when the
// expression is not plain, with nothing done.
template <class Lookup = AtHand>
[[gnu::always_inline]] inline const Cell* plain_value_and_operators(const Cell* pos, const Cell* tail, Cell* value,
                                                                    Lookup look = {}) {
    const Cell* first = inline_plain_value(pos, look);
    if (!first) return nullptr;
    *value = *first;
    return inline_ops_from(pos + 1, tail, value, look);
}

[[gnu::always_inline]] inline const Cell* plain_expression(const Cell* pos, const Cell* tail, Cell* value) {
    if (cell_type(pos) == TYPE_SET_WORD) return plain_store(pos, tail, value);
    return plain_value_and_operators(pos, tail, value);
}

// eval_expression with sub, where the flag is not known: eval_word_expression
// when no tracer listens.
[[gnu::always_inline]] inline Pending eval_part(Cursor& at, ExprFlags flags) {
    return trace::tracing ? eval_traced_expression(at, flags) : eval_word_expression(at, flags);
}

// A store into an object's field runs the object's change handler, which
// cannot hand a break or continue back through the store: the code comes as
// an exception and is pending again here, where the store was made.
template <class Store>
Pending handing_on_codes(Store store) {
    try {
        return store();
    } catch (const VekThrow& thrown) {
        if (thrown.code >= CODE_EXIT && thrown.code <= CODE_BREAK) return Pending(thrown.code);
        throw;
    }
}

// word::set_from_frame for the set-word, whose value has been computed
// into its frame: a plain store is written straight into its slot, looked
// up again, as the value's code may have moved it.
void store_from_frame(const Cell* set_word) {
    const Cell* value = stack::arguments + 1;
    Cell* slot = cell_type(value) == TYPE_UNSET ? nullptr : plain_store_slot(set_word);
    if (!slot) return word::set_from_frame();
    *slot = *value;
    stack::set_last(value);
}

// The cells read from the code are copied before anything is evaluated:
// the code may move or shrink the block meanwhile. Kept out of line, so that
// a plain store saves no registers for it.
[[gnu::noinline]] Pending eval_general_set_word(Cursor& at) {
    Cell set_word = *at.pos;
    if (at.pos + 1 >= at.tail) fire(err::script::need_value, &set_word);
    event(trace::EV_PUSH, at.code, at.pos, &set_word);
    stack::push_frame(&set_word, native_mark(at));
    stack::push(&set_word);
    at.pos++;
    VEK_PASS(eval_part(at, {.sub = true}));
    event(trace::EV_SET, at.code, at.pos, stack::arguments + 1, &set_word);
    VEK_PASS(handing_on_codes([&] {
        store_from_frame(&set_word);
        return Pending::none;
    }));
    at.sync();
    stack::unwind();
    return Pending::none;
}

Pending eval_set_path(Cursor& at) {
    Cell path = *at.pos;
    if (at.pos + 1 >= at.tail) fire(err::script::need_value, &path);
    event(trace::EV_PUSH, at.code, at.pos, &path);
    stack::push_frame(set_path_word(), native_mark(at));
    at.pos++;
    VEK_PASS(eval_expression(at, {.sub = true}));
    event(trace::EV_SET, at.code, at.pos, stack::arguments, &path);
    Cursor none_after = at.narrowed(0);  // a set-path calls nothing, so takes no argument
    VEK_PASS(handing_on_codes([&] { return eval_path(&path, none_after, {.set = true}); }));
    at.sync();
    stack::unwind();
    return Pending::none;
}

bool is_system_issue(const Cell* issue) {
    uint32_t symbol = symbol::resolve(word::symbol(issue));
    return symbol == symbol::resolve(fixed_words::symbol(fixed_words::Sym::system)) ||
           symbol == symbol::resolve(fixed_words::symbol(fixed_words::Sym::system_global));
}

// A call by the word at the cursor, whose value is bound, while a tracer
// listens: the general call, with its events.
Pending eval_traced_word_call(const Cell* bound, Cursor& at) {
    Cell called = *bound;
    Cell name = *at.pos++;
    return eval_code(&called, at, {.sub = true}, nullptr, &name, APPLY_NONE);
}

// The word at the cursor, whose value is bound: pushed, or called.
Pending eval_word(Cursor& at, const Cell* bound) {
    const Cell* word = at.pos;
    switch (cell_type(bound)) {
        case TYPE_UNSET:
            fire(err::script::no_value, word);
        case TYPE_OP:
            fire(err::script::no_op_arg, word);
        case TYPE_NATIVE: case TYPE_ACTION: case TYPE_FUNCTION: case TYPE_ROUTINE:
            if (trace::tracing) return eval_traced_word_call(bound, at);
            return cell_type(bound) == TYPE_NATIVE ? eval_native_word(bound, at) : eval_word_call(bound, at);
        default:
            push_value(at.code, at.pos++, bound);
            return Pending::none;
    }
}

// The word at the cursor, whose value is bound and at hand, while untraced:
// its value pushed, or its call made.
[[gnu::always_inline]] inline Pending eval_untraced_word(Cursor& at, const Cell* bound) {
    if (!type_in_set(cell_type(bound), IN_ACTIVE_WORD_VALUES)) {
        stack::push(bound);
        at.pos++;
        return Pending::none;
    }
    uint32_t type = cell_type(bound);
    if (type == TYPE_FUNCTION) return eval_word_call(bound, at);
    if (type == TYPE_NATIVE) return eval_native_word(bound, at);
    if (type == TYPE_ACTION || type == TYPE_ROUTINE) return eval_word_call(bound, at);
    return eval_word(at, bound);
}

// The paren at the cursor, its value pushed.
[[gnu::always_inline]] inline Pending eval_paren(Cursor& at) {
    const Cell* paren = at.pos++;
    VEK_PASS(run_block(paren, {}));
    at.sync();
    return Pending::none;
}

// The value of one expression, pushed at the stack top; the infix look-ahead
// is left to the caller.
Pending eval_value(Cursor& at, bool passive) {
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
// native or action. That takes a plain call of two normal arguments, the
// left one already of a type the operator takes.

// The plan of a boot operator on numbers when it may be called so: two
// normal arguments.
const CallPlan* operator_plan(const Cell* op_value) {
    const CallPlan* plan = known_plan(inline_ops.plans[inline_op_of(op_value)], op_value);
    if (!plan || plan->arity != 2) return nullptr;
    const PlanArgument* arguments = plan_arguments(plan);
    return arguments[0].mode == ARG_NORMAL && arguments[1].mode == ARG_NORMAL ? plan : nullptr;
}

// The operator's plan when the infix step may call it so on the left
// operand, else nullptr.
const CallPlan* inline_call_plan(const Cell* op_value, const Cell* left) {
    if (inline_op_of(op_value) == INLINE_NONE || !is_inline_number(left)) return nullptr;
    const CallPlan* plan = operator_plan(op_value);
    return plan && takes_type(plan_arguments(plan)[0], cell_type(left)) ? plan : nullptr;
}

// The call of the operator, its operands in its frame, as the general path
// makes it: the right operand checked, the call event, then the operation,
// inline on two numbers.
Pending run_inline_call(const Cell* op_value, const Cell* name, const PlanArgument& right_argument,
                        const Cursor& at, Cell* start) {
    Cell called;
    op::unwrap(op_value, &called);
    const Cell* right = stack::top - 1;
    check_plain_type(&called, name, right_argument, right);
    event(trace::EV_CALL, at.code, at.pos, &called, name);
    if (!is_inline_number(right)) return run_plain_native(&called);
    compute_inline(inline_op_of(op_value), start, right);
    return Pending::none;
}

// The operator at the cursor on the left operand at start, which takes the
// result. The right operand may switch tracing on: the events after it
// still fire. Untraced, a number the operator takes is computed at once,
// with nothing to check and no event.
[[gnu::always_inline]] inline Pending eval_inline_call(const Cell* op_value, const CallPlan* plan, Cursor& at,
                                                      Cell* start) {
    Cell op_cell = *op_value;  // the right operand may move the context's values
    PlanArgument right_argument = plan_arguments(plan)[1];
    Cell name = *at.pos++;
    stack::top = start;
    return run_call(&op_cell, at, {.sub = true, .infix = true}, &name, &name, [&]() __attribute__((always_inline)) {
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

// The value of the operator word at the cursor, or nullptr when no operator
// is there.
[[gnu::always_inline]] inline const Cell* operator_at(const Cursor& at) {
    return at.more() && cell_type(at.pos) == TYPE_WORD ? infix_operator(at.pos) : nullptr;
}

// The operator at the cursor, whose value is op_value, when the infix step
// does not compute it inline: the right operand takes evaluating, or a
// tracer listens, or the operator is no boot operator on numbers.
Pending call_operator(const Cell* op_value, Cursor& at, Cell* start) {
    bool right_follows = at.pos + 1 < at.tail;
    if (const CallPlan* plan = trace::tracing || !right_follows ? nullptr : inline_call_plan(op_value, start))
        return eval_inline_call(op_value, plan, at, start);
    event(trace::EV_FETCH, at.code, at.pos, at.pos);
    Cell called;
    op::unwrap(op_value, &called);
    Cell name = *at.pos++;
    stack::top = start;
    return eval_code(&called, at, {.sub = true, .infix = true}, nullptr, &name, APPLY_NONE);
}

// The operators computed inline from the cursor on; the value of the first
// that is not, or nullptr when no other operator follows. Computing them
// runs no code, so the flag is tested once, before the first.
[[gnu::always_inline]] inline const Cell* eval_inline_ops(Cursor& at, Cell* start) {
    const Cell* op_value = operator_at(at);
    while (op_value && !trace::tracing && eval_inline_op(op_value, at, start)) op_value = operator_at(at);
    return op_value;
}

// The operator at the cursor, whose value is op_value and which the infix
// step does not compute inline, and those after it. Operators apply
// strictly from left to right: each takes the value so far, at start, as
// its left operand and leaves its result there.
[[gnu::noinline]] Pending eval_operators(const Cell* op_value, Cursor& at, Cell* start) {
    do {
        VEK_PASS(call_operator(op_value, at, start));
    } while ((op_value = eval_inline_ops(at, start)));
    return Pending::none;
}

// The operators after the value at start. Those computed inline on numbers
// are computed here, inline in the expression step, each operator word
// looked up once; the first other one goes with the rest to eval_operators.
[[gnu::always_inline]] inline Pending eval_infix(Cursor& at, Cell* start) {
    const Cell* op_value = eval_inline_ops(at, start);
    return op_value ? eval_operators(op_value, at, start) : Pending::none;
}

// eval_infix out of line, where an operator seldom follows.
[[gnu::noinline]] Pending eval_infix_apart(Cursor& at, Cell* start) { return eval_infix(at, start); }

}  // namespace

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

namespace {

bool callback_traced(CallbackClass callback) {
    if (callback == CALL_EVALUATOR) return true;
    const Cell* bits = system_fields::callback_bits();
    return cell_type(bits) == TYPE_INTEGER && (uint32_t(integer::get(bits)) & callback) != 0;
}

// Whether a function runs traced: its attributes first, then whether a
// callback of its class is traced.
bool tracing_for(const Cell* function, CallbackClass callback) {
    if (function->header & function::FLAG_NO_TRACE) return false;
    if (function->header & function::FLAG_TRACE) return trace::installed;
    return trace::tracing && callback_traced(callback);
}

uint32_t body_mark(const Cursor& at) { return at.library ? stack::KIND_EVAL : stack::MARK_EVAL; }

// The rest of the block, in the <body> frame opened for it.
Pending run_in_body_frame(Cursor& at, PositionScope& scope, BlockFlags flags) {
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

// A block in a <body> frame of its own: the path that tracers see, and the
// script's top level, which scrubs the stack between its expressions.
[[gnu::noinline]] Pending eval_framed_block(const Cell* block, BlockFlags flags) {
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
[[gnu::noinline]] Pending run_traced_rest(Cursor& at, PositionScope& scope, Cell* result) {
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
[[gnu::always_inline]] inline Pending eval_word_expression(Cursor& at, ExprFlags flags) {
    const Cell* bound = cell_type(at.pos) == TYPE_WORD ? value_at_hand(at.pos) : nullptr;
    if (!bound) return eval_untraced_expression(at, flags);
    Cell* start = stack::top;
    VEK_PASS(eval_untraced_word(at, bound));
    return flags.prefix ? Pending::none : eval_infix(at, start);
}

// Whether the cell, before tail, is a word that calls something or has no
// value.
[[gnu::always_inline]] inline bool calls_at(const Cell* cell, const Cell* tail) {
    if (cell >= tail || cell_type(cell) != TYPE_WORD) return false;
    const Cell* bound = value_at_hand(cell);
    return bound && type_in_set(cell_type(bound), IN_ACTIVE_WORD_VALUES);
}

// Whether the value after the set-word at pos starts with a word that
// calls something (or has no value), or has one as its first operator's
// right operand: then no plain store can be made, and the try is skipped.
[[gnu::always_inline]] inline bool value_starts_with_call(const Cell* pos, const Cell* tail) {
    if (calls_at(pos + 1, tail)) return true;
    return pos + 3 < tail && cell_type(pos + 2) == TYPE_WORD && infix_operator(pos + 2) && calls_at(pos + 3, tail);
}

// A set-word at the cursor, as the untraced expression step takes it: a
// plain store, else the general one.
[[gnu::noinline]] Pending eval_set_word_apart(Cursor& at) {
    if (!value_starts_with_call(at.pos, at.tail) && eval_plain_set_word(at)) return Pending::none;
    return eval_general_set_word(at);
}

// A paren at the cursor and the operators after it, as the untraced
// expression step takes them.
[[gnu::noinline]] Pending eval_paren_expression(Cursor& at) {
    Cell* start = stack::top;
    VEK_PASS(eval_paren(at));
    return eval_infix(at, start);
}

// One expression of an untraced block run, its value pushed, by WordSteps.
// In a run, one that starts with a word whose value is at hand, a set-word
// or a paren (a function's body, a branch, a call's result stored) is taken
// here, without the expression step's tests of the other kinds.
[[gnu::always_inline]] inline Pending eval_block_expression(Cursor& at, WordSteps words) {
    if (words == WordSteps::apart) return eval_untraced_expression(at, {.sub = true});
    Cell* start = stack::top;
    uint32_t type = cell_type(at.pos);
    const Cell* bound = type == TYPE_WORD ? value_at_hand(at.pos) : nullptr;
    if (bound)
        VEK_PASS(eval_untraced_word(at, bound));
    else if (type == TYPE_SET_WORD)
        VEK_PASS(eval_set_word_apart(at));
    else if (type == TYPE_PAREN)
        return eval_paren_expression(at);
    else
        return eval_untraced_expression(at, {.sub = true});
    return operator_at(at) ? eval_infix_apart(at, start) : Pending::none;
}

// The expressions after the one just taken, to the tail, as run_expressions
// takes them.
[[gnu::always_inline]] inline Pending run_rest(Cursor& at, PositionScope& scope, Cell* result, WordSteps words) {
    for (;;) {
        if (trace::tracing) [[unlikely]]
            return run_traced_rest(at, scope, result);
        if (!at.more()) return Pending::none;
        scope.at(at);
        stack::top = result;
        VEK_PASS(eval_block_expression(at, words));
    }
}

// The expressions from the cursor, which stands at one, to the tail, each
// started in the result cell. The scope stands at the first already and
// moves to each next one, staying at the last once the block ends. The
// flag is tested once after each expression: while it stays off, the next
// expression takes no test of its own and the block's end fires no exit
// event; once a tracer listens, run_traced_rest takes over.
[[gnu::always_inline]] inline Pending run_expressions(Cursor& at, PositionScope& scope, Cell* result, Entry entry,
                                                      WordSteps words) {
    stack::top = result;
    if (entry == Entry::untraced)
        VEK_PASS(eval_block_expression(at, words));
    else
        VEK_PASS(eval_expression(at, {.sub = true}));
    return run_rest(at, scope, result, words);
}

// Untraced, a block runs in the frame that is already there: nothing can
// see a <body> frame but a tracer, which lists no such frame either, and
// break, continue and return look only for loop frames and return targets.
// The block still takes the room a frame would (a count towards the frame
// limit, and a result cell, where each expression starts), so that deep
// recursion ends where it did. That cell lies above whatever the frame holds
// (a function's arguments and locals). A tracer switched on by an expression
// hears the events that follow it.
// The run from the cursor, whose code cell stays put meanwhile.
[[gnu::always_inline]] inline Pending run_untraced(Cursor& at, BlockFlags flags, Entry entry, WordSteps words) {
    stack::CountedFrame counted;
    Cell* result = stack::push_cell();
    PositionScope scope(at);
    if (at.more()) {
        VEK_PASS(run_expressions(at, scope, result, entry, words));
    } else {
        make_unset(result);
        event(trace::EV_EXIT, at.code, at.pos, result);
    }
    if (flags.chain) copy_cell(result, stack::arguments);
    return Pending::none;
}

// Code that calls nothing (plain values and plain stores, each maybe
// followed by operators computed inline: a counter's step, a loop's
// condition, a branch's value) raises nothing, is not traced and never has
// its position read; nor does it allocate or edit a block.

// The block's expressions from the cursor, computed in the cell at result
// while they are such code: true when they all were, else the cursor
// stands at the first other one.
[[gnu::always_inline]] inline bool run_plain_expressions(Cursor& at, Cell* result) {
    do {
        const Cell* next = plain_expression(at.pos, at.tail, result);
        if (!next) return false;
        at.pos = next;
    } while (at.more());
    return true;
}

// How much of a block run_plain_first ran as code that calls nothing.
enum class PlainRun : uint8_t { none, some, all };

// Untraced, with room on the frame stack, the block's expressions from the
// cursor, which stands at one, run here while they are such code, in a
// result cell pushed for them, without the block's frame count and
// position, which nothing could see: all of them (their result then the
// frame's), or up to the first other one, with the result cell taken back.
[[gnu::always_inline]] inline PlainRun run_plain_start(Cursor& at) {
    Cell* result = stack::push_cell();
    const Cell* start = at.pos;
    if (run_plain_expressions(at, result)) {
        copy_cell(result, stack::arguments);
        return PlainRun::all;
    }
    stack::top = result;
    return at.pos != start ? PlainRun::some : PlainRun::none;
}

// A block run that starts as run_plain_start runs it, and run_untraced runs
// the rest from the first expression that calls something. A full frame
// stack still overflows here. For loops' blocks, which are most often such
// code.
[[gnu::always_inline]] inline Pending run_plain_first(Cursor& at, PlainRun& ran) {
    ran = PlainRun::none;
    if (!at.more() || trace::tracing || stack::frames_top >= stack::frames_limit) [[unlikely]]
        return run_untraced(at, {.chain = true}, Entry::tracing_unknown, WordSteps::apart);
    ran = run_plain_start(at);
    if (ran == PlainRun::all) return Pending::none;
    return run_untraced(at, {.chain = true}, Entry::untraced, WordSteps::apart);
}

[[gnu::always_inline]] inline Pending eval_untraced_block(const Cell* block, BlockFlags flags) {
    Cell code = *block;
    Cursor at = Cursor::at(&code, series_index(&code));
    return run_untraced(at, flags, Entry::untraced, WordSteps::in_run);
}

}  // namespace

// The block, which ran all as plain code from the cursor, again. Its value
// is computed in a cell of the machine stack (such code allocates nothing,
// so no collection can come), with no result cell pushed: the step before
// pushed and took back one at the same top, so none would overflow, and the
// loop cuts the frame back at its next step.
[[gnu::always_inline]] inline Pending LoopBlocks::run_plain_again(const Cursor& start) {
    Cursor at = start;
    Cell result;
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

namespace {

// Whether eval_block runs the block in a frame of its own.
bool runs_framed(const Cell* block) { return trace::tracing || series_node(block) == top_level.code; }

// eval_block's work once the machine stack has been checked at about this
// depth: a function's body, whose call checked it.
[[gnu::always_inline]] inline Pending run_checked_block(const Cell* block, BlockFlags flags) {
    if (runs_framed(block)) [[unlikely]]
        return eval_framed_block(block, flags);
    return eval_untraced_block(block, flags);
}

// eval_block's work, inline where a paren runs.
[[gnu::always_inline]] inline Pending run_block(const Cell* block, BlockFlags flags) {
    check_stack();
    return run_checked_block(block, flags);
}

}  // namespace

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
bool ends_loop(Pending p) { return p == Pending::brk || p == Pending::ret || p == Pending::exit; }
Pending loop_outcome(Pending p) { return p == Pending::brk ? Pending::none : p; }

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

Pending LoopBlocks::run_counted(const Cell* body, int32_t count, natives::LoopWord* word) {
    for (int32_t done = 0; done < count; ++done) {
        if (word) {
            Cell number = integer::cell(done + 1);
            word->set(&number);
            if (!word->sets_plainly()) forget_plain_runs();
        }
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

namespace {

// An expression whose value becomes the frame's result: the pushed value is
// moved there once the expression has run. Out of line, so that the common
// step, whose value stays pushed, keeps no index across its calls.
[[gnu::noinline]] Pending eval_untraced_result(Cursor& at, ExprFlags flags) {
    Cell* start = stack::top;
    uint32_t expression = at.index();
    flags.sub = true;
    VEK_PASS(eval_untraced_expression(at, flags));
    stack::set_last_only(start);
    event(trace::EV_EXPR, at.code, at.base + expression, stack::arguments);
    return Pending::none;
}

}  // namespace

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

namespace {

[[gnu::noinline]] Pending eval_framed_next(Cursor& at, NextFlags flags) {
    stack::push_frame(body_word(), native_mark(at));
    PositionScope scope(at);
    VEK_PASS(eval_expression(at));
    if (flags.sub)
        stack::unwind();
    else
        stack::unwind_last();
    return Pending::none;
}

}  // namespace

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

namespace {

constexpr uint32_t TRACE_ATTRIBUTES = function::FLAG_TRACE | function::FLAG_NO_TRACE;

// A function's body, a cell that stays put meanwhile, as run_checked_block
// runs it with chain. Untraced, a body that starts with code that calls
// nothing runs that code as run_plain_start does. The plan notes a body that
// started with a call, whose next calls skip the test.
// A decoded call step keeps the callee's body's form in kept.
[[gnu::always_inline]] inline Pending run_body_block(const Cell* body, const CallPlan* plan, Node context,
                                                     decoded::Form** kept) {
    if (runs_framed(body)) [[unlikely]]
        return eval_framed_block(body, {.chain = true});
    if (plan && plan->body_calls && !plan->body_walked) {
        if (decoded::Form* form = kept_body_form(body, plan, kept)) return exec_body(body, form, context);
    }
    Cursor at = Cursor::at(body, series_index(body));
    if (plan && !plan->body_calls && at.more() && stack::frames_top < stack::frames_limit) {
        PlainRun ran = run_plain_start(at);
        if (ran == PlainRun::all) return Pending::none;
        if (ran == PlainRun::none) note_body_calls(plan);
    }
    return run_untraced(at, {.chain = true}, Entry::untraced, WordSteps::in_run);
}

// An interpreted function's body, between its prolog and epilog events.
[[gnu::always_inline]] inline Pending run_body(const Cell& function, const Cell* name, const CallPlan* plan,
                                               Node context = Node::none, decoded::Form** kept = nullptr) {
    Cell body = *function::read_body(&function);
    event(trace::EV_PROLOG, &body, nullptr, &function, name);
    Pending p = Pending::none;
    if (cell_type(&body) == TYPE_BLOCK)
        p = run_body_block(&body, plan, context, kept);
    else
        make_unset(stack::arguments);
    event(trace::EV_EPILOG, &body, nullptr, &function, name);
    return p;
}

// The body of a function whose attributes or callback class decide whether
// it runs traced; the tracing state comes back after it. Kept out of line,
// so that the evaluator's plain calls keep the state as it is for nothing.
[[gnu::noinline]] Pending run_body_traced_for(const Cell& function, const Cell* name, CallbackClass callback) {
    trace::Scope traced(tracing_for(&function, callback));
    return run_body(function, name, nullptr);
}

// call_function's work on an interpreted function, a cell that stays put
// meanwhile; inline in the evaluator's own calls, which pass its plan.
[[gnu::always_inline]] inline Pending run_function(const Cell& function, const Cell* name, CallbackClass callback,
                                                   const CallPlan* plan, decoded::Form** kept = nullptr) {
    // The context's words read this call's cells while it runs.
    Node context = function::context_node(&function);
    stack::CallFrame* frame = stack::frames_top - 1;
    frame->function_context = context;
    frame->saved_values = context::stack_values(context::read_cell_of(context));
    context::point_stack_values(context, region::off_unchecked(stack::arguments));

    bool callback_events = callback != CALL_EVALUATOR && callback_traced(callback);
    if (callback_events) trace::fire_call(&function, name);
    // The frame stack never moves: the frame stays put while the body runs,
    // and is the top frame again when it ends.
    frame->header |= stack::FRAME_RETURN_TARGET;
    bool keeps_tracing = callback == CALL_EVALUATOR && !(function.header & TRACE_ATTRIBUTES);
    Pending p =
        keeps_tracing ? run_body(function, name, plan, context, kept) : run_body_traced_for(function, name, callback);
    // break and continue have already left this frame, and its context was
    // restored on the way.
    if (p == Pending::brk || p == Pending::cont) return p;
    if (p != Pending::none) returns++;
    // The evaluator pops the frame next, which takes the flag with it.
    if (callback != CALL_EVALUATOR) frame->header &= ~stack::FRAME_RETURN_TARGET;
    context::point_stack_values(context, frame->saved_values);
    if (callback_events) trace::fire_return(name);
    return Pending::none;
}

// A function's part once its arguments are in its frame: it gets its
// locals and its body runs. Inline in the plain call step, as most plain
// calls of user code call a function.
[[gnu::always_inline]] inline Pending run_plain_function(const Cell* function, const CallPlan* plan,
                                                         const Cursor& at, const Cell* frame_name, const Cell* ref) {
    // Most functions have neither refinements nor locals: each is tested here
    // before a call to push them.
    if (plan->absent != 0) push_absent(plan);
    event(trace::EV_CALL, at.code, at.pos, function, ref);
    if (plan->locals > 0) function::init_locals(plan->locals);
    return run_function(*function, frame_name, CALL_EVALUATOR, plan);
}

// Any other callable's part: a native or action runs, a routine gets its
// locals and runs.
Pending run_plain(const Cell* function, const CallPlan* plan, const Cursor& at, const Cell* ref) {
    if (cell_type(function) == TYPE_ROUTINE) {
        push_absent(plan);
        event(trace::EV_CALL, at.code, at.pos, function, ref);
        function::init_locals(plan->locals);
        routine::call(function);
        return Pending::none;
    }
    event(trace::EV_CALL, at.code, at.pos, function, ref);
    return run_plain_native(function);
}

// The plan of a call that may take the plain path: no path, no apply, no
// tracer listening, a callable other than an operator, and its plan built.
const CallPlan* plain_call_plan(const Cell* called, const Cell* path, ApplyMode apply) {
    if (path || apply != APPLY_NONE || trace::tracing) return nullptr;
    uint32_t type = cell_type(called);
    if (type != TYPE_NATIVE && type != TYPE_ACTION && type != TYPE_FUNCTION && type != TYPE_ROUTINE) return nullptr;
    return plain_plan(called);
}

// A call with no refinement named and no tracer at its start: the general
// call's steps in the same order, fetching the arguments by the plan. The
// plan's bytes never change, and the stack scan keeps its buffer in place
// while this frame points into it. The value called is a copy that stays
// put meanwhile; the frame is named frame_name and the call reported by ref.
// Inline in both kinds of call site, so that a word's call tests nothing
// about its name.
[[gnu::always_inline]] inline Pending run_plain_call(const Cell* function, const CallPlan* plan, Cursor& at,
                                                     CallFlags flags, const Cell* frame_name, const Cell* ref) {
    check_stack();
    return run_call(function, at, flags, frame_name, ref, [&]() __attribute__((always_inline)) {
        if (flags.infix)
            VEK_PASS(fetch_plain_args(function, plan, at, true, frame_name));
        else
            VEK_PASS(fetch_call_args(function, plan, plan_arguments(plan), at, frame_name));
        if (cell_type(function) == TYPE_FUNCTION) return run_plain_function(function, plan, at, frame_name, ref);
        return run_plain(function, plan, at, ref);
    });
}

Pending eval_plain_call(const Cell* called, const CallPlan* plan, Cursor& at, CallFlags flags, const Cell* name) {
    Cell function = *called;
    const Cell* frame_name = name && cell_type(name) == TYPE_WORD ? name : anon_word();
    // An unnamed call is reported by the value called.
    return run_plain_call(&function, plan, at, flags, frame_name, frame_name == name ? name : &function);
}

// Every other call: refinements named by a path or apply, an operator that
// apply calls, a tracer listening, or a callable's first call, which builds
// its plan. Kept out of line, so that plain calls save no registers for it.
[[gnu::noinline]] Pending eval_general_call(const Cell* called, Cursor& at, CallFlags flags, const Cell* path,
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
    return run_call(&function, at, flags, frame_name, ref, [&]() __attribute__((always_inline)) {
        VEK_PASS(fetch_args(&function, at, path, path_rest, apply, flags.infix, frame_name, ref));
        if (cell_type(&function) == TYPE_ROUTINE) routine::call(&function);
        if (cell_type(&function) == TYPE_FUNCTION) return call_function(&function, frame_name, CALL_EVALUATOR);
        return Pending::none;
    });
}

}  // namespace

Pending eval_code(const Cell* called, Cursor& at, CallFlags flags, const Cell* path, const Cell* name,
                  ApplyMode apply, uint32_t path_rest) {
    if (const CallPlan* plan = plain_call_plan(called, path, apply)) return eval_plain_call(called, plan, at, flags, name);
    return eval_general_call(called, at, flags, path, name, apply, path_rest);
}

namespace {

// A call by the word at the cursor, whose value is bound: it names the
// call's frame and reports it. No path, no apply, no tracer listening (the
// caller has found none), and a callable other than an operator, as
// eval_code would find. The value called and the word are copied first,
// into cells that stay put while the call runs and go with it.
[[gnu::noinline]] Pending eval_word_call(const Cell* bound, Cursor& at) {
    Cell called = *bound;
    Cell name = *at.pos++;
    if (const CallPlan* plan = plain_plan(&called))
        return run_plain_call(&called, plan, at, {.sub = true}, &name, &name);
    return eval_general_call(&called, at, {.sub = true}, nullptr, &name, APPLY_NONE, 1);
}

// ---------------------------------------------------------------- decoded blocks
// A function's body that starts with a call (a conditional among them), and
// the branches and parens its decoded steps run, are decoded at their first
// untraced run in a collection cycle (decoded.h): where each expression
// starts and ends, and what its call needs that the walker would look up
// again at every run. The running function's own words are read from its
// frame's cells, and the commonest arguments (such a word, an operator on
// numbers, an integer) are computed without the plain-code helpers. Later runs
// take the expressions from the form and keep all the walker keeps: the same
// pushes, frames, frame count and position, so that the walker can take
// over at any step. The form is trusted while its block's buffer, the
// buffer's write count and the collection cycle stay as they were: the
// executor checks them at the block's entry and after each part of a step
// that ran code. A step whose words no longer hold what they held (the
// callee, the conditional, an operator, an argument that now calls) is the
// walker's, from its start, with all after it; so is the rest of the block
// once a check fails or a tracer listens.

using decoded::Form;
using decoded::Step;
using decoded::StepKind;

// What a decoded run keeps of its block across the code its steps run.
struct DecodedRun {
    const Cell* code;   // the block cell, which stays put
    const Cell* cells;  // its first cell
    const Cell* tail;
    Form* form;         // read only while the cycle is still the one it was made in
    uint32_t cycle;
    // The function whose body runs (the body itself, or a branch or paren
    // of it): its context, whose values are its frame's cells from locals
    // on while the run lasts.
    Node context;
    const Cell* locals;
};

// A word's value as value_at_hand finds it; one of the running function's
// own words is read straight from its cells.
struct RunLookup {
    const DecodedRun& run;
    [[gnu::always_inline]] const Cell* operator()(const Cell* word) const {
        uint32_t index = word::index(word);
        if (word::context(word) == run.context && int32_t(index) >= 0) return run.locals + index;
        return value_at_hand(word);
    }
};

// Both 16 bytes equal.
[[gnu::always_inline]] inline bool same_cell(const Cell* a, const Cell* b) {
    uint64_t a_words[2];
    uint64_t b_words[2];
    std::memcpy(a_words, a, sizeof(Cell));
    std::memcpy(b_words, b, sizeof(Cell));
    return ((a_words[0] ^ b_words[0]) | (a_words[1] ^ b_words[1])) == 0;
}

// Nothing the form relies on has changed, and no tracer listens.
[[gnu::always_inline]] inline bool run_holds(const DecodedRun& run) {
    if (trace::tracing || memory::collection_cycle != run.cycle) return false;
    uint32_t buffer = decoded::buffer_offset(series_node(run.code));
    return buffer == run.form->buffer && decoded::buffer_at(buffer)->writes == run.form->buffer_writes;
}

// The walker's cursor at the index, over the block as it now is: its tail
// stays where the run's was unless the block has shrunk below it, as the
// walker's own cursor keeps it.
Cursor resume_cursor(const DecodedRun& run, uint32_t index) {
    Cursor at = Cursor::at(run.code, index);
    const Cell* tail = at.base + (run.tail - run.cells);
    if (tail < at.tail) at.tail = tail;
    if (at.pos > at.tail) at.pos = at.tail;
    return at;
}

// The rest of the run by the walker, from the expression at the index,
// which has not begun.
[[gnu::noinline]] Pending walk_from(const DecodedRun& run, PositionScope& scope, Cell* result, uint32_t index) {
    Cursor at = resume_cursor(run, index);
    stack::top = result;
    if (!at.more()) return run_rest(at, scope, result, WordSteps::in_run);
    scope.at(at);
    return run_expressions(at, scope, result, Entry::tracing_unknown, WordSteps::in_run);
}

// The rest of the run by the walker, within an expression whose value so
// far is at start: the operators from the index on, then the expressions
// after it.
[[gnu::noinline]] Pending walk_after(const DecodedRun& run, PositionScope& scope, Cell* result, uint32_t index,
                                     Cell* start) {
    Cursor at = resume_cursor(run, index);
    if (operator_at(at)) VEK_PASS(eval_infix_apart(at, start));
    return run_rest(at, scope, result, WordSteps::in_run);
}

// A call's return event, heard only when the call switched tracing on.
[[gnu::noinline]] void report_return(const DecodedRun& run, uint32_t index, const Cell* ref) {
    Cursor at = resume_cursor(run, index);
    event(trace::EV_RETURN, at.code, at.pos, stack::top - 1, ref);
}

// ---- decoding

// Past the plain code at pos (a plain value, maybe with operators computed
// inline), or nullptr: computed into a scratch cell, as such code stores
// nothing but a set-word, which it may not start with here.
const Cell* plain_operand_end(const Cell* pos, const Cell* tail) {
    if (pos >= tail || cell_type(pos) == TYPE_SET_WORD) return nullptr;
    Cell scratch;
    return plain_expression(pos, tail, &scratch);
}

// The operand at pos when it is a quick one (decoded.h), ending at end,
// before tail.
decoded::Operand quick_operand_at(const Cell* pos, const Cell* end, const Cell* tail) {
    decoded::Operand quick{};
    if (end - pos != 3 || cell_type(pos) != TYPE_WORD || cell_type(pos + 1) != TYPE_WORD ||
        cell_type(pos + 2) != TYPE_INTEGER)
        return quick;
    Node context = word::context(pos);
    if (context == context::global || context == Node::none || int32_t(word::index(pos)) < 0) return quick;
    if (word::context(pos + 1) != context::global || int32_t(word::index(pos + 1)) < 0) return quick;
    const Cell* op_value = infix_operator(pos + 1);
    if (!op_value || inline_op_of(op_value) == INLINE_NONE) return quick;
    bool word_after = end < tail && cell_type(end) == TYPE_WORD;
    return {true, word_after, uint8_t(inline_op_of(op_value)), context, word::index(pos), word::index(pos + 1),
            integer::get(pos + 2)};
}

// A quick operand, ending at end, computed into out, when its word is the
// running function's and holds an integer!, its operator word holds what it
// held, and no operator has come to follow it.
[[gnu::always_inline]] inline bool quick_operand(const decoded::Operand& quick, const DecodedRun& run,
                                                 const Cell* end, Cell* out) {
    if (quick.context != run.context || (quick.word_after && infix_operator(end))) return false;
    const Cell* left = run.locals + quick.local;
    const Cell* op_value = context::global_values_base() + quick.op_index;
    if (cell_type(left) != TYPE_INTEGER || cell_type(op_value) != TYPE_OP || inline_op_of(op_value) != quick.op)
        return false;
    compute_integers(InlineOp(quick.op), out, integer::get(left), quick.right);
    return true;
}

const Cell* decode_call(Step& step, const Cell* bound, const Cell* cells, const Cell* pos, const Cell* tail) {
    const CallPlan* plan = plain_plan(bound);
    if (!plan || plan->arity > decoded::MAX_PARTS) return nullptr;
    const PlanArgument* arguments = plan_arguments(plan);
    const Cell* next = pos + 1;
    for (uint32_t i = 0; i < plan->arity; i++) {
        const Cell* operand = next;
        if (arguments[i].mode != ARG_NORMAL || !(next = plain_operand_end(next, tail))) return nullptr;
        step.ends[i] = uint16_t(next - cells);
        step.operands[i] = quick_operand_at(operand, next, tail);
    }
    step.kind = StepKind::call;
    step.parts = uint8_t(plan->arity);
    step.callee = *bound;
    step.plan = plan;
    step.children[0] = nullptr;
    return next;
}

const Cell* decode_conditional(Step& step, const Cell* bound, const Cell* cells, const Cell* pos, const Cell* tail) {
    uint8_t control = control_of(bound);
    if (control >= CONDITIONALS) return nullptr;
    const CallPlan* plan = known_plan(control_natives.plans[control], bound);
    if (!plan || plan->arity < 2 || plan->arity - 1 > decoded::MAX_PARTS) return nullptr;
    ArgumentModes& modes = control_natives.modes[control];
    if (modes == MODES_UNREAD) modes = modes_of(control, plan);
    const Cell* next = modes == MODES_CONDITIONAL ? plain_operand_end(pos + 1, tail) : nullptr;
    uint32_t blocks = plan->arity - 1;
    if (!next || uint32_t(tail - next) < blocks) return nullptr;
    for (uint32_t i = 0; i < blocks; i++)
        if (cell_type(next + i) != TYPE_BLOCK) return nullptr;
    step.kind = StepKind::conditional;
    step.parts = uint8_t(blocks);
    step.control = control;
    step.plan = plan;
    step.ends[0] = uint16_t(next - cells);
    step.operands[0] = quick_operand_at(pos + 1, next, tail);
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
    while (count < decoded::MAX_PARTS && next + 1 < tail && cell_type(next) == TYPE_WORD) {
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

// The block's form, made now from its head: its steps up to the first
// expression the walker takes, which a rest step stands for. nullptr for a
// block not run from its head, an empty one, or when the forms of this
// cycle fill their room.
[[gnu::noinline]] Form* decode_block(const Cell* block) {
    Node node = series_node(block);
    uint32_t buffer_offset = decoded::buffer_offset(node);
    const SeriesBuffer* buffer = decoded::buffer_at(buffer_offset);
    uint32_t length = buffer->length();
    if (series_index(block) != 0 || length == 0 || length > UINT16_MAX) return nullptr;
    Form* form = decoded::start(decoded::MAX_STEPS);
    if (!form) return nullptr;
    const Cell* cells = buffer->cells();
    const Cell* tail = cells + length;
    uint32_t count = 0;
    for (const Cell* pos = cells; pos < tail && count < decoded::MAX_STEPS;) {
        Step& step = form->steps[count++];
        pos = decode_step(step, cells, pos, tail);
        if (!pos) {
            step.kind = StepKind::rest;
            step.end = uint16_t(length);
            break;
        }
    }
    for (uint32_t i = 0; i < count; i++) {
        Step& step = form->steps[i];
        bool last = i + 1 == count;
        bool more = step.end < length;
        step.after = uint8_t((last ? decoded::AFTER_LAST : 0) | (last && more ? decoded::AFTER_MORE : 0) |
                             (more && cell_type(cells + step.end) == TYPE_WORD ? decoded::AFTER_WORD : 0));
    }
    form->node = node;
    form->buffer = buffer_offset;
    form->buffer_writes = buffer->writes;
    form->length = uint16_t(length);
    form->count = uint16_t(count);
    form->library = (buffer->flags & BUF_LIBRARY) != 0;
    decoded::keep(form);
    return form;
}

// A block that a step of a form runs again: its form from the step, made
// again when its block changed since. The step's form was made in this
// cycle and still fits its own block, so the block cell is the one the
// child was made for, in this cycle too.
[[gnu::always_inline]] inline bool child_fits(const Form* child, const Cell* block) {
    uint32_t buffer = decoded::buffer_offset(series_node(block));
    return child->buffer == buffer && child->buffer_writes == decoded::buffer_at(buffer)->writes;
}

[[gnu::always_inline]] inline Form* child_form(Form*& child, const Cell* block) {
    if (child && child_fits(child, block)) [[likely]]
        return child;
    return child = decode_block(block);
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

[[gnu::always_inline]] inline decoded::Form* kept_body_form(const Cell* body, const CallPlan* plan, Form** kept) {
    if (kept && *kept && (*kept)->node == series_node(body) && series_index(body) == 0 && child_fits(*kept, body))
        [[likely]]
        return *kept;
    return find_body_form(body, plan, kept);
}

// ---- running

Pending run_paren_child(Form*& child, const Cell* paren, const DecodedRun& parent);
Pending run_branch_child(Form*& child, const Cell* block, const DecodedRun& parent);

// The call sequence of a decoded step, as run_call opens a call and
// end_call closes it: the value called goes to the slot, below the count
// cells of its arguments, already computed there; its frame is named by the
// word and marked as a call of the type; run_called runs it with the copies
// of both that the call keeps.
template <class RunCalled>
[[gnu::always_inline]] inline Pending decoded_call(const Cell* bound, uint32_t type, const Cell* word, Cell* slot,
                                                   uint32_t count, const DecodedRun& run, uint32_t end,
                                                   RunCalled run_called) {
    check_stack();
    Cell called = *bound;
    Cell name = *word;
    *slot = called;
    stack::top = slot + 1;
    stack::push_frame(&name, call_mark(type, run.form->library));
    stack::top = slot + 1 + count;
    VEK_PASS(run_called(called, name));
    stack::unwind();
    if (trace::tracing) [[unlikely]]
        report_return(run, end, &name);
    copy_cell(slot + 1, slot);
    stack::top = slot + 1;
    return Pending::none;
}

// The call of a function as run_plain_call makes it, its arguments already
// computed into the cells above the slot.
[[gnu::always_inline]] inline Pending call_decoded(const Cell* bound, const CallPlan* plan, Cell* slot, const Cell* word,
                                                   const DecodedRun& run, uint32_t end, Form** body) {
    return decoded_call(bound, TYPE_FUNCTION, word, slot, plan->arity, run, end,
                        [&](const Cell& called, const Cell& name) __attribute__((always_inline)) {
                            const PlanArgument* arguments = plan_arguments(plan);
                            for (uint32_t i = 0; i < plan->arity; i++)
                                check_plain_type(&called, &name, arguments[i], slot + 1 + i);
                            if (plan->absent != 0) push_absent(plan);
                            if (plan->locals > 0) function::init_locals(plan->locals);
                            return run_function(called, &name, CALL_EVALUATOR, plan, body);
                        });
}

// A call step, when its word still holds the function it held and its
// arguments are still plain code ending where they ended; else false, with
// nothing done. The arguments are computed above the top first: such code
// runs nothing, so that nothing is undone when it is not.
[[gnu::always_inline]] inline bool exec_call(Step& step, const DecodedRun& run, Pending& p) {
    const Cell* word = run.cells + step.start;
    const Cell* bound = value_at_hand(word);
    if (!bound || !same_cell(bound, &step.callee)) return false;
    Cell* slot = stack::top;
    if (stack::arguments_end - slot <= ptrdiff_t(step.parts) + 1) return false;
    const Cell* pos = word + 1;
    for (uint32_t i = 0; i < step.parts; i++) {
        const Cell* end = run.cells + step.ends[i];
        if (step.operands[i].quick && quick_operand(step.operands[i], run, end, slot + 1 + i)) {
            pos = end;
            continue;
        }
        pos = plain_value_and_operators(pos, run.tail, slot + 1 + i, RunLookup{run});
        if (pos != end) return false;
    }
    p = call_decoded(bound, step.plan, slot, word, run, step.end, &step.children[0]);
    return true;
}

// The value of a branch of one plain value whose form still fits it, as
// run_branch_block pushes it; else nullptr.
[[gnu::always_inline]] inline const Cell* single_plain_value(const Form* child, const Cell* block,
                                                             const DecodedRun& run) {
    if (child->length != 1 || runs_framed(block) || stack::frames_top >= stack::frames_limit ||
        !child_fits(child, block))
        return nullptr;
    const SeriesBuffer* buffer = decoded::buffer_at(child->buffer);
    memory::check_writes_noted(buffer);
    return inline_plain_value(buffer->cells(), RunLookup{run});
}

// The conditional as eval_native_word and run_control make it, its
// condition and blocks already above the slot.
[[gnu::always_inline]] inline Pending call_conditional(const Cell* bound, Step& step, Cell* slot, const Cell* word,
                                                       const DecodedRun& run) {
    return decoded_call(bound, TYPE_NATIVE, word, slot, 1 + step.parts, run, step.end,
                        [&](const Cell& called, const Cell& name) __attribute__((always_inline)) {
                            check_plain_type(&called, &name, *plan_arguments(step.plan), slot + 1);
                            const Cell* branch = natives::chosen_branch(Intrinsic(step.control + 1));
                            if (!branch) {
                                none::box();
                                return Pending::none;
                            }
                            Form*& child = step.children[branch - (slot + 2)];
                            const Cell* value = child ? single_plain_value(child, branch, run) : nullptr;
                            if (!value) return run_branch_child(child, branch, run);
                            copy_cell(stack::push(value), stack::arguments);
                            return Pending::none;
                        });
}

// A conditional step, when its word still holds the conditional it held,
// its condition is still plain code ending where it ended and no operator
// follows its blocks; else false, with nothing done.
[[gnu::always_inline]] inline bool exec_conditional(Step& step, const DecodedRun& run, Pending& p) {
    const Cell* word = run.cells + step.start;
    const Cell* bound = value_at_hand(word);
    if (!bound || control_of(bound) != step.control) return false;
    Cell* slot = stack::top;
    if (stack::arguments_end - slot <= ptrdiff_t(step.parts) + 2) return false;
    const Cell* blocks = run.cells + step.ends[0];
    if (!step.operands[0].quick || !quick_operand(step.operands[0], run, blocks, slot + 1)) {
        if (plain_value_and_operators(word + 1, run.tail, slot + 1, RunLookup{run}) != blocks) return false;
    }
    const Cell* next = run.cells + step.end;
    if ((step.after & decoded::AFTER_WORD) && infix_operator(next)) return false;
    slot[2] = blocks[0];
    if (step.parts == 2) slot[3] = blocks[1];
    for (uint32_t i = 2; i < step.parts; i++) slot[2 + i] = blocks[i];
    p = call_conditional(bound, step, slot, word, run);
    return true;
}

// An operator after a paren whose right operand is a paren, as
// eval_inline_call calls it; false, with nothing done, when it would not.
[[gnu::always_inline]] inline bool call_paren_operator(const Cell* op_value, decoded::Operator& op, const Cell* word,
                                                       const DecodedRun& run, Cell* start, Pending& p) {
    const CallPlan* plan = op.plan;
    if (!plan || !is_inline_number(start) || !takes_type(plan_arguments(plan)[0], cell_type(start))) return false;
    Cell op_cell = *op_value;
    PlanArgument right_argument = plan_arguments(plan)[1];
    Cell name = *word;
    uint32_t past = op.at + 2u;
    stack::top = start;
    stack::push_frame(&name, call_mark(TYPE_OP, run.form->library));
    stack::keep();
    p = run_paren_child(op.right, word + 1, run);
    if (p != Pending::none) return true;
    const Cell* right = stack::top - 1;
    if (!trace::tracing && is_inline_number(right) && takes_type(right_argument, cell_type(right))) {
        compute_inline(inline_op_of(&op_cell), start, right);
    } else {
        Cursor at = resume_cursor(run, past);
        p = run_inline_call(&op_cell, &name, right_argument, at, start);
        if (p != Pending::none) return true;
    }
    stack::unwind();
    if (trace::tracing) [[unlikely]]
        report_return(run, past, &name);
    return true;
}

// A paren step: the paren, then its operators while their words hold the
// operators they held and compute them. The walker takes the rest of the
// expression from the first that does not, or once code run by a paren
// changed what the form relies on: the operators follow the paren two cells
// apart, so that where the walker goes on is known without the form.
[[gnu::always_inline]] inline Pending exec_paren(Step& step, const DecodedRun& run, PositionScope& scope,
                                                 Cell* result, bool& walked) {
    Cell* start = stack::top;
    uint32_t first = step.start + 1u;
    uint32_t resume = first;
    uint32_t parts = step.parts;
    VEK_PASS(run_paren_child(step.children[0], run.cells + step.start, run));
    bool ran = true;
    for (uint32_t i = 0; i < parts; i++, resume += 2) {
        if (ran && !run_holds(run)) break;
        decoded::Operator& op = step.operators[i];
        const Cell* word = run.cells + resume;
        const Cell* op_value = infix_operator(word);
        if (!op_value || inline_op_of(op_value) != InlineOp(op.op)) break;
        ran = op.paren;
        if (!ran) {
            if (!inline_op_at(op_value, word, run.tail, start, RunLookup{run})) break;
            continue;
        }
        Pending p = Pending::none;
        if (!call_paren_operator(op_value, op, word, run, start, p)) break;
        VEK_PASS(p);
    }
    if (resume == first + 2 * parts) return Pending::none;
    walked = true;
    return walk_after(run, scope, result, resume, start);
}

// Whether an operator follows the step that ends at the index: the walker
// then applies it to the step's value.
[[gnu::always_inline]] inline bool operator_follows(const DecodedRun& run, uint32_t end) {
    const Cell* next = run.cells + end;
    return next < run.tail && cell_type(next) == TYPE_WORD && infix_operator(next);
}

// The form's steps, as run_expressions takes a block's expressions, each
// started in the result cell; the walker takes the rest from the first
// that the executor does not take.
[[gnu::always_inline]] inline Pending exec_steps(Form* form, const DecodedRun& run, PositionScope& scope,
                                                 Cell* result) {
    for (Step* step = form->steps;; step++) {
        uint32_t start = step->start;
        uint32_t end = step->end;
        uint8_t after = step->after;
        scope.at(start);
        stack::top = result;
        Pending p = Pending::none;
        bool taken = false;
        bool walked = false;
        switch (step->kind) {
            case StepKind::call: taken = exec_call(*step, run, p); break;
            case StepKind::conditional: taken = exec_conditional(*step, run, p); break;
            case StepKind::paren:
                taken = true;
                p = exec_paren(*step, run, scope, result, walked);
                break;
            case StepKind::rest: break;
        }
        if (!taken) return walk_from(run, scope, result, start);
        if (p != Pending::none || walked) return p;
        if (!run_holds(run) || (after & decoded::AFTER_MORE) ||
            ((after & decoded::AFTER_WORD) && operator_follows(run, end)))
            return walk_after(run, scope, result, end, result);
        if (after & decoded::AFTER_LAST) return Pending::none;
    }
}

// A decoded block run from its form, which fits it, as run_untraced runs
// it (run_branch_block, for a branch of one plain value). Inline in the
// three places where a decoded run starts: a function's body, a branch and
// a paren, so that a step's call takes one C++ activation.
[[gnu::always_inline]] inline Pending exec_block(const Cell* block, Form* form, BlockFlags flags, Node context,
                                                 const Cell* locals) {
    Cell code = *block;
    const SeriesBuffer* buffer = decoded::buffer_at(form->buffer);
    memory::check_writes_noted(buffer);
    const Cell* cells = buffer->cells();
    DecodedRun run{&code, cells, cells + form->length, form, form->cycle, context, locals};
    if (form->length == 1) {
        const Cell* value = inline_plain_value(cells, RunLookup{run});
        if (value && stack::frames_top < stack::frames_limit) {
            Cell* pushed = stack::push(value);
            if (flags.chain) copy_cell(pushed, stack::arguments);
            return Pending::none;
        }
    }
    stack::CountedFrame counted;
    Cell* result = stack::push_cell();
    PositionScope scope(&code, 0, form->library);
    VEK_PASS(exec_steps(form, run, scope, result));
    if (flags.chain) copy_cell(result, stack::arguments);
    return Pending::none;
}

// A function's body, whose frame's cells start at the current frame's base.
[[gnu::noinline]] Pending exec_body(const Cell* body, Form* form, Node context) {
    return exec_block(body, form, {.chain = true}, context, stack::arguments);
}

// A paren, as eval_paren runs it.
[[gnu::noinline]] Pending run_paren_child(Form*& child, const Cell* paren, const DecodedRun& parent) {
    check_stack();
    if (runs_framed(paren)) [[unlikely]]
        return eval_framed_block(paren, {});
    Form* form = child_form(child, paren);
    return form ? exec_block(paren, form, {}, parent.context, parent.locals) : eval_untraced_block(paren, {});
}

// A conditional's branch, as run_branch runs it.
[[gnu::noinline]] Pending run_branch_child(Form*& child, const Cell* block, const DecodedRun& parent) {
    try {
        if (runs_framed(block)) [[unlikely]]
            return eval_framed_block(block, {.chain = true});
        Form* form = child_form(child, block);
        return form ? exec_block(block, form, {.chain = true}, parent.context, parent.locals) : run_branch_block(block);
    } catch (const VekThrow& thrown) {
        if (thrown.code >= CODE_EXIT && thrown.code <= CODE_BREAK) return Pending(thrown.code);
        throw;
    }
}

}  // namespace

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

namespace {

// The boot value of the global word.
Cell boot_value(const char* word) { return *context::get_global_cell(symbol::make(word)); }

// The arithmetic actions among the inline operators, by their slots.
void remember_inline_actions() {
    for (const boot_table::ActionEntry& entry : boot_table::action_entries)
        for (const InlineAction& action : INLINE_ACTIONS)
            if (entry.slot == action.slot && action.slot < std::size(inline_ops.by_action)) {
                inline_ops.boot[action.op] = boot_value(entry.name);
                inline_ops.by_action[action.slot] = action.op;
            }
}

// The comparisons among the inline operators, and the control natives, whose
// global cells are tagged, by natives.def's intrinsic column.
void remember_intrinsic_natives() {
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
void tag_boot_operators() {
    for (const boot_table::OperatorEntry& entry : boot_table::operator_entries) {
        Cell* value = context::get_global_cell(symbol::make(entry.name));
        Cell source;
        op::unwrap(value, &source);
        op::set_inline_tag(value, inline_tag_for(&source));
    }
}

}  // namespace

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
