// What the evaluator's walker (evaluator.cpp) shares with the decoder and
// the executor of decoded blocks (decoder.cpp, executor.cpp), which take
// over its commonest cases and hand back to it: the look-ups and plain-code
// helpers that compute arguments, the operators on numbers, the tables of
// the boot control natives, and the untraced runs of blocks and function
// bodies that a decoded run starts or resumes. Internal to runtime/eval:
// every other module includes evaluator.h.
//
// A helper is inline here where the walker's hot paths inlined it; one
// declared without a body is out of line on purpose, in evaluator.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/actions/dispatch.h"
#include "runtime/core/cell.h"
#include "runtime/core/stack.h"
#include "runtime/core/system.h"
#include "runtime/datatypes/callable/frames.h"
#include "runtime/datatypes/callable/function.h"
#include "runtime/datatypes/callable/native.h"
#include "runtime/datatypes/callable/op.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/number/float.h"
#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/eval/args_cache.h"
#include "runtime/eval/decoded.h"
#include "runtime/eval/evaluator.h"
#include "runtime/eval/trace.h"
#include "runtime/natives/natives.h"

namespace vek::eval::walker {

using trace::event;

// Whether the frame stack has room for one more frame. A shortcut that
// pushes no frame of its own takes it only then, so that a full frame stack
// still overflows where the walk would push the frame.
[[gnu::always_inline]] inline bool frame_room() { return stack::frames_top < stack::frames_limit; }

// ---------------------------------------------------------------- where the walker is
// The script's code, only compared with the blocks evaluated, and what
// decides when the stack below them is scrubbed.
struct TopLevel {
    Node code = Node::none;
    uint32_t expressions = 0;  // begun so far
    uint32_t collections = 0;  // memory::collection_cycle at the last expression
};
inline TopLevel top_level;

// Function calls that a return or an exit ended (returns_handled).
inline uint64_t returns = 0;

// Whether eval_block runs the block in a frame of its own.
inline bool runs_framed(const Cell* block) { return trace::tracing || series_node(block) == top_level.code; }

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
// looks it up; a decoded run (executor.cpp) reads the running function's own
// words from its cells.
struct AtHand {
    [[gnu::always_inline]] const Cell* operator()(const Cell* word) const { return value_at_hand(word); }
};

// ---------------------------------------------------------------- plain values
// What an expression is when it calls nothing: a value that evaluates to
// itself, or a word holding such a value. The walker's fast paths push it or
// store it straight away; everything else, and all that would raise, takes
// eval_value.

constexpr uint64_t CALLABLE_TYPES = types::members(types::ANY_FUNCTION);
// eval_word and eval_value switch on the callable types by case label, op!
// apart: this holds their labels to the type list.
static_assert(CALLABLE_TYPES == (type_bit(TYPE_OP) | type_bit(TYPE_NATIVE) | type_bit(TYPE_ACTION) |
                                 type_bit(TYPE_FUNCTION) | type_bit(TYPE_ROUTINE)));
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
const Cell* plain_value(const Cell* cell);

// ---------------------------------------------------------------- operators on numbers
// The boot operators that the infix step computes itself when both operands
// are integer! or float!: the actions' own kernels on the left operand's
// cell, without an argument fetch. Such an operator carries its InlineOp in
// its cell (op::inline_tag), noted when it is made from a source that shares
// its internal block with the boot value, as only the boot value and
// operators made from the same native or action do; the boot values are kept
// alive (evaluator.cpp), so that block is never reused.

enum InlineOp : uint8_t {
    INLINE_ADD, INLINE_SUBTRACT, INLINE_MULTIPLY, INLINE_EQUAL, INLINE_NOT_EQUAL, INLINE_STRICT_EQUAL,
    INLINE_LESSER, INLINE_GREATER, INLINE_LESSER_EQUAL, INLINE_GREATER_EQUAL, INLINE_OPS, INLINE_NONE = 0xFF,
};
constexpr int32_t INLINE_OP_CODES[INLINE_OPS] = {
    integer::OP_ADD,    integer::OP_SUBTRACT, integer::OP_MULTIPLY, actions::COMP_EQUAL,
    actions::COMP_NOT_EQUAL, actions::COMP_STRICT_EQUAL, actions::COMP_LESSER, actions::COMP_GREATER,
    actions::COMP_LESSER_EQUAL, actions::COMP_GREATER_EQUAL,
};

// A boot native's plan, copied at its first planned call by the evaluator: the plan made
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
inline const CallPlan* known_plan(KnownPlan& copy, const Cell* callable) {
    if (copy.known) [[likely]]
        return &copy.plan;
    const CallPlan* plan = ready_plan(callable);
    if (!plan || plan->arity > KNOWN_ARGUMENTS) return plan;
    copy.plan = *plan;
    std::copy(plan_arguments(plan), plan_arguments(plan) + plan->arity, copy.arguments);
    copy.known = true;
    return &copy.plan;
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

inline double number_value(const Cell* number) {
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
[[gnu::noinline]] void compare_floats(InlineOp op, Cell* left, const Cell* right);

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

// The plan of a boot operator on numbers when the infix step may call it on
// an evaluated right operand (evaluator.cpp, operators on evaluated
// operands): two normal arguments.
const CallPlan* operator_plan(const Cell* op_value);

// The call of the operator, its operands in its frame, as the general path
// makes it: the right operand checked, the call event, then the operation,
// inline on two numbers.
Pending run_inline_call(const Cell* op_value, const Cell* name, const PlanArgument& right_argument,
                        const Cursor& at, Cell* start);

// ---------------------------------------------------------------- the call sequence
// Every call the evaluator makes takes the same steps, whatever fetches its
// arguments and runs it (a planned call by its plan, a general call by its
// spec, a boot control native, an operator on an evaluated operand) and
// whichever runs the code (the walker, or the executor of decoded blocks):
// the value called is pushed, unless the call is infix (its left operand is
// already the frame's first argument), the frame is opened, the arguments
// are fetched and the callable run, then the frame goes and the result
// replaces the value called (CallFlags::sub) or becomes the current frame's
// result.
//
// What differs is the site the call is made from, a record with:
//   uint32_t mark(const Cell* called);  the call frame's mark (call_mark)
//   Cell* push_called(const Cell*);     pushes the value called
//   void returned(const Cell* result, const Cell* ref);
//                                       once the frame is gone: follows the
//                                       code the call may have changed and
//                                       fires the return event
// The walker's site is its cursor (CursorSite, below); the executor's is
// a decoded step (executor.cpp).

// The mark of the frame of a call of the type, from library code or not.
inline uint32_t call_mark(uint32_t type, bool library) {
    if (type == TYPE_FUNCTION) return library ? stack::MARK_CALL : stack::MARK_FUNCTION_INTERP;
    return library ? stack::MARK_NATIVE : stack::MARK_NATIVE_INTERP;
}

// The steps above around fetch_and_run, which fetches the arguments and runs
// the value called (a cell that stays put meanwhile) in its open frame. The
// frame is named frame_name and the call reported by ref; the caller has
// checked the machine stack. Each caller passes a lambda marked
// always_inline: a lambda is not inlined as the function it is written in
// is, and an out-of-line one costs every call the spilling of its captures.
template <class Site, class FetchAndRun>
[[gnu::always_inline]] inline Pending run_call(const Cell* called, Site site, CallFlags flags, const Cell* frame_name,
                                               const Cell* ref, FetchAndRun fetch_and_run) {
    Cell* slot = flags.infix ? nullptr : site.push_called(called);
    stack::push_frame(frame_name, site.mark(called));
    if (flags.infix) stack::keep();  // the left operand is the frame's first argument
    VEK_PASS(fetch_and_run());
    if (flags.sub) {
        stack::unwind();
    } else {
        stack::unwind_last();
        stack::keep();
    }
    site.returned(flags.sub ? stack::top - 1 : stack::arguments, ref);
    if (flags.sub && !flags.infix) {
        copy_cell(slot + 1, slot);
        stack::top = slot + 1;
    }
    return Pending::none;
}

// A call the walker makes from the code at its cursor, which it syncs after
// the call, and whose position the return event reports.
struct CursorSite {
    Cursor& at;  // stands past the call once it has run

    uint32_t mark(const Cell* called) const { return call_mark(cell_type(called), at.library); }
    Cell* push_called(const Cell* called) { return stack::push(called); }
    void returned(const Cell* result, const Cell* ref) {
        at.sync();
        event(trace::EV_RETURN, at.code, at.pos, result, ref);
    }
};

// ---------------------------------------------------------------- control natives
// The boot conditionals, loops and return, which the evaluator calls itself
// (evaluator.cpp, control natives). A native is recognised by the tag that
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
inline ControlNatives control_natives;

// The value's control index when it is a boot control native, else
// CONTROL_NONE: a native's tag is its index plus one, 0 for none.
[[gnu::always_inline]] inline uint8_t control_of(const Cell* value) {
    if (cell_type(value) != TYPE_NATIVE) return CONTROL_NONE;
    return uint8_t(uint8_t(native::control_tag(value)) - 1);
}

// How the control native's arguments are passed, read from its plan.
ArgumentModes modes_of(uint8_t control, const CallPlan* plan);

// ---------------------------------------------------------------- plain code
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
    // The store replaces no function, so it needs no test of what it
    // replaces (context::store_value): one over a function takes the general
    // path. A value read from the slot itself (a counter's step, `n: n + 1`)
    // was a plain value, which no function is.
    if (first != slot && context::IS_FUNCTION_TYPE[cell_type(slot)]) return nullptr;
    *value = *first;
    const Cell* next = inline_ops_from(pos + 2, tail, value);
    if (next) *slot = *value;
    return next;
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

// ---------------------------------------------------------------- untraced runs
// A block run untraced takes its expressions in the frame already there
// (run_untraced); a function's body is such a run, unless its decoded form
// runs it (executor.cpp). The steps below are inline in those runs; each
// hands what is rarer to a function of evaluator.cpp.

// The word at the cursor, whose value is bound: pushed, or called.
Pending eval_word(Cursor& at, const Cell* bound);
// How eval_word_call calls: for a caller that has found no tracer
// listening, a planned call when the plan is ready; while one listens, the
// general call with its events. A template parameter, as a test of the flag
// in the planned call, made at most steps, measured about 1% slower on
// calls.
enum class WordCall : bool { planned, traced };
// A call by the word at the cursor, whose value is bound, by the kind.
template <WordCall kind = WordCall::planned>
[[gnu::noinline]] Pending eval_word_call(const Cell* bound, Cursor& at);
extern template Pending eval_word_call<WordCall::planned>(const Cell* bound, Cursor& at);
// The native held by the word at the cursor, whose value is bound, with no
// tracer listening: a boot control native the evaluator calls itself, or
// eval_word_call.
[[gnu::noinline]] Pending eval_native_word(const Cell* bound, Cursor& at);
// A set-word at the cursor, as the untraced expression step takes it.
[[gnu::noinline]] Pending eval_set_word_apart(Cursor& at);
// A paren at the cursor and the operators after it.
[[gnu::noinline]] Pending eval_paren_expression(Cursor& at);
// The operators after the value at start, where an operator seldom follows.
[[gnu::noinline]] Pending eval_infix_apart(Cursor& at, Cell* start);
// The rest of a block run that a tracer joined, with its events.
[[gnu::noinline]] Pending run_traced_rest(Cursor& at, PositionScope& scope, Cell* result);
// A block in a <body> frame of its own: the path that tracers see, and the
// script's top level.
[[gnu::noinline]] Pending eval_framed_block(const Cell* block, BlockFlags flags);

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

// The value of the operator word at the cursor, or nullptr when no operator
// is there.
[[gnu::always_inline]] inline const Cell* operator_at(const Cursor& at) {
    return at.more() && cell_type(at.pos) == TYPE_WORD ? infix_operator(at.pos) : nullptr;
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

[[gnu::always_inline]] inline Pending eval_untraced_block(const Cell* block, BlockFlags flags) {
    Cell code = *block;
    Cursor at = Cursor::at(&code, series_index(&code));
    return run_untraced(at, flags, Entry::untraced, WordSteps::in_run);
}

// A block of one plain value, whose value (nullptr when it is not plain)
// runs nothing that could raise, be traced or see the block's position: the
// value is pushed without a frame, where the block's result cell would be,
// and with chain becomes the frame's result. False, with nothing done, when
// the block must be run: it is not plain, or the frame stack is full, so
// that the run overflows there.
[[gnu::always_inline]] inline bool push_single_value(const Cell* value, BlockFlags flags) {
    if (!value || !frame_room()) return false;
    Cell* pushed = stack::push(value);
    if (flags.chain) copy_cell(pushed, stack::arguments);
    return true;
}

// The branch as run_block runs it, but a branch of one plain value is
// pushed without a frame (push_single_value).
// The block is a cell pushed in the frame, below all the branch pushes: it
// stays put, and is read where it is. The machine stack was checked where the
// conditional's word was met, a few frames up.
[[gnu::always_inline]] inline Pending run_branch_block(const Cell* block) {
    if (runs_framed(block)) [[unlikely]]
        return eval_framed_block(block, {.chain = true});
    Cursor at = Cursor::at(block, series_index(block));
    if (at.tail - at.pos == 1 && push_single_value(inline_plain_value(at.pos), {.chain = true})) return Pending::none;
    return run_untraced(at, {.chain = true}, Entry::untraced, WordSteps::in_run);
}

// ---------------------------------------------------------------- function bodies

// The attributes by which a function decides for itself whether it runs
// traced.
constexpr uint32_t TRACE_ATTRIBUTES = function::FLAG_TRACE | function::FLAG_NO_TRACE;

// Whether a call of the callback class is traced while a tracer listens:
// the evaluator's own calls always, the others by their bit of
// system/state/callbacks.
inline bool callback_traced(CallbackClass callback) {
    if (callback == CALL_EVALUATOR) return true;
    const Cell* bits = system_fields::callback_bits();
    return cell_type(bits) == TYPE_INTEGER && (uint32_t(integer::get(bits)) & callback) != 0;
}

// A function's body, a cell that stays put meanwhile, as eval_block runs it
// with chain, the machine stack already checked by the call. Untraced, a
// body that starts with code that calls nothing runs that code as
// run_plain_start does. The plan notes a body that started with a call,
// whose next calls skip the test.
// A decoded call step keeps the callee's body's form in kept.
[[gnu::always_inline]] inline Pending run_body_block(const Cell* body, const CallPlan* plan, Node context,
                                                     decoded::Form** kept) {
    if (decoded::Form* form = kept ? decoded::kept_checked_form(body, *kept) : nullptr) [[likely]]
        return decoded::exec_body(body, form, context);
    if (runs_framed(body)) [[unlikely]]
        return eval_framed_block(body, {.chain = true});
    if (plan && plan->body_calls && !plan->body_walked) {
        if (decoded::Form* form = decoded::kept_body_form(body, plan, kept)) return decoded::exec_body(body, form, context);
    }
    Cursor at = Cursor::at(body, series_index(body));
    if (plan && !plan->body_calls && at.more() && frame_room()) {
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
// it runs traced; the tracing state comes back after it.
[[gnu::noinline]] Pending run_body_traced_for(const Cell& function, const Cell* name, CallbackClass callback);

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

}  // namespace vek::eval::walker
