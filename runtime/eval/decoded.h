// Decoded blocks: what the evaluator learns about a block's expressions at
// its first untraced run, kept so that later runs need not learn it again.
// A form lists, per expression, where it starts and ends and what it calls:
// a function with its plan, a boot conditional with its blocks, a paren with
// the operators after it. The evaluator's executor runs the form; anything
// else it hands to the walker, at the same index.
//
// Forms live off the collected heap, in one arena, and hold no roots: their
// cells are copies, only ever compared with live ones, and what they point
// to (a callee's plan, another form) is trusted only in the collection cycle
// they were made in. A form describes its block while the block's node
// still has the same buffer with the same write count (series.h) in that
// cycle; the arena is emptied when a form is made in a later cycle. The
// block's buffer is marked BUF_DECODED, so that what could change it moves
// code_stamp (series.h): while the stamp stays where it was when a form was
// last checked, the form still fits without looking at the block again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/cell.h"
#include "runtime/core/unwind.h"
#include "runtime/eval/args_cache.h"
#include "runtime/eval/evaluator.h"
#include "runtime/memory/manager.h"
#include "runtime/memory/region.h"
#include "runtime/memory/series.h"

namespace vek::eval::decoded {

struct Form;

// Each step stands in for a walker function and agrees with it; its guard
// tests what the form relies on and, when that no longer holds, the walker
// takes the expression at the step's start, with nothing done:
//
//   step         stands in for                  guard (a function of executor.cpp)
//   call         eval_word_call's planned call    exec_call: the word holds the callee, and
//                                               the arguments end where they did
//   conditional  eval_native_word on if,        exec_conditional: the word holds the same
//                either or unless; run_branch   conditional, the condition ends where it
//                                               did, no operator follows the blocks
//   paren        eval_paren, then eval_infix    exec_paren: each operator's word holds the
//                for each operator after it     same operator (the walker takes the rest
//                                               from the first that does not)
//   rest         the walker itself (walk_from)  none
//
// Every step also needs exec_block's room (has_step_room) and, after it,
// run_holds: the run's block still fits its form.
//
// The words a step relies on to hold a function (the callee's or the
// conditional's, its operators') are global words in most steps: a store
// that takes a function out of one moves code_stamp (context::store_value).
// Such a step keeps in verified the stamp at which its words last held what
// they held, so that while the stamp stays its guard tests that one value.
// A step with another word among them, such as a function's own word, whose
// value changes at every call without a store, tests its words at every
// run. That no operator has come to follow an operand or the step is tested
// at every run, as a store that puts a function where there was none moves
// nothing.
enum class StepKind : uint8_t {
    call,         // a word holding a function! with a plain plan, its arguments plain code
    conditional,  // a word holding the boot if, either or unless: a plain condition, its blocks in the code
    paren,        // a paren, then the operators after it that the executor computes
    rest,         // the walker takes this expression and all after it
};

// The most arguments of a decoded call, blocks of a conditional and
// operators after a paren.
constexpr uint32_t MAX_PARTS = 4;
// The most blocks of a decoded conditional: if and unless take one, either
// two, and the executor copies that many.
constexpr uint32_t MAX_BRANCHES = 2;

// An operator after a paren: its right operand is a paren (run from its form)
// or one cell of plain code.
struct Operator {
    uint16_t at;     // the operator word's index
    uint8_t op;      // what it computes (the evaluator's InlineOp)
    bool paren;      // the right operand is a paren
    Form* right;     // paren: its form once run, else nullptr
    const CallPlan* plan;  // paren: the boot operator's plan, when it takes two normal arguments
};

// An argument or condition of the commonest kind, taken without the
// walker's plain-code helpers: a word of the running function, an operator
// on numbers (a global word), an integer! written in the code.
struct Operand {
    bool quick;       // the operand is of that kind; the rest is read only then
    bool word_after;  // a word follows it, which may have come to hold an operator
    bool typed;       // its argument takes every type its value can have, so needs no check
    uint8_t op;       // what the operator computes (the evaluator's InlineOp)
    Node context;     // the function's context
    uint32_t local;   // the word's index in it
    uint32_t op_index;  // the operator word's index among the global words
    int32_t right;
};

// What follows a step, as its form found it.
constexpr uint8_t AFTER_LAST = 1;  // the form's last step
constexpr uint8_t AFTER_MORE = 2;  // the last step, with cells after it: the walker takes them
constexpr uint8_t AFTER_WORD = 4;  // a word follows, which may hold an operator when the step is done

// A step's verified when its words are tested at every run: code_stamp only
// counts up from 0, so it never gets there.
constexpr uint64_t VERIFIED_NEVER = UINT64_MAX;

struct Step {
    Operand operands[MAX_PARTS];
    uint64_t verified;  // code_stamp when its words last held what they held, or VERIFIED_NEVER
    bool words_told;    // a store that takes a function out of any of its words moves code_stamp
    StepKind kind;
    uint8_t after;    // what follows the step: AFTER_* bits
    uint8_t parts;    // call: arguments; conditional: blocks; paren: operators
    uint8_t control;  // conditional: the native's control index
    uint8_t unchecked;  // call: a bit per argument whose type the call checks, unless a typed quick operand
    uint32_t mark;    // call, conditional: the mark of its call's frame (walker.h, call_mark)
    uint16_t start;   // the first cell
    uint16_t end;     // past the expression
    uint16_t ends[MAX_PARTS];  // call: past each argument; conditional: [0] past the condition
    Cell callee{};             // call: the function when decoded; conditional: the native
    const CallPlan* plan;      // call, conditional
    // call: [0] the callee's body's form; conditional: its blocks' forms;
    // paren: [0] the paren's. Each once run, else nullptr.
    Form* children[MAX_PARTS];
    Operator operators[MAX_PARTS];
};

struct Form {
    Node node;        // the block's series
    uint32_t buffer;  // its buffer (an offset in the region) when decoded
    uint64_t buffer_writes;  // its write count then
    uint32_t cycle;   // memory::collection_cycle then
    uint64_t checked;  // code_stamp when the form was last found to fit its block
    // The block's first cell and the end of its cells then, which stay
    // where they are while the form fits: the buffer and its write count are
    // the same.
    const Cell* cells;
    const Cell* cells_end;
    uint16_t length;  // the block's cells then
    uint16_t count;   // steps, the last of which may be a rest step
    bool library;     // library code
    Step steps[1];    // count of them
};

// The most steps one form holds: a longer block is walked past them.
constexpr uint32_t MAX_STEPS = 32;

// Whether the form still describes the block cell's series from its head.
[[gnu::always_inline]] inline bool fits(const Form* form, const Cell* block) {
    Node node = series_node(block);
    uint32_t buffer = buffer_offset(node);
    return form->cycle == memory::collection_cycle && form->node == node && form->buffer == buffer &&
           form->buffer_writes == buffer_at(buffer)->writes && series_index(block) == 0;
}

// code_stamp when the arena last let go of the forms of an earlier cycle,
// whose bytes the next forms take: past the stamp of every check of those
// forms, as a collection moved it since. A form checked at a later stamp
// keeps its bytes.
extern uint64_t forms_emptied;
[[gnu::always_inline]] inline bool forms_emptied_since(uint64_t checked) { return forms_emptied > checked; }

// Room for a form of count steps, made in this cycle, or nullptr when the
// arena is full (until the next collection). The caller fills it and calls
// keep, or leaves it.
Form* start(uint32_t count);
void keep(Form* form);

// The form last kept for the block's node, when it still fits the block;
// else nullptr. note() keeps one for the node.
Form* find(const Cell* block);
void note(Form* form);

// The bytes of the forms made in this cycle (a test hook).
size_t bytes_in_use();

// ---------------------------------------------------------------- decoding and running
// The decoder (decoder.cpp) makes a block's form at its first untraced run;
// the executor (executor.cpp) runs the form, and the walker takes over from
// the first step it no longer describes.

// The block's form, made now from its head: nullptr when the walker takes
// the whole block, or when the forms of this cycle fill their room.
[[gnu::noinline]] Form* decode_block(const Cell* block);

// The form of a function's body, found or made; nullptr, noted in the plan,
// when the walker takes the whole body. A call step keeps it in kept.
[[gnu::noinline]] Form* find_body_form(const Cell* body, const CallPlan* plan, Form** kept);

// A block that a step of a form runs again: its form from the step, made
// again when its block changed since. The step's form was made in this
// cycle and still fits its own block, so the block cell is the one the
// child was made for, in this cycle too.
[[gnu::noinline]] bool child_still_fits(Form* child, const Cell* block);
// Whether the form was found to fit its block since code_stamp last moved.
// Then no tracer listens either and the block is not the script's top
// level: a form is made or checked only for a block that runs unframed
// (walker.h, runs_framed), and what frames blocks moves the stamp. One test
// stands for all three where a block a form was kept for runs again.
[[gnu::always_inline]] inline bool checked_now(const Form* form) { return form->checked == code_stamp; }

[[gnu::always_inline]] inline bool child_fits(Form* child, const Cell* block) {
    return child->checked == code_stamp || child_still_fits(child, block);
}

[[gnu::always_inline]] inline Form* child_form(Form*& child, const Cell* block) {
    if (child && child_fits(child, block)) [[likely]]
        return child;
    return child = decode_block(block);
}

// The form of a function's body that run_body_block runs: the one the call
// step keeps in kept when it still fits the body, else find_body_form's.
[[gnu::always_inline]] inline Form* kept_body_form(const Cell* body, const CallPlan* plan, Form** kept) {
    if (kept && *kept && (*kept)->node == series_node(body) && series_index(body) == 0 && child_fits(*kept, body))
        [[likely]]
        return *kept;
    return find_body_form(body, plan, kept);
}

// The form a call step keeps for its callee's body, when checked_now for
// that body; else nullptr.
[[gnu::always_inline]] inline Form* kept_checked_form(const Cell* body, Form* kept) {
    return kept && checked_now(kept) && kept->node == series_node(body) && series_index(body) == 0 ? kept : nullptr;
}

// A function's body run from its form, which fits it, as run_untraced runs
// it in the function's frame, whose cells start at the current frame's base.
[[gnu::noinline]] Pending exec_body(const Cell* body, Form* form, Node context);

}  // namespace vek::eval::decoded
