// The executor of decoded blocks (decoded.h), and how the walker takes over.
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
// once a check fails or a tracer listens. A step whose words are global
// tests them only once code_stamp has moved since they last held (decoded.h,
// verified).
#include <bit>
#include <cassert>
#include <cstring>

#include "runtime/eval/decoded.h"
#include "runtime/eval/fetch_args.h"
#include "runtime/eval/walker.h"
#include "runtime/natives/control.h"

namespace vek::eval::decoded {

using namespace walker;

namespace {

// ---------------------------------------------------------------- a run and the walker

// What a decoded run keeps of its block across the code its steps run. The
// form's bytes stay the form's until the forms of an earlier cycle go
// (decoded.h, forms_emptied), which moves code_stamp past checked first: the
// block's cells and tail are read from the form only while the run holds.
struct DecodedRun {
    const Cell* code;   // the block cell, which stays put
    Form* form;
    mutable uint64_t checked;  // code_stamp when the form was last found to fit the block
    // The function whose body runs (the body itself, or a branch or paren
    // of it): its context, whose values are its frame's cells from locals
    // on while the run lasts.
    Node context;
    const Cell* locals;
    // The block's cells at the run's start, where the walker's cursor ends:
    // apart from context, so that the two are stored as two plain words
    // rather than packed together in a vector register first.
    uint32_t length;

    const Cell* cells() const { return form->cells; }
    const Cell* tail() const { return form->cells_end; }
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

// Whether the form still fits the block and no tracer listens, once
// code_stamp has moved since the run last found so: a tracer switched on
// moves it too (trace.h).
[[gnu::noinline]] bool run_still_holds(const DecodedRun& run) {
    if (trace::tracing || forms_emptied_since(run.checked) || run.form->cycle != memory::collection_cycle)
        return false;
    uint32_t buffer = buffer_offset(series_node(run.code));
    if (buffer != run.form->buffer || buffer_at(buffer)->writes != run.form->buffer_writes) return false;
    run.checked = code_stamp;
    return true;
}

// Nothing the form relies on has changed, and no tracer listens: a run
// starts untraced, and what switches tracing on moves code_stamp.
[[gnu::always_inline]] inline bool run_holds(const DecodedRun& run) {
    return run.checked == code_stamp || run_still_holds(run);
}

// The walker's cursor at the index, over the block as it now is: its tail
// stays where the run's was unless the block has shrunk below it, as the
// walker's own cursor keeps it.
Cursor resume_cursor(const DecodedRun& run, uint32_t index) {
    Cursor at = Cursor::at(run.code, index);
    const Cell* tail = at.base + run.length;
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

// A call's return event, heard only when the call switched tracing on: at
// the index, as the walker's cursor would stand there, with the result at
// the top, where a step's call leaves it.
[[gnu::noinline]] void report_return(const DecodedRun& run, uint32_t index, const Cell* ref) {
    Cursor at = resume_cursor(run, index);
    event(trace::EV_RETURN, at.code, at.pos, stack::top - 1, ref);
}

// Whether the word at the cell holds an operator now: out of line, as the
// few steps with a word there test it at every run.
[[gnu::noinline]] bool operator_now_at(const Cell* word) { return infix_operator(word) != nullptr; }

// Whether a quick operand's operator word holds the same operator.
[[gnu::always_inline]] inline bool quick_operator_holds(const Operand& quick) {
    const Cell* op_value = context::global_values_base() + quick.op_index;
    return cell_type(op_value) == TYPE_OP && inline_op_of(op_value) == quick.op;
}

// A quick operand, ending at end, computed into out, when its word is the
// running function's and holds an integer!, no operator has come to follow
// it, and its operator word holds the same operator: known when its step is
// verified, else tested here.
[[gnu::always_inline]] inline bool quick_operand(const Operand& quick, const DecodedRun& run, const Cell* end,
                                                 Cell* out, bool verified) {
    if (quick.context != run.context || (quick.word_after && operator_now_at(end)) ||
        (!verified && !quick_operator_holds(quick)))
        return false;
    const Cell* left = run.locals + quick.local;
    if (cell_type(left) != TYPE_INTEGER) return false;
    compute_integers(InlineOp(quick.op), out, integer::get(left), quick.right);
    return true;
}

// ---------------------------------------------------------------- a step's words

// Whether a call's or conditional's quick operands' operator words hold
// their operators; then, when a store tells of their changes, the step is
// verified at the current stamp.
void verify_operands(Step& step, uint32_t operands) {
    for (uint32_t i = 0; i < operands; i++)
        if (step.operands[i].quick && !quick_operator_holds(step.operands[i])) return;
    if (step.words_told) step.verified = code_stamp;
}

// Whether the call step's word still holds its callee, once code_stamp has
// moved since the step was verified; its other words are verified too.
[[gnu::noinline]] bool callee_holds(Step& step, const DecodedRun& run) {
    const Cell* bound = value_at_hand(run.cells() + step.start);
    if (!bound || !same_cell(bound, &step.callee)) return false;
    verify_operands(step, step.parts);
    return true;
}

// Whether the conditional step's word still holds its conditional, once
// code_stamp has moved since the step was verified; its quick operand's
// operator word is verified too.
[[gnu::noinline]] bool conditional_holds(Step& step, const DecodedRun& run) {
    const Cell* bound = value_at_hand(run.cells() + step.start);
    if (!bound || !same_cell(bound, &step.callee)) return false;
    verify_operands(step, 1);
    return true;
}

// Whether an operator word's value is the operator it held.
[[gnu::always_inline]] inline bool holds_operator(const Cell* op_value, const Operator& op) {
    return op_value && cell_type(op_value) == TYPE_OP && inline_op_of(op_value) == InlineOp(op.op);
}

// Whether the paren step's operator words hold the operators they held:
// then, when a store tells of their changes, the step is verified at the
// current stamp. Else each operator is tested as it comes.
[[gnu::noinline]] void verify_paren(Step& step, const DecodedRun& run) {
    if (!step.words_told) return;
    for (uint32_t i = 0; i < step.parts; i++)
        if (!holds_operator(value_at_hand(run.cells() + step.operators[i].at), step.operators[i])) return;
    step.verified = code_stamp;
}

// ---------------------------------------------------------------- steps

Pending run_paren_child(Form*& child, const Cell* paren, const DecodedRun& parent);
Pending run_branch_child(Form*& child, const Cell* block, const DecodedRun& parent);

// A decoded step's call, as run_call's site (walker.h), in place of the
// walker's cursor: the frame's mark, which the step knows from the type of
// the value called and the form's library flag; the value called stored at
// the slot, at the top, where the executor has made sure of room; nothing
// to sync, as the step tests run_holds after the call; the return event,
// at the index where the step ends, only when tracing came on. Such a call
// leaves its result at the top, where report_return reads it.
struct StepSite {
    const DecodedRun& run;
    uint32_t frame_mark;
    uint32_t end;   // the index past the step
    Cell* slot;     // where the value called goes; none for an infix call

    uint32_t mark(const Cell*) const { return frame_mark; }
    Cell* push_called(const Cell* called) {
        *slot = *called;
        stack::top = slot + 1;
        return slot;
    }
    void returned(const Cell*, const Cell* ref) {
        if (trace::tracing) [[unlikely]]
            report_return(run, end, ref);
    }
};

// A decoded step's call, as eval_word_call and eval_native_word make theirs
// through run_call: the value called goes to the slot, below the count
// cells of its arguments, already computed there, so that the fetch only
// moves the top past them; its frame is named by the word; run_called runs
// it with the copies of both that the call keeps.
template <class RunCalled>
[[gnu::always_inline]] inline Pending decoded_call(const Cell* bound, uint32_t mark, const Cell* word, Cell* slot,
                                                   uint32_t count, const DecodedRun& run, uint32_t end,
                                                   RunCalled run_called) {
    check_stack();
    Cell name = *word;
    Cell called = *bound;
    return run_call(&called, StepSite{run, mark, end, slot}, {.sub = true}, &name, &name,
                    [&]() __attribute__((always_inline)) {
                        stack::top = slot + 1 + count;
                        return run_called(called, name);
                    });
}

// The call of a function as run_planned_call makes it, its arity arguments
// already computed into the cells above the slot; those whose bits are
// clear in unchecked are of a type their argument takes.
[[gnu::always_inline]] inline Pending call_decoded(const Cell* bound, uint32_t mark, const CallPlan* plan, uint32_t arity,
                                                   Cell* slot, const Cell* word, const DecodedRun& run, uint32_t end,
                                                   Form** body, uint32_t unchecked) {
    return decoded_call(bound, mark, word, slot, arity, run, end,
                        [&](const Cell& called, const Cell& name) __attribute__((always_inline)) {
                            const PlanArgument* arguments = plan_arguments(plan);
                            for (; unchecked != 0; unchecked &= unchecked - 1) {
                                uint32_t i = uint32_t(std::countr_zero(unchecked));
                                check_planned_type(&called, &name, arguments[i], slot + 1 + i);
                            }
                            if (plan->absent != 0) push_absent(plan);
                            if (plan->locals > 0) function::init_locals(plan->locals);
                            return run_function(called, &name, CALL_EVALUATOR, plan, body);
                        });
}

// A call step, as eval_word_call makes a planned call of a function, when its
// word still holds the function it held and its arguments are still plain
// code ending where they ended; else false, with nothing done, and the
// walker takes the step. The arguments are computed above the top first: such code
// runs nothing, so that nothing is undone when it is not.
[[gnu::always_inline]] inline bool exec_call(Step& step, const DecodedRun& run, Pending& p) {
    bool verified = step.verified == code_stamp;
    if (!verified) [[unlikely]] {
        if (!callee_holds(step, run)) return false;
        verified = step.verified == code_stamp;
    }
    const Cell* word = run.cells() + step.start;
    assert(!verified || same_cell(value_at_hand(word), &step.callee));
    Cell* slot = stack::top;
    const Cell* pos = word + 1;
    uint32_t unchecked = step.unchecked;
    uint32_t arity = step.parts;
    for (uint32_t i = 0; i < arity; i++) {
        const Cell* end = run.cells() + step.ends[i];
        if (step.operands[i].quick && quick_operand(step.operands[i], run, end, slot + 1 + i, verified)) {
            pos = end;
            continue;
        }
        unchecked |= 1u << i;
        pos = plain_value_and_operators(pos, run.tail(), slot + 1 + i, RunLookup{run});
        if (pos != end) return false;
    }
    p = call_decoded(&step.callee, step.mark, step.plan, arity, slot, word, run, step.end, &step.children[0], unchecked);
    return true;
}

// The value of a branch of one plain value whose form still fits it, for
// push_single_value; else nullptr.
[[gnu::always_inline]] inline const Cell* single_plain_value(Form* child, const Cell* block,
                                                             const DecodedRun& run) {
    if (child->length != 1 || (!checked_now(child) && (runs_framed(block) || !child_still_fits(child, block))))
        return nullptr;
    memory::check_writes_noted(buffer_at(child->buffer));
    return inline_plain_value(child->cells, RunLookup{run});
}

// The conditional as eval_native_word and run_control make it, its
// condition and blocks already above the slot; a typed condition is of a
// type the conditional takes.
[[gnu::always_inline]] inline Pending call_conditional(const Cell* bound, Step& step, Cell* slot, const Cell* word,
                                                       const DecodedRun& run, bool typed) {
    return decoded_call(bound, step.mark, word, slot, 1 + step.parts, run, step.end,
                        [&](const Cell& called, const Cell& name) __attribute__((always_inline)) {
                            if (!typed) check_planned_type(&called, &name, *plan_arguments(step.plan), slot + 1);
                            const Cell* branch = natives::chosen_branch(Intrinsic(step.control + 1));
                            if (!branch) return natives::no_branch_chosen();
                            Form*& child = step.children[branch - (slot + 2)];
                            const Cell* value = child ? single_plain_value(child, branch, run) : nullptr;
                            if (push_single_value(value, {.chain = true})) return Pending::none;
                            return run_branch_child(child, branch, run);
                        });
}

// A conditional step, as eval_native_word calls a conditional, when its
// word still holds the conditional it held, its condition is still plain
// code ending where it ended and no operator follows its blocks; else false,
// with nothing done, and the walker takes the step.
[[gnu::always_inline]] inline bool exec_conditional(Step& step, const DecodedRun& run, Pending& p) {
    bool verified = step.verified == code_stamp;
    if (!verified) [[unlikely]] {
        if (!conditional_holds(step, run)) return false;
        verified = step.verified == code_stamp;
    }
    const Cell* word = run.cells() + step.start;
    assert(!verified || same_cell(value_at_hand(word), &step.callee));
    Cell* slot = stack::top;
    const Cell* blocks = run.cells() + step.ends[0];
    bool typed = step.operands[0].quick && quick_operand(step.operands[0], run, blocks, slot + 1, verified);
    if (typed)
        typed = step.operands[0].typed;
    else if (plain_value_and_operators(word + 1, run.tail(), slot + 1, RunLookup{run}) != blocks)
        return false;
    const Cell* next = run.cells() + step.end;
    if ((step.after & AFTER_WORD) && operator_now_at(next)) return false;
    slot[2] = blocks[0];
    if (step.parts == MAX_BRANCHES) slot[3] = blocks[1];
    p = call_conditional(&step.callee, step, slot, word, run, typed);
    return true;
}

// An operator after a paren whose right operand is a paren, as
// eval_inline_call calls it; false, with nothing done, when it would not.
[[gnu::always_inline]] inline bool call_paren_operator(const Cell* op_value, Operator& op, const Cell* word,
                                                       const DecodedRun& run, Cell* start, Pending& p) {
    const CallPlan* plan = op.plan;
    if (!plan || !is_inline_number(start) || !takes_type(plan_arguments(plan)[0], cell_type(start))) return false;
    Cell op_cell = *op_value;
    PlanArgument right_argument = plan_arguments(plan)[1];
    Cell name = *word;
    stack::top = start;
    StepSite site{run, call_mark(TYPE_OP, run.form->library), op.at + 2u, nullptr};  // no value called is pushed
    constexpr CallFlags flags{.sub = true, .infix = true};
    p = run_call(&op_cell, site, flags, &name, &name, [&]() __attribute__((always_inline)) {
        VEK_PASS(run_paren_child(op.right, word + 1, run));
        const Cell* right = stack::top - 1;
        if (!trace::tracing && is_inline_number(right) && takes_type(right_argument, cell_type(right))) {
            compute_inline(inline_op_of(&op_cell), start, right);
            return Pending::none;
        }
        return run_inline_call(&op_cell, &name, right_argument, resume_cursor(run, site.end), start);
    });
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
    if (step.verified != code_stamp) [[unlikely]]
        verify_paren(step, run);
    VEK_PASS(run_paren_child(step.children[0], run.cells() + step.start, run));
    bool ran = true;
    for (uint32_t i = 0; i < parts; i++, resume += 2) {
        if (ran && !run_holds(run)) break;
        Operator& op = step.operators[i];
        const Cell* word = run.cells() + resume;
        const Cell* op_value = value_at_hand(word);
        if (step.verified != code_stamp && !holds_operator(op_value, op)) break;
        ran = op.paren;
        if (!ran) {
            if (!inline_op_at(op_value, word, run.tail(), start, RunLookup{run})) break;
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
    const Cell* next = run.cells() + end;
    return next < run.tail() && cell_type(next) == TYPE_WORD && infix_operator(next);
}

// Whether the value stack has room above the result cell for what any step
// computes there before it calls: the value called, its arguments or
// condition and blocks. Every step starts at the result cell, so the test
// holds for the whole run; without the room the walker takes the block and
// overflows where it would.
[[gnu::always_inline]] inline bool has_step_room(const Cell* result) {
    return stack::arguments_end - result > ptrdiff_t(MAX_PARTS) + 2;
}

// The form's steps, as run_expressions takes a block's expressions, each
// started in the result cell; the walker takes the rest from the first
// that the executor does not take.
[[gnu::always_inline]] inline Pending exec_steps(Form* form, const DecodedRun& run, PositionScope& scope,
                                                 Cell* result) {
    for (Step* step = form->steps;; step++) {
        uint32_t end = step->end;  // read now: the form may be gone once the step has run code
        scope.at(step->start);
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
        if (!taken) return walk_from(run, scope, result, step->start);  // nothing done: the form holds
        if (p != Pending::none || walked) return p;
        if (!run_holds(run)) return walk_after(run, scope, result, end, result);
        uint8_t after = step->after;
        if (after == AFTER_LAST) return Pending::none;
        if ((after & AFTER_MORE) || ((after & AFTER_WORD) && operator_follows(run, end)))
            return walk_after(run, scope, result, end, result);
        if (after & AFTER_LAST) return Pending::none;
    }
}

// ---------------------------------------------------------------- blocks

// A decoded block run from its form, which fits it, as run_untraced runs
// it (run_branch_block, for a branch of one plain value). The block is a
// cell that stays put meanwhile. Inline in the three places where a decoded
// run starts: a function's body, a branch and a paren, so that a step's call
// takes one C++ activation.
[[gnu::always_inline]] inline Pending exec_block(const Cell* code, Form* form, BlockFlags flags, Node context,
                                                 const Cell* locals) {
    memory::check_writes_noted(buffer_at(form->buffer));
    const Cell* cells = form->cells;
    DecodedRun run{code, form, code_stamp, context, locals, form->length};
    if (form->length == 1 && push_single_value(inline_plain_value(cells, RunLookup{run}), flags)) return Pending::none;
    stack::CountedFrame counted;
    // With room for the steps, the result cell's own push cannot overflow
    // and needs no test of its own.
    Cell* result = stack::top;
    bool room = has_step_room(result);
    if (room) [[likely]]
        stack::top = result + 1;
    else
        stack::push_cell();
    PositionScope scope(code, 0, form->library);
    VEK_PASS(room ? exec_steps(form, run, scope, result) : walk_from(run, scope, result, 0));
    if (flags.chain) copy_cell(result, stack::arguments);
    return Pending::none;
}

}  // namespace

// A function's body, whose frame's cells start at the current frame's base:
// the body is run_body's copy.
[[gnu::noinline]] Pending exec_body(const Cell* body, Form* form, Node context) {
    return exec_block(body, form, {.chain = true}, context, stack::arguments);
}

namespace {

// A paren, as eval_paren runs it, from a copy of its cell: the paren's own
// code may change the block it is in.
[[gnu::noinline]] Pending run_paren_child(Form*& child, const Cell* paren, const DecodedRun& parent) {
    check_stack();
    Form* form = child && checked_now(child) ? child : nullptr;
    if (!form) [[unlikely]] {
        if (runs_framed(paren)) return eval_framed_block(paren, {});
        if (!(form = child_form(child, paren))) return eval_untraced_block(paren, {});
    }
    Cell code = *paren;
    return exec_block(&code, form, {}, parent.context, parent.locals);
}

// A conditional's branch, as run_branch runs it: the block is a cell
// pushed in the conditional's frame, which stays put.
[[gnu::noinline]] Pending run_branch_child(Form*& child, const Cell* block, const DecodedRun& parent) {
    return codes_pending([&]() __attribute__((always_inline)) {
        Form* form = child && checked_now(child) ? child : nullptr;
        if (!form) [[unlikely]] {
            if (runs_framed(block)) return eval_framed_block(block, {.chain = true});
            if (!(form = child_form(child, block))) return run_branch_block(block);
        }
        return exec_block(block, form, {.chain = true}, parent.context, parent.locals);
    });
}

}  // namespace

}  // namespace vek::eval::decoded
