// The state record of one parse and the steps that the state machine
// (engine.cpp) and the keyword rules (rules.cpp) share. Only the engine's
// own files include it.
#pragma once

#include <cstdint>

#include "runtime/core/cell.h"
#include "runtime/core/fixed_words.h"
#include "runtime/core/unwind.h"
#include "runtime/datatypes/logic.h"
#include "runtime/parse/internal.h"
#include "runtime/parse/stacks.h"

namespace vek::parse {

using Word = fixed_words::Word;

// What the loop does next.
enum class Step : uint8_t {
    fetch,     // fetch and interpret the next rule value
    complete,  // a rule finished with Engine::match: finish the pending operations
    done,      // the outermost block finished, or the callback stopped parsing
    abort,     // a paren left a pending code (Engine::pending)
};

// The state of one parse, a C++ local of process().
struct Engine {
    Input in;              // the input under way (an into's element while it runs)
    Cell rule{};           // the rule block under way
    uint32_t rpos;         // its next value, from the buffer's first cell
    uint32_t frame;        // its block frame on the rule stack
    uint32_t base;         // the outermost block frame
    uint32_t input_base;   // the input stack's length when this parse started
    uint32_t into_depth;   // the inputs this parse pushed there: the into operations under way
    bool match;            // the result of the last rule
    Mode mode;             // case-sensitive or not, as case switches it
    Cell callback{};       // the /trace function, none! without
    bool tracing;          // a callback is given: fast paths step aside for its events
    bool stopped;          // the callback answered something other than true
    int64_t collect_frame; // the innermost collect operation, -1: none
    int64_t break_frame;   // the iteration that break or reject stops, -1: none
    bool rejected;         // ... by reject
    Cell collected{};      // a collect's block made the result; unset! until then
    Pending pending;       // the code a paren left, for Step::abort
    // Counts what may change the outcome of a rule matched again at the same
    // place (parens, edits of the input): a while step that consumed nothing
    // while it stayed the same would repeat forever. The /trace callback
    // watches and counts for nothing, or every step would have an effect and
    // an idle while under a callback would never end.
    int32_t effects;
    // How far the engine's own edits (insert, remove, change) and the
    // clamping after code that shortened the input moved the position
    // without it consuming anything, modulo 2^32: an iteration step
    // progresses when its position moved by more than that.
    uint32_t shift;
    // A block's rules are being stepped over without frames: an iteration
    // over a block inside them is not stepped over so, as the recursion check
    // of a rule that names its own block needs the frames.
    bool frameless;
};

inline uint32_t clamp_index(int64_t index, uint32_t length) {
    return index < 0 ? 0 : index > int64_t(length) ? length : uint32_t(index);
}

inline uint32_t input_depth(const Engine& e) { return e.into_depth; }

inline Cell logic_cell(bool flag) { return *logic::constant(flag); }

// After Vek code ran: an input it shortened leaves the position at its tail,
// a move that consumed nothing.
inline void clamp_after_code(Engine& e) {
    uint32_t pos = e.in.pos;
    e.in.clamp();
    e.shift += e.in.pos - pos;
}
// The rule block's buffer, to read: the engine never writes its rules.
inline const SeriesBuffer* rule_buffer(const Engine& e) { return read_buffer(&e.rule); }

// An edit counts as an effect when it replaced something or changed the
// input's length; the distance it moved the position is no consumption.
template <typename Edit>
void note_change(Engine& e, uint32_t from, Edit edit) {
    uint32_t length = e.in.length(), pos = e.in.pos;
    bool replaced = from != e.in.pos;
    edit();
    if (replaced || e.in.length() != length) e.effects++;
    e.shift += e.in.pos - pos;
}

// The collect that keep fills: its target and where values go.
Target collect_target(const Engine& e);

// Puts back what an operation changed in the engine when it goes without
// finishing (break and reject leave their block at once).
void discard_op(Engine& e, uint32_t op);

// The block's tail, or a "|" after a matched alternative: every operation
// pushed in the block must have had its rule by then.
Step end_of_block(Engine& e);

// Whether every alternative of the block opens with a terminal that fails
// at the input position (text and binary input, no callback): entering it
// could only fail, without running code or moving the input. False too when
// the frames that entering takes could pass the stack limit, so that the
// state machine raises parse-stack there as before.
bool fails_at_once(const Engine& e, const Cell* block);

// What entering the block would come to, told by trying its alternatives
// without entering it (text and binary input, no callback).
enum class Outcome : uint8_t {
    unknown,  // only the state machine can tell
    fails,    // every alternative fails at once
    matches,  // an alternative, all its others before failing at once, matches up to *next
};
// Besides what fails_at_once reads, an alternative may hold terminals that
// match, and, before them, any, opt, while or some over a rule that fails at
// once (a terminal, or a block whose alternatives open with terminals):
// those count no step, run no code and move nothing. The caller has checked
// the block for endless recursion; the blocks of the iterations are checked
// here, as entering them would.
Outcome entry_outcome(const Engine& e, const Cell* block, uint32_t* next);

// What entering the block on text input (no callback) comes to, told by
// the unit at the input position alone (opening.cpp): fails, matches (with
// nothing consumed), or unknown. A match that an iteration over a block
// gives puts that block in *inner (none! otherwise): the caller checks it for
// endless recursion, as entering it would. A block whose head is known to
// open with other rules, or to have a record that tells nothing
// (no_opening), is left to the caller to pass over. May allocate (the
// block's cache).
Outcome opening_outcome(const Engine& e, const Cell* block, Cell* inner);

// What a block's opening record tells on text input, read once for a run of
// steps without frames, during which nothing changes what it was read from:
// at a unit below 128 and outside units, entering the block fails, or
// matches nothing (entering inner, unless it is none!, on the way). inner
// is not cleared, as every plan holds MAX_SETS tests: opening_test writes
// it whole before anything reads it.
struct OpeningTest {
    uint64_t units[2];
    bool fails;
    Cell inner;  // uncleared: opening_test writes it whole
};
// Answers false when the record tells nothing. May allocate (the block's
// cache).
bool opening_test(const Cell* block, OpeningTest* out);
inline bool opening_tells(const OpeningTest& test, uint32_t unit) {
    return unit < 128 && !((test.units[unit >> 6] >> (unit & 63)) & 1);
}

// The frames an iteration over a block has while one of its steps is under
// way: its operation and the block's frame, as the state machine pushes
// them, for a step begun without frames that goes on with them or runs code.
struct StepFrames {
    Cell block{};           // the block stepped over
    int32_t code;           // OP_ITERATE or OP_WHILE
    int32_t minimum, maximum, count;
    uint32_t rule_at;       // the iteration's rule (the block) in the enclosing block
    uint32_t start;         // the input position where the iteration began
    uint32_t step_start;    // ... where the step began, and the input's length, shift and effects then
    uint32_t step_length;
    uint32_t step_shift;
    int32_t step_effects;
};
// Pushes them over the enclosing block's frame; the block under way is then
// the stepped block, at its head. Answers the operation's index.
uint32_t push_step_frames(Engine& e, const StepFrames& frames);

// The check for endless recursion that entering the block makes first
// (parse-infinite).
void check_entry(const Engine& e, const Cell* block);

// The same, with the check for endless recursion that entering the block
// makes first (parse-infinite): whether the state machine, entering the
// block, would find it fail at once.
bool entry_fails_at_once(const Engine& e, const Cell* block);

// Evaluates a paren; its value goes into *value. The input and the rule
// block are re-read by everyone afterwards (clamped here for the input).
Pending eval_paren(Engine& e, const Cell* paren, Cell* value);

// Whether the rule value is a word holding a position in the input.
bool input_position(const Engine& e, const Cell* value, uint32_t* position);

// The block ends, matched or not; the enclosing block goes on with the
// operations pending there.
Step leave_block(Engine& e, bool success);

// A rule value matched or failed: next tells where the input stands after
// a match, NO_MATCH for a failure.
Step matched(Engine& e, int64_t next);

// The next rule value, which the keyword needs (parse-end when the block
// ends or an alternative starts there), and what it names into *named when
// asked. need_next checks it without moving on and answers what it names.
inline RuleWord need_next(Engine& e, const Cell* keyword) {
    const SeriesBuffer* buffer = rule_buffer(e);
    if (e.rpos >= cell_count(buffer)) fire(err::script::parse_end, keyword);
    RuleWord named = rule_word(buffer, e.rpos);
    if (named.keyword == Keyword::bar) fire(err::script::parse_end, keyword);
    return named;
}
inline Cell next_value(Engine& e, const Cell* keyword, RuleWord* named = nullptr) {
    RuleWord decoded = need_next(e, keyword);
    if (named) *named = decoded;
    return rule_buffer(e)->cells()[e.rpos++];
}

// The value at the rule position, without moving on (unset! at the end),
// and what it names into *named when asked.
inline Cell peek(const Engine& e, RuleWord* named = nullptr) {
    const SeriesBuffer* buffer = rule_buffer(e);
    if (e.rpos >= cell_count(buffer)) {
        if (named) *named = {};
        return blank_cell(TYPE_UNSET);
    }
    if (named) *named = rule_word(buffer, e.rpos);
    return buffer->cells()[e.rpos];
}
inline RuleWord peek_word(const Engine& e) {
    RuleWord named;
    peek(e, &named);
    return named;
}

void set_word(const Cell* word, const Cell* value);

void store_insert_index(const Engine& e, int64_t index);

// The event at the current rule position; false when parsing stops.
bool traced(Engine& e, Word name);

// What insert and change put in: a paren's value, a word's value (unset is
// an error), or the value itself.
Pending value_of(Engine& e, const Cell* value, Cell* out);

uint32_t push_op(Engine& e, int32_t code, int32_t extra);

Step keyword_rule(Engine& e, Keyword keyword, const Cell* word);

// An integer rule: N rule, or N M rule (M may be a word's value).
Step repetition(Engine& e, const Cell* count);

}  // namespace vek::parse
