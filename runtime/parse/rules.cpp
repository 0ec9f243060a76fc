// The keyword rules of the parse dialect: iteration and search with their
// fast paths, and the keywords that read or edit the input (into, collect,
// keep, remove, insert, change, copy, set, case, if, quote, break, reject).
// Each either finishes at once, through matched, or pushes an operation
// frame that the state machine (engine.cpp) finishes once its rule has
// matched or failed.
#include "runtime/parse/parse.h"

#include <optional>

#include "runtime/actions/dispatch.h"
#include "runtime/core/fixed_words.h"
#include "runtime/core/raise.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/block/array.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/compound/pair.h"
#include "runtime/datatypes/compound/triple.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/eval/evaluator.h"
#include "runtime/parse/internal.h"
#include "runtime/parse/machine.h"
#include "runtime/parse/stacks.h"

namespace vek::parse {

namespace {

// ---------------------------------------------------------------- iteration and search

// Steps past one whole rule without matching it (a repetition of 0).
void skip_rule(Engine& e) {
    uint32_t needed = 1;
    const SeriesBuffer* buffer = rule_buffer(e);
    while (needed > 0 && e.rpos < cell_count(buffer)) {
        Cell value = buffer->cells()[e.rpos];
        Keyword keyword = rule_word(buffer, e.rpos++).keyword;
        needed--;
        switch (keyword) {
        case Keyword::any: case Keyword::some: case Keyword::opt: case Keyword::while_: case Keyword::to:
        case Keyword::thru: case Keyword::not_: case Keyword::ahead: case Keyword::into: case Keyword::quote:
        case Keyword::if_: case Keyword::keep: case Keyword::remove: case Keyword::collect: case Keyword::insert:
            needed++;
            break;
        case Keyword::copy: case Keyword::set: case Keyword::case_: case Keyword::change: needed += 2; break;
        default:
            if (cell_type(&value) == TYPE_INTEGER) needed++;
            break;
        }
    }
}

bool simple_rule(Engine& e, RuleWord named, int64_t* next);

bool iteration_counts(Keyword keyword, int32_t* minimum, int32_t* maximum);

// Whether a keyword at index has the rule it needs after it, so that
// matching it cannot raise parse-end.
bool has_operand(const SeriesBuffer* rules, uint32_t index) {
    return index + 1 < cell_count(rules) && rule_word(rules, index + 1).keyword != Keyword::bar;
}

// The collect target keep would fill, when keep can fill it without running
// code (an owner's handler): none at all is left to the general path too,
// whose keep raises the error.
bool keep_runs_no_code(const Engine& e) {
    if (e.collect_frame < 0) return false;
    Target target = collect_target(e);
    return !(series_buffer(&target.series)->flags & BUF_OWNED);
}

// A rule of a block stepped over without frames, read once for a run of
// steps: no code runs during the run, so what its words name, and what
// those values hold, stay as they were read.
struct PlannedRule {
    enum class Kind : uint8_t {
        bar,           // "|": the alternative before it matched
        skip,          // skip, or an iteration over it
        terminal,      // a terminal value, or an iteration over one
        alternatives,  // a block of terminal alternatives (the plan's set[index]), or an iteration over one
        by_unit,       // a block its opening record may decide (the plan's opening[index]), or an iteration over one
        other,         // to or thru searched directly: simple_rule matches it at rpos
        paren,         // a paren (value), run as the state machine runs it
    };
    Kind kind;
    bool keep;
    bool pick;
    uint8_t index;
    bool ascii;                // a terminal or alternatives of char! values below 128 on text: units tells them
    int32_t minimum, maximum;  // the iteration's counts; 1 and 1 for a rule matched once
    uint32_t start;            // the index of its first cell (keep's, when it keeps)
    uint32_t rpos;             // other: where simple_rule reads it; paren: where the paren is
    RuleWord named;            // other: what it names
    // Not cleared, as a plan holds MAX_RULES of them and parse's hot steps
    // make plans: written whole with the kind that reads it.
    Cell value;                // uncleared: terminal: the value; by_unit: the block; paren: the paren
    uint64_t units[2];         // ascii: the units below 128 that match, one bit each
};

// The rules of a block read for a run of steps without frames. Kept small,
// as a hot frame holds it: a block of more rules takes the frames.
struct Plan {
    static constexpr uint32_t MAX_RULES = 12, MAX_SETS = 2;
    uint32_t count = 0, sets = 0, openings = 0;
    bool keeps = false;
    bool parens = false;
    bool may_run_code = false;  // parens may be planned: a step running one can go on with frames
    // Every value read is written in the block itself, so that code which
    // leaves the block's write count as it was leaves the plan as it was.
    bool stable = true;
    uint64_t buffer_writes;  // the block's write count when read
    // The highest input position a block under way was entered at: entering
    // a block past it cannot repeat an entry (openings only).
    int32_t highest_entry;
    PlannedRule rules[MAX_RULES];
    Alternatives set[MAX_SETS];
    OpeningTest opening[MAX_SETS];
};

// A step that needs the frames from its start: the opening of a block
// could not tell at the unit where the rule stood, and no code ran.
constexpr int64_t NEEDS_FRAMES = -2;
// A step that went on with frames, pushed as the state machine would have
// them: the state machine takes it from the rule position on.
constexpr int64_t WITH_FRAMES = -3;
// A paren left a pending code (Engine::pending), over those frames.
constexpr int64_t ABORTED = -4;

// Whether two block values name the same rules from the same head.
bool same_block(const Cell* a, const Cell* b) {
    return cell_type(a) == TYPE_BLOCK && cell_type(b) == TYPE_BLOCK && series_node(a) == series_node(b) &&
           series_index(a) == series_index(b);
}

// Plans a block rule whose opening record may tell its outcome on text
// input (the block is no terminal alternatives): the state machine would
// enter it, with the iteration over the planned block and that block's
// frame, and keep's or copy's operation, below it; without room for them
// all it is left to the state machine, which raises parse-stack where it
// did. A block naming itself is left to the state machine's recursion check.
bool plan_by_unit(const Engine& e, const Cell* planned, const Cell* target, Plan* plan, PlannedRule* rule) {
    if (e.in.kind != InputKind::text || plan->openings == Plan::MAX_SETS || same_block(target, planned)) return false;
    if (!room_for(3 * OP_FRAME_SIZE + 3 * BLOCK_FRAME_SIZE)) return false;
    OpeningTest& test = plan->opening[plan->openings];
    if (!opening_test(target, &test) || same_block(&test.inner, planned)) return false;
    rule->kind = PlannedRule::Kind::by_unit;
    rule->index = uint8_t(plan->openings++);
    plan->highest_entry = rule_int(e.frame + B_ENTRY, 3);
    rule->value = *target;
    return true;
}

// Whether the values are char! values below 128 matched on text input: then
// rule->units gets the units below 128 that match them, in the case mode
// of the run (a unit of 128 or more may still fold to one of them).
bool plan_ascii(const Engine& e, const Cell* values, uint32_t count, PlannedRule* rule) {
    if (e.in.kind != InputKind::text) return false;
    rule->units[0] = rule->units[1] = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (cell_type(&values[i]) != TYPE_CHAR) return false;
        uint32_t c = char_::get(&values[i]);
        if (c >= 128) return false;
        rule->units[c >> 6] |= uint64_t(1) << (c & 63);
        bool letter = (c | 32) >= 'a' && (c | 32) <= 'z';
        if (letter && e.mode == Mode::folded) rule->units[(c ^ 32) >> 6] |= uint64_t(1) << ((c ^ 32) & 63);
    }
    return true;
}

// Whether direct_search takes the rule at index as what to and thru search:
// end, a terminal or a block of terminal alternatives.
bool searched_directly(const Engine& e, const SeriesBuffer* rules, uint32_t index) {
    RuleWord named = rule_word(rules, index);
    if (named.keyword == Keyword::end) return true;
    Cell cell = rules->cells()[index], target{};
    Alternatives alternatives;
    if (!try_resolve_rule(&cell, named, &target)) return false;
    if (is_terminal(&target, e.in.kind)) return true;
    return cell_type(&target) == TYPE_BLOCK && terminal_alternatives(&target, e.in.kind, &alternatives);
}

// Plans the rule at the rule position (after any keep), moving past it:
// skip, a terminal, a block of terminal alternatives or one its opening
// record may decide, to and thru searched directly, any, some, opt or
// while over one of those but to and thru, or a paren where the plan may run
// code. false when it needs frames.
bool plan_rule(Engine& e, const Cell* planned, RuleWord named, Plan* plan, PlannedRule* rule) {
    const SeriesBuffer* rules = rule_buffer(e);
    rule->minimum = rule->maximum = 1;
    if (cell_type(rules->cells() + e.rpos) == TYPE_PAREN) {
        if (!plan->may_run_code || rule->keep || !room_for(OP_FRAME_SIZE + BLOCK_FRAME_SIZE)) return false;
        rule->kind = PlannedRule::Kind::paren;
        plan->parens = true;
        rule->value = rules->cells()[e.rpos];
        rule->rpos = e.rpos++;
        return true;
    }
    plan->stable = plan->stable && named.keyword != Keyword::to && named.keyword != Keyword::thru;
    if (named.keyword == Keyword::to || named.keyword == Keyword::thru) {
        if (!has_operand(rules, e.rpos) || !searched_directly(e, rules, e.rpos + 1)) return false;
        rule->kind = PlannedRule::Kind::other;
        rule->rpos = e.rpos;
        rule->named = named;
        e.rpos += 2;
        return true;
    }
    if (iteration_counts(named.keyword, &rule->minimum, &rule->maximum)) {
        if (!has_operand(rules, e.rpos)) return false;
        named = rule_word(rules, ++e.rpos);
    }
    if (named.keyword == Keyword::skip) {
        rule->kind = PlannedRule::Kind::skip;
        e.rpos++;
        return true;
    }
    Cell cell = rules->cells()[e.rpos++], target{};
    if (named.keyword != Keyword::none_ || !try_resolve_rule(&cell, named, &target)) return false;
    if (is_terminal(&target, e.in.kind)) {
        rule->kind = PlannedRule::Kind::terminal;
        rule->value = target;
        rule->ascii = plan_ascii(e, &target, 1, rule);
        plan->stable = plan->stable && cell_type(&cell) != TYPE_WORD && cell_type(&target) == TYPE_CHAR;
        return true;
    }
    plan->stable = false;
    if (cell_type(&target) != TYPE_BLOCK) return false;
    // With every set taken, the last is read into only to learn that the
    // plan is refused.
    if (terminal_alternatives(&target, e.in.kind, &plan->set[std::min(plan->sets, Plan::MAX_SETS - 1)])) {
        if (plan->sets == Plan::MAX_SETS) return false;
        rule->kind = PlannedRule::Kind::alternatives;
        rule->index = uint8_t(plan->sets++);
        rule->ascii = plan_ascii(e, plan->set[rule->index].values.data(), plan->set[rule->index].count, rule);
        return true;
    }
    return plan_by_unit(e, planned, &target, plan, rule);
}

// Plans every rule of the block (set as e.rule, from e.rpos): each one
// plan_rule takes, or keep of one, in one alternative or several. Then a
// step over the block needs no frame and calls no code, and going back to
// the next alternative is going back to the step's start. A block whose
// opening records decide rules keeps nothing: its steps may have to be
// taken again with frames, and none of them allocates.
bool plan_rules(Engine& e, const Cell* planned, Plan* plan) {
    plan->count = plan->sets = plan->openings = 0;
    plan->keeps = plan->parens = false;
    plan->stable = true;
    plan->buffer_writes = rule_buffer(e)->writes;
    while (e.rpos < cell_count(rule_buffer(e))) {
        if (plan->count == Plan::MAX_RULES) return false;
        PlannedRule& rule = plan->rules[plan->count++];
        const SeriesBuffer* rules = rule_buffer(e);
        RuleWord named = rule_word(rules, e.rpos);
        rule.keep = rule.pick = rule.ascii = false;
        rule.start = e.rpos;
        if (named.keyword == Keyword::bar) {
            rule.kind = PlannedRule::Kind::bar;
            e.rpos++;
            continue;
        }
        if (named.keyword == Keyword::keep) {
            if (!has_operand(rules, e.rpos) || !keep_runs_no_code(e)) return false;
            rule.keep = plan->keeps = true;
            named = rule_word(rules, ++e.rpos);
            if (named.names(Modifier::pick)) {
                if (!has_operand(rules, e.rpos)) return false;
                rule.pick = true;
                named = rule_word(rules, ++e.rpos);
            }
        }
        if (!plan_rule(e, planned, named, plan, &rule)) return false;
    }
    return !(plan->keeps && plan->openings > 0);
}

// Matches skip, a terminal or terminal alternatives from pos, up to maximum
// times (-1: no limit), as an iteration's steps would: an empty match
// counts once. Answers where the matches end; *count gets how many.
[[gnu::always_inline]] inline uint32_t repeat_terminals(const Engine& e, const Cell* single,
                                                        const Alternatives* alternatives, int32_t maximum, uint32_t pos,
                                                        int64_t* count) {
    uint32_t end = e.in.end();
    int64_t n = 0;
    if (!single && !alternatives) {
        n = pos < end ? end - pos : 0;
        if (maximum >= 0) n = std::min<int64_t>(n, maximum);
        *count = n;
        return pos + uint32_t(n);
    }
    if (uint32_t run; single && repeat_single_units(e.in, pos, end, single, e.mode, maximum, &run)) {
        *count = run;
        return pos + run;
    }
    while (maximum < 0 || n < maximum) {
        int64_t next = single ? match_terminal(e.in, pos, end, single, e.mode)
                              : match_alternatives(e.in, pos, end, *alternatives, e.mode);
        if (next == NO_MATCH) break;
        n++;
        if (uint32_t(next) == pos) break;
        pos = uint32_t(next);
    }
    *count = n;
    return pos;
}

// A block rule decided by its opening record at the input position, as
// entering it would come out: it fails, or matches nothing. NEEDS_FRAMES
// where the record cannot tell.
[[gnu::always_inline]] inline int64_t match_by_unit(const Engine& e, const Plan& plan, const PlannedRule& rule) {
    uint32_t pos = e.in.pos;
    const OpeningTest& test = plan.opening[rule.index];
    if (pos >= e.in.end() || !opening_tells(test, unit_at(e.in, pos))) return NEEDS_FRAMES;
    bool may_repeat = int64_t(pos) <= plan.highest_entry;
    if (may_repeat) check_entry(e, &rule.value);
    if (test.fails) return rule.minimum > 0 ? NO_MATCH : int64_t(pos);
    if (may_repeat && cell_type(&test.inner) == TYPE_BLOCK) check_entry(e, &test.inner);
    return pos;
}

// Where the planned rule ends from the input position, NO_MATCH or
// NEEDS_FRAMES. Units below 128 of an ascii rule are told by its bits; from
// a unit of 128 or more on, which may fold to one of its chars, the
// matching goes on as for any terminal.
[[gnu::always_inline]] inline int64_t match_planned(Engine& e, const Plan& plan, const PlannedRule& rule) {
    using Kind = PlannedRule::Kind;
    uint32_t pos = e.in.pos, end = e.in.end();
    switch (rule.kind) {
    case Kind::by_unit: return match_by_unit(e, plan, rule);
    case Kind::other: {
        int64_t next = NO_MATCH;
        e.rpos = rule.rpos;
        simple_rule(e, rule.named, &next);
        return next;
    }
    case Kind::skip:
        if (rule.maximum == 1 && rule.minimum == 1) return pos < end ? int64_t(pos) + 1 : NO_MATCH;
        break;
    case Kind::terminal:
        if (!rule.ascii && rule.maximum == 1 && rule.minimum == 1)
            return match_terminal(e.in, pos, end, &rule.value, e.mode);
        break;
    default: break;
    }
    const Cell* single = rule.kind == Kind::terminal ? &rule.value : nullptr;
    const Alternatives* alternatives = rule.kind == Kind::alternatives ? &plan.set[rule.index] : nullptr;
    int64_t count = 0;
    if (rule.ascii) {
        const SeriesBuffer* input = read_buffer(&e.in.series);
        const std::byte* first = input->first();
        uint32_t width = input->unit();
        for (; pos < end && (rule.maximum < 0 || count < rule.maximum); pos++, count++) {
            uint32_t unit = unit_in(first, width, pos);
            if (unit >= 128 || !((rule.units[unit >> 6] >> (unit & 63)) & 1)) break;
        }
        if (pos == end || e.mode == Mode::strict || unit_in(first, width, pos) < 128 || count == rule.maximum)
            return count >= rule.minimum ? int64_t(pos) : NO_MATCH;
    }
    int64_t more;
    uint32_t after = repeat_terminals(e, single, alternatives, rule.maximum < 0 ? -1 : int32_t(rule.maximum - count),
                                      pos, &more);
    return count + more >= rule.minimum ? int64_t(after) : NO_MATCH;
}

// A run of steps over a planned block, and the frames an iteration over it
// has during a step, to push when the step goes on with them.
struct Run {
    Plan plan;
    StepFrames frames;
    Cell outer{};                  // the enclosing block, and its write count
    uint64_t outer_writes;
    std::optional<Target> target;  // the collect that keep fills, while no code runs
};

// The collect's insertion index goes to its frame before code runs, which
// may change the collect's series: keep reads it afresh after.
void store_target(Engine& e, Run& run) {
    if (!run.target) return;
    store_insert_index(e, run.target->insert_at);
    run.target.reset();
}

// Pushes the frames of the step under way (the rule position then set by
// the caller).
void push_run_frames(Engine& e, Run& run) {
    store_target(e, run);
    push_step_frames(e, run.frames);
}

// Takes the room the frames of a step would take on the rule stack, with
// unset cells: code run meanwhile (a parse inside a paren) meets the stack
// limit where it met it. The plan made sure of the room.
constexpr std::array<Cell, OP_FRAME_SIZE + BLOCK_FRAME_SIZE> unset_cells() {
    std::array<Cell, OP_FRAME_SIZE + BLOCK_FRAME_SIZE> cells{};
    for (Cell& cell : cells) cell = blank_cell(TYPE_UNSET);
    return cells;
}
uint32_t reserve_step_frames() {
    static constexpr std::array<Cell, OP_FRAME_SIZE + BLOCK_FRAME_SIZE> blanks = unset_cells();
    return push_rule_frame(blanks.data(), uint32_t(blanks.size()));
}

// Whether the iteration's rule in the enclosing block, which its frames
// fetch again at every step, still is the block stepped over.
bool iteration_rule_holds(const Run& run) {
    const SeriesBuffer* rules = read_buffer(&run.outer);
    if (rules->writes != run.outer_writes) return false;
    Cell rule = rules->cells()[run.frames.rule_at], target{};
    return try_resolve_rule(&rule, rule_word(rules, run.frames.rule_at), &target) &&
           same_block(&target, &run.frames.block);
}

// A paren of a step, run over the frames the state machine would have then
// (a parse inside it meets the stack limit where it did). The step goes on
// without them when the code left the block, its plan (read again unless
// stable) and the iteration's rule as they were; else with them, from the
// rule after the paren, where the block as it now is goes on.
int64_t run_paren(Engine& e, Run& run, const PlannedRule& rule) {
    uint32_t after = rule.rpos + 1;
    store_target(e, run);
    uint32_t reserved = reserve_step_frames();
    Cell paren = rule.value, value{};
    e.pending = eval_paren(e, &paren, &value);
    cut_rule(reserved);
    bool holds = e.pending == Pending::none && rule_buffer(e)->writes == run.plan.buffer_writes &&
                 iteration_rule_holds(run);
    if (holds && !run.plan.stable) {
        e.rpos = series_index(&run.frames.block);
        holds = plan_rules(e, &run.frames.block, &run.plan);
    }
    if (holds) return e.in.pos;
    push_run_frames(e, run);
    e.rpos = after;
    e.match = true;
    return e.pending == Pending::none ? WITH_FRAMES : ABORTED;
}

// Back to the step's start, as leaving the block or a failed alternative
// goes back to the block's entry.
void back_to_step_start(Engine& e, const StepFrames& frames) {
    e.in.pos = clamp_index(frames.step_start, e.in.length());
    e.shift = frames.step_shift;
}

// One step over the planned rules from the input position, as the block
// frame would take it: where it ends, NO_MATCH, NEEDS_FRAMES (the step then
// changed nothing but the input position: a plan deciding rules by unit
// keeps nothing, and no paren ran), WITH_FRAMES or ABORTED. A step that ran
// a paren and meets a rule that needs frames goes on with them from that
// rule.
// The collect that keep fills is read at its first keep and kept in
// run.target while no code runs: its insertion index is kept there too,
// which goes to the collect's frame before code runs and after the run.
// Code tells whether the plan holds parens.
template <bool Code> int64_t frameless_step(Engine& e, Run& run) {
    const Plan& plan = run.plan;
    bool ran_code = false;
    for (uint32_t i = 0; i < plan.count; i++) {
        const PlannedRule& rule = plan.rules[i];
        if (rule.kind == PlannedRule::Kind::bar) break;
        int64_t next;
        if (Code && rule.kind == PlannedRule::Kind::paren) {
            next = run_paren(e, run, rule);
            ran_code = true;
        } else {
            next = match_planned(e, plan, rule);
        }
        if (Code && next == NEEDS_FRAMES && ran_code) {
            push_run_frames(e, run);
            e.rpos = rule.start;
            e.match = true;
            return WITH_FRAMES;
        }
        if (next < NO_MATCH) return next;
        if (next == NO_MATCH) {
            while (++i < plan.count && plan.rules[i].kind != PlannedRule::Kind::bar) {}
            if (i >= plan.count) return NO_MATCH;
            back_to_step_start(e, run.frames);
            continue;
        }
        if (rule.keep) {
            if (!run.target) run.target = collect_target(e);
            run.target->insert_at = keep_range(e.in, e.in.pos, uint32_t(next), rule.pick, *run.target);
        }
        e.in.pos = uint32_t(next);
    }
    return e.in.pos;
}

// Whether the cell at index keeps every step over a block holding it from
// running without frames, whatever role the cells before it give it: a
// keyword that plan_rules takes nowhere (end it takes after to and
// thru), or a value that is no word, no block, no paren and no terminal
// (block input takes the most terminals): an integer count, a set-word... A
// "|" counts too, though plan_rules takes it: a block of alternatives
// found to need frames once is turned down at its first "|" from then on,
// rather than have its alternatives tried, and their rules matched, again.
bool blocks_frameless(const SeriesBuffer* rules, uint32_t index) {
    const Cell* cell = rules->cells() + index;
    uint32_t type = cell_type(cell);
    if (type != TYPE_WORD) return type != TYPE_BLOCK && type != TYPE_PAREN && !is_terminal(cell, InputKind::block);
    switch (rule_word(rules, index).keyword) {
    case Keyword::none_: case Keyword::skip: case Keyword::keep: case Keyword::to: case Keyword::thru:
    case Keyword::any: case Keyword::some: case Keyword::opt: case Keyword::while_: case Keyword::end:
        return false;
    default: return true;
    }
}

// The highest blocker a cache entry can hold.
constexpr uint32_t MAX_BLOCKER = (1u << 11) - 1;

// Whether the blocker the cache entry of the block's head names still
// blocks_frameless. Iterations inside a framed loop ask this at every step
// of the loop: a block of rules with an action, say, is turned down here
// without its rules being tried.
bool known_blocker(const Cell* block) {
    const SeriesBuffer* rules = read_buffer(block);
    uint32_t head = series_index(block);
    const CachedWord* entry = read_cached_entry(rules, head);
    if (!entry || entry->blocker == 0) return false;
    uint32_t index = head + entry->blocker - 1u;
    return index < cell_count(rules) && blocks_frameless(rules, index);
}

// Stores in the cache entry of the block's head the first of its cells that
// blocks_frameless, when there is one its entry can name.
void note_blocker(const Cell* block) {
    const SeriesBuffer* rules = read_buffer(block);
    uint32_t head = series_index(block);
    for (uint32_t index = head; index < cell_count(rules) && index - head < MAX_BLOCKER; index++) {
        if (!blocks_frameless(rules, index)) continue;
        if (CachedWord* entry = cached_entry(rules, head)) entry->blocker = uint16_t(index - head + 1);
        return;
    }
}

// The first step over the block fails at once: no step is counted. A
// nested step over frameless rules has no frames to check the block's entry
// against, and is left to them. Block input and a callback are turned down
// here already, where the test costs less than the call.
bool fails_before_any_step(Engine& e, const Cell* block) {
    if (e.frameless || e.tracing || e.in.kind == InputKind::block) return false;
    return entry_fails_at_once(e, block);
}

// How count_block_directly fared.
enum class Direct : uint8_t {
    refused,  // the block needs frames: nothing changed
    counted,  // the steps were counted
    partial,  // the steps counted up to one that needs frames, which starts at *pos
    framed,   // a step went on with frames: the state machine fetches the block's next rule
    aborted,  // a paren left a pending code
};

// Whether the step just counted ends the iteration as its frames would end
// it: it moved nothing (less the engine's own shifts) nor shortened the
// input, and, for while, ran no code either.
bool last_step(const Engine& e, const StepFrames& frames) {
    bool moved = e.in.pos - e.shift != frames.step_start - frames.step_shift;
    bool progress = moved || e.in.length() < frames.step_length;
    return !progress && (frames.code != OP_WHILE || e.effects == frames.step_effects);
}

// The steps of a run up to the first that fails, ends the iteration, or
// needs frames; Code tells whether the plan holds parens.
template <bool Code> Direct run_steps(Engine& e, Run& run, int64_t* count) {
    while (run.frames.maximum < 0 || *count < run.frames.maximum) {
        run.frames.count = int32_t(*count);
        run.frames.step_start = e.in.pos;
        if (Code) {
            run.frames.step_length = e.in.length();
            run.frames.step_shift = e.shift;
            run.frames.step_effects = e.effects;
        }
        int64_t next = frameless_step<Code>(e, run);
        if (Code && next == WITH_FRAMES) return Direct::framed;
        if (Code && next == ABORTED) return Direct::aborted;
        if (next < 0) {
            back_to_step_start(e, run.frames);
            return next == NEEDS_FRAMES ? Direct::partial : Direct::counted;
        }
        ++*count;
        if (Code ? last_step(e, run.frames) : e.in.pos == run.frames.step_start) break;
    }
    return Direct::counted;
}

// What an iteration gives count_block_directly: its operation's code and
// counts, and whether it can go on with frames (resumable), which lets the
// plan hold parens.
struct IterationRequest {
    int32_t code, minimum, maximum;
    bool resumable;
};

// any, some, opt, while and counts over a block of planned rules: the steps
// counted as the iteration's frames would count them, up to the first that
// fails or ends the iteration, or that needs frames.
Direct count_block_directly(Engine& e, const Cell* block, const IterationRequest& request, uint32_t* pos,
                            int64_t* count) {
    if (e.frameless) return Direct::refused;
    cache_rule_keywords(block);
    if (known_blocker(block)) return Direct::refused;
    Cell outer = e.rule;
    uint32_t outer_rpos = e.rpos, start = e.in.pos;
    e.rule = *block;
    e.rpos = series_index(block);
    Run run;
    run.plan.may_run_code = request.resumable;
    Direct direct = plan_rules(e, block, &run.plan) ? Direct::counted : Direct::refused;
    if (direct == Direct::refused) note_blocker(block);
    if (direct == Direct::counted) {
        run.outer = outer;
        run.outer_writes = read_buffer(&outer)->writes;
        e.frameless = true;
        e.in.pos = *pos;
        // Only code changes the input's length, the shift and the effects.
        run.frames = {.block = *block, .code = request.code, .minimum = request.minimum, .maximum = request.maximum,
                      .count = 0, .rule_at = outer_rpos, .start = start, .step_start = start,
                      .step_length = e.in.length(), .step_shift = e.shift, .step_effects = e.effects};
        direct = run.plan.parens ? run_steps<true>(e, run, count) : run_steps<false>(e, run, count);
        if (direct == Direct::framed || direct == Direct::aborted) {
            e.frameless = false;
            return direct;
        }
        if (run.target) store_insert_index(e, run.target->insert_at);
        *pos = e.in.pos;
        e.frameless = false;
    }
    e.rule = outer;
    e.rpos = outer_rpos;
    e.in.pos = start;
    return direct;
}

// How the rules of an alternative, tried in order from the input position
// without running code, fare.
enum class Opening : uint8_t {
    failing,  // a terminal fails there, or an iteration needing a step counts none: the alternative fails
    passing,  // its end is reached: it matches up to the position the terminals reached
    unknown,  // the state machine must tell: a terminal or an iteration that matches
    rule,     // a rule that is no terminal nor iteration, or some that takes a step: the state machine's
};

// Whether text or binary input could take the cell, or the value of the
// word it is, as a terminal.
bool may_be_terminal(const Cell* cell) {
    uint32_t type = cell_type(cell);
    return type == TYPE_WORD || type == TYPE_CHAR || type == TYPE_BITSET || type == TYPE_BINARY || is_any_string(type);
}

// Whether the rule of an iteration at index (a terminal, a block of
// terminal alternatives, or a block each of whose alternatives opens with a
// failing terminal) fails at once at the input position, so that the
// iteration counts no step. A block is checked for endless recursion as the
// iteration entering it would check it; the block under analysis itself is
// left to the state machine.
bool iteration_fails_at_once(const Engine& e, const Cell* outer, const SeriesBuffer* rules, uint32_t index) {
    Cell rule = rules->cells()[index], target{};
    if (!try_resolve_rule(&rule, rule_word(rules, index), &target)) return false;
    if (is_terminal(&target, e.in.kind)) return match_terminal(e.in, e.in.pos, e.in.end(), &target, e.mode) == NO_MATCH;
    if (cell_type(&target) != TYPE_BLOCK) return false;
    if (series_node(&target) == series_node(outer) && series_index(&target) == series_index(outer)) return false;
    Alternatives alternatives;
    if (terminal_alternatives(&target, e.in.kind, &alternatives))
        return match_alternatives(e.in, e.in.pos, e.in.end(), alternatives, e.mode) == NO_MATCH;
    return entry_fails_at_once(e, &target);
}

// Tries the alternative holding index from there, with the input at *pos,
// moving both past what matched. Text and binary input test a terminal
// without running code; an iteration at the input's start whose rule fails
// at once counts no step and moves nothing. Nested analyses (no iterations),
// and those of a block known to go on with rules after its terminals, only
// look for an alternative that fails at its first rule.
Opening try_alternative(const Engine& e, const Cell* block, uint32_t* index, uint32_t* pos, bool iterations,
                        bool ends_in_rules) {
    uint32_t start = *pos;
    for (;;) {
        const SeriesBuffer* rules = read_buffer(block);
        if (*index >= cell_count(rules)) return Opening::passing;
        RuleWord named = rule_word(rules, *index);
        if (named.keyword == Keyword::bar) return Opening::passing;
        int32_t minimum, maximum;
        if (iteration_counts(named.keyword, &minimum, &maximum)) {
            if (!iterations || *pos != start || !has_operand(rules, *index)) return Opening::unknown;
            // A step that some needs and can take is left to the state
            // machine as any other rule is: such a block is seldom decided
            // here, unlike one opening with any over blanks.
            if (!iteration_fails_at_once(e, block, rules, *index + 1))
                return minimum > 0 ? Opening::rule : Opening::unknown;
            if (minimum > 0) return Opening::failing;
            *index += 2;
            continue;
        }
        Cell first = rules->cells()[*index], value{};
        if (!may_be_terminal(&first) || !try_resolve_rule(&first, named, &value) || !is_terminal(&value, e.in.kind))
            return Opening::rule;
        int64_t next = match_terminal(e.in, *pos, e.in.end(), &value, e.mode);
        if (next == NO_MATCH) return Opening::failing;
        if (!iterations || ends_in_rules) return Opening::unknown;
        *pos = uint32_t(next);
        ++*index;
    }
}

}  // namespace

// Only words can be "|" or quote: the buffer's bounds are read once, and the
// other cells passed over.
bool to_next_alternative(const SeriesBuffer* rules, uint32_t* index) {
    const Cell* cells = rules->cells();
    uint32_t length = cell_count(rules);
    for (uint32_t i = *index; i < length; i++) {
        if (cell_type(cells + i) != TYPE_WORD) continue;
        Keyword keyword = rule_word(rules, i).keyword;
        if (keyword == Keyword::quote) i++;
        if (keyword != Keyword::bar) continue;
        *index = i + 1;
        return true;
    }
    return false;
}

namespace {

// The alternatives of the block tried at the input position, as the state
// machine would try them, up to the first whose outcome only the state
// machine can tell; *next gets where a match ends. An alternative opening
// with what only the state machine can tell is noted in the head's entry,
// and the block is not tried again.
Outcome try_alternatives(const Engine& e, const Cell* block, bool iterations, uint32_t* next) {
    if (e.tracing || e.in.kind == InputKind::block) return Outcome::unknown;
    const SeriesBuffer* rules = read_buffer(block);
    uint32_t head = series_index(block);
    if (head >= cell_count(rules)) return Outcome::unknown;
    const CachedWord* hint = read_cached_entry(rules, head);
    if (!hint) {
        cache_rule_keywords(block);
        hint = read_cached_entry(read_buffer(block), head);
    }
    if (!hint || hint->opens_with_rules) return Outcome::unknown;
    // Room for this block's frame and for an iteration entering another.
    if (!room_for(OP_FRAME_SIZE + 2 * BLOCK_FRAME_SIZE)) return Outcome::unknown;
    // Read now: a block an iteration enters may have its cache made, which allocates.
    bool ends_in_rules = hint->ends_in_rules;
    for (uint32_t index = head;;) {
        *next = e.in.pos;
        switch (try_alternative(e, block, &index, next, iterations, ends_in_rules)) {
        case Opening::rule:
            if (*next != e.in.pos) {
                if (CachedWord* entry = cached_entry(read_buffer(block), head)) entry->ends_in_rules = 1;
            } else if (CachedWord* entry = cached_entry(read_buffer(block), head)) {
                entry->opens_with_rules = 1;
            }
            return Outcome::unknown;
        case Opening::unknown: return Outcome::unknown;
        case Opening::passing: return iterations ? Outcome::matches : Outcome::unknown;
        case Opening::failing: break;
        }
        index++;
        if (!to_next_alternative(read_buffer(block), &index)) return Outcome::fails;
    }
}

}  // namespace

bool fails_at_once(const Engine& e, const Cell* block) {
    uint32_t next;
    return try_alternatives(e, block, false, &next) == Outcome::fails;
}

Outcome entry_outcome(const Engine& e, const Cell* block, uint32_t* next) {
    return try_alternatives(e, block, true, next);
}

namespace {

// What count_directly found: where the steps counted end, and whether they
// were enough; when they stopped at a step over a block that needs frames,
// how many were counted (that step starts at after). direct tells how such
// a block fared.
struct Counted {
    uint32_t after = 0;
    bool enough = false;
    int64_t steps = 0;
    Direct direct = Direct::counted;
};

// any, some, opt, while and counts over a single terminal value, a block of
// terminal alternatives or skip, counted in one loop without frames, or
// over a block of planned rules, stepped over without frames. named is what
// the sub-rule names. Moves the rule position past the sub-rule; answers
// false when the sub-rule needs the state machine, having changed nothing
// unless counted->direct says a step went on with frames or a paren left a
// pending code. Steps counted up to one that needs frames (partial) may be
// taken by an iteration as its frames' first.
bool count_directly(Engine& e, RuleWord named, const IterationRequest& request, Counted* counted) {
    Cell rule = peek(e);
    uint32_t pos = e.in.pos;
    int64_t count = 0;
    if (named.keyword == Keyword::skip) {
        pos = repeat_terminals(e, nullptr, nullptr, request.maximum, pos, &count);
    } else {
        Cell target{};
        Alternatives alternatives;
        if (!try_resolve_rule(&rule, named, &target)) return false;
        bool single = is_terminal(&target, e.in.kind);
        bool block = cell_type(&target) == TYPE_BLOCK;
        if (!single && !(block && terminal_alternatives(&target, e.in.kind, &alternatives))) {
            if (!block) return false;
            if (!fails_before_any_step(e, &target)) {
                counted->direct = count_block_directly(e, &target, request, &pos, &count);
                if (counted->direct == Direct::partial) {
                    counted->steps = count;
                    counted->after = pos;
                }
                if (counted->direct != Direct::counted) return false;
            }
        } else {
            const Alternatives* set = single ? nullptr : &alternatives;
            pos = repeat_terminals(e, single ? &target : nullptr, set, request.maximum, pos, &count);
        }
    }
    e.rpos++;
    counted->after = pos;
    counted->enough = count >= request.minimum;
    return true;
}

// The steps an iteration took without frames before one needed them are
// its frames' first: the operation starts at the iteration's start with
// that count, its current step at that step's start. A step that went on
// with frames has pushed them already.
Step iterate(Engine& e, const Cell* keyword, int32_t minimum, int32_t maximum, int32_t code) {
    RuleWord named = need_next(e, keyword);
    Counted counted;
    if (!e.tracing) {
        if (count_directly(e, named, {code, minimum, maximum, true}, &counted)) {
            e.in.pos = counted.after;
            e.match = counted.enough;
            return Step::complete;
        }
        if (counted.direct == Direct::framed) return Step::fetch;
        if (counted.direct == Direct::aborted) return Step::abort;
    }
    uint32_t op = push_op(e, code, 0);
    set_triple(op + O_COUNTS, minimum, maximum, int32_t(counted.steps));
    if (counted.steps > 0) {
        set_triple(op + O_INPUT, int32_t(e.in.pos), int32_t(counted.after), int32_t(e.in.length()));
        e.in.pos = counted.after;
    }
    set_triple(op + O_AUX, int32_t(e.rpos), int32_t(e.shift), e.effects);
    return Step::fetch;
}

Step search_by_steps(Engine& e, bool thru) {
    uint32_t op = push_op(e, thru ? OP_THRU : OP_TO, 0);
    set_triple(op + O_COUNTS, 0, int32_t(e.in.end() - std::min(e.in.pos, e.in.end())), 0);
    return Step::fetch;
}

// to or thru over a rule searched directly: a terminal, a block of
// terminal alternatives, or end. Answers false, consuming nothing, when the
// rule needs the state machine (or the callback must see its steps). named
// is what the rule names.
bool direct_search(Engine& e, RuleWord named, bool thru, int64_t* next) {
    Cell rule = peek(e), target{};
    if (named.keyword == Keyword::end) {
        e.rpos++;
        *next = e.in.end();
        return true;
    }
    if (e.tracing || !try_resolve_rule(&rule, named, &target)) return false;
    uint32_t at = 0, after = 0;
    Alternatives alternatives;
    bool found;
    if (is_terminal(&target, e.in.kind))
        found = search_terminal(e.in, e.in.pos, e.in.end(), &target, e.mode, &at, &after);
    else if (cell_type(&target) == TYPE_BLOCK && terminal_alternatives(&target, e.in.kind, &alternatives))
        found = search_alternatives(e.in, e.in.pos, e.in.end(), alternatives, e.mode, &at, &after);
    else
        return false;
    e.rpos++;
    *next = found ? int64_t(thru ? after : at) : NO_MATCH;
    return true;
}

Step search(Engine& e, const Cell* keyword, bool thru) {
    RuleWord named = need_next(e, keyword);
    int64_t next;
    if (direct_search(e, named, thru, &next)) return matched(e, next);
    return search_by_steps(e, thru);
}

// The counts of the iteration keywords; false for any other keyword.
bool iteration_counts(Keyword keyword, int32_t* minimum, int32_t* maximum) {
    switch (keyword) {
    case Keyword::any: case Keyword::while_: *minimum = 0; break;
    case Keyword::some: *minimum = 1; break;
    case Keyword::opt: *minimum = 0; break;
    default: return false;
    }
    *maximum = keyword == Keyword::opt ? 1 : -1;
    return true;
}

// The rules keep, copy and set most often take, matched without frames:
// skip, a terminal, a block of terminal alternatives, to and thru searched
// directly, or any, some, opt and while over what count_directly takes. named is what the rule names.
// Answers false, consuming nothing, for any other rule.
bool simple_rule(Engine& e, RuleWord named, int64_t* next) {
    if (e.tracing) return false;
    Cell rule = peek(e);
    uint32_t pos = e.in.pos, end = e.in.end();
    Keyword keyword = named.keyword;
    if (keyword == Keyword::skip) {
        e.rpos++;
        *next = pos < end ? int64_t(pos) + 1 : NO_MATCH;
        return true;
    }
    if (keyword == Keyword::to || keyword == Keyword::thru) {
        uint32_t saved = e.rpos++;
        RuleWord target = need_next(e, &rule);
        if (direct_search(e, target, keyword == Keyword::thru, next)) return true;
        e.rpos = saved;
        return false;
    }
    int32_t minimum, maximum;
    if (iteration_counts(keyword, &minimum, &maximum)) {
        uint32_t saved = e.rpos++;
        RuleWord repeated = need_next(e, &rule);
        Counted counted;
        if (count_directly(e, repeated, {OP_ITERATE, minimum, maximum, false}, &counted)) {
            *next = counted.enough ? int64_t(counted.after) : NO_MATCH;
            return true;
        }
        e.rpos = saved;
        return false;
    }
    Cell target{};
    if (!try_resolve_rule(&rule, named, &target)) return false;
    if (is_terminal(&target, e.in.kind)) {
        e.rpos++;
        *next = match_terminal(e.in, pos, end, &target, e.mode);
        return true;
    }
    // Such a block enters nothing and runs no code: entering it could not
    // recurse, and its first alternative that matches is its match.
    Alternatives alternatives;
    if (cell_type(&target) != TYPE_BLOCK || !terminal_alternatives(&target, e.in.kind, &alternatives)) return false;
    e.rpos++;
    *next = match_alternatives(e.in, pos, end, alternatives, e.mode);
    return true;
}

// ---------------------------------------------------------------- keywords

Step into_rule(Engine& e, const Cell* keyword) {
    if (e.in.kind != InputKind::block) fire(err::script::parse_block, &e.in.series);
    need_next(e, keyword);
    Cell rule = peek(e);
    Cell resolved = resolve(&rule);
    if (cell_type(&resolved) != TYPE_BLOCK) fire(err::script::parse_rule, &rule);
    if (e.in.pos >= e.in.end()) {
        e.rpos++;
        return matched(e, NO_MATCH);
    }
    Cell element = *block::read_at(&e.in.series, e.in.pos);
    uint32_t type = cell_type(&element);
    if (!is_series(type) || type == TYPE_VECTOR || type == TYPE_IMAGE) {
        e.rpos++;
        return matched(e, NO_MATCH);
    }
    Cell outer = e.in.at(e.in.pos);
    push_input(&outer);
    e.into_depth++;
    uint32_t op = push_op(e, OP_INTO, 0);
    set_triple(op + O_AUX, int32_t(e.rpos), int32_t(e.shift), int32_t(e.in.limit));
    e.in = Input{element, series_index(&element), -1, kind_of(type)};
    e.in.clamp();
    return Step::fetch;
}

Step collect_rule(Engine& e, const Cell* keyword) {
    int32_t kind = 0;
    Cell word{}, target{};
    RuleWord option = peek_word(e);
    if (option.names(Modifier::set)) kind = 1;
    else if (option.names(Modifier::into)) kind = 2;
    else if (option.names(Modifier::after)) kind = 3;
    if (kind != 0) {
        e.rpos++;
        word = next_value(e, keyword);
        if (!is_any_word(cell_type(&word))) fire(err::script::parse_rule, &word);
    }
    need_next(e, keyword);
    if (kind >= 2) {
        target = *context::read_get(&word);
        check_target(e.in, &target);
    } else {
        block::make_at(&target, 16);
    }
    uint32_t op = push_op(e, OP_COLLECT, kind);
    set_cell(op + O_KEPT, &target);
    if (kind == 1) set_cell(op + O_COUNTS, &word);
    set_triple(op + O_AUX, int32_t(e.rpos), int32_t(e.collect_frame), kind == 2 ? int32_t(series_index(&target)) : -1);
    e.collect_frame = op;
    return Step::fetch;
}

Step keep_rule(Engine& e, const Cell* keyword) {
    Target target = collect_target(e);
    bool pick = peek_word(e).names(Modifier::pick);
    if (pick) e.rpos++;
    RuleWord named;
    Cell rule = next_value(e, keyword, &named);
    if (cell_type(&rule) == TYPE_PAREN) {
        Cell value{};
        e.pending = eval_paren(e, &rule, &value);
        if (e.pending != Pending::none) return Step::abort;
        if (!traced(e, Word::paren)) return Step::done;
        store_insert_index(e, keep_value(&value, collect_target(e)));
        return matched(e, e.in.pos);
    }
    e.rpos--;
    int64_t next;
    // Matching a simple rule runs no code: the target is still the one read above.
    if (simple_rule(e, named, &next)) {
        if (next != NO_MATCH) store_insert_index(e, keep_range(e.in, e.in.pos, uint32_t(next), pick, target));
        return matched(e, next);
    }
    push_op(e, OP_KEEP, pick ? 1 : 0);
    return Step::fetch;
}

Step remove_rule(Engine& e, const Cell* keyword) {
    need_next(e, keyword);
    Cell rule = peek(e);
    uint32_t from;
    if (!input_position(e, &rule, &from)) {
        push_op(e, OP_REMOVE, 0);
        return Step::fetch;
    }
    e.rpos++;
    note_change(e, from, [&] {
        remove_range(e.in, from, e.in.pos);
        e.in.pos = std::min({from, e.in.pos, e.in.length()});
    });
    return matched(e, e.in.pos);
}

Step insert_rule(Engine& e, const Cell* keyword) {
    bool only = peek_word(e).names(Modifier::only);
    if (only) e.rpos++;
    Cell value = next_value(e, keyword);
    // A word holding a position in the input names where to insert when a
    // value follows it.
    RuleWord named;
    Cell following = peek(e, &named);
    uint32_t at = e.in.pos;
    bool positional = cell_type(&following) != TYPE_UNSET && named.keyword != Keyword::bar &&
                      input_position(e, &value, &at);
    if (positional)
        value = next_value(e, keyword);
    else
        at = e.in.pos;
    Cell inserted{};
    e.pending = value_of(e, &value, &inserted);
    if (e.pending != Pending::none) return Step::abort;
    at = std::min(at, e.in.length());
    note_change(e, e.in.pos, [&] {
        int64_t grown = insert_at(e.in, at, &inserted, only);
        if (at <= e.in.pos) e.in.pos = clamp_index(int64_t(e.in.pos) + grown, e.in.length());
    });
    return matched(e, e.in.pos);
}

Step change_rule(Engine& e, const Cell* keyword) {
    bool only = peek_word(e).names(Modifier::only);
    if (only) e.rpos++;
    need_next(e, keyword);
    Cell rule = peek(e);
    uint32_t from;
    if (!input_position(e, &rule, &from)) {
        push_op(e, only ? OP_CHANGE_ONLY : OP_CHANGE, 0);
        return Step::fetch;
    }
    e.rpos++;
    Cell value = next_value(e, keyword), replacement{};
    e.pending = value_of(e, &value, &replacement);
    if (e.pending != Pending::none) return Step::abort;
    note_change(e, from, [&] { e.in.pos = change_range(e.in, from, e.in.pos, &replacement, only); });
    return matched(e, e.in.pos);
}

Step copy_or_set(Engine& e, const Cell* keyword, int32_t code) {
    Cell word = next_value(e, keyword);
    if (!is_any_word(cell_type(&word))) fire(err::script::parse_rule, &word);
    RuleWord named = need_next(e, keyword);
    int64_t next;
    if (simple_rule(e, named, &next)) {
        if (next != NO_MATCH) {
            Cell value = code == OP_COPY ? copy_range(e.in, e.in.pos, uint32_t(next))
                                         : first_value(e.in, e.in.pos, uint32_t(next));
            set_word(&word, &value);
        }
        return matched(e, next);
    }
    uint32_t op = push_op(e, code, 0);
    set_cell(op + O_KEPT, &word);
    return Step::fetch;
}

Step case_rule(Engine& e, const Cell* keyword) {
    Cell word = next_value(e, keyword);
    Cell flag = resolve(&word);
    need_next(e, keyword);
    uint32_t op = push_op(e, OP_CASE, 0);
    set_triple(op + O_AUX, int32_t(e.rpos), int32_t(e.mode), 0);
    e.mode = logic::is_false(&flag) ? Mode::folded : Mode::strict;
    return Step::fetch;
}

Step if_rule(Engine& e, const Cell* keyword) {
    Cell paren = next_value(e, keyword);
    if (cell_type(&paren) != TYPE_PAREN) fire(err::script::parse_rule, &paren);
    Cell value{};
    e.pending = eval_paren(e, &paren, &value);
    if (e.pending != Pending::none) return Step::abort;
    if (!traced(e, Word::paren)) return Step::done;
    return matched(e, logic::is_false(&value) ? NO_MATCH : int64_t(e.in.pos));
}

Step quote_rule(Engine& e, const Cell* keyword) {
    // Any value follows quote literally, "|" included.
    if (e.rpos >= cell_count(rule_buffer(e))) fire(err::script::parse_end, keyword);
    Cell value = rule_buffer(e)->cells()[e.rpos++];
    if (e.in.kind != InputKind::block) return matched(e, match_terminal(e.in, e.in.pos, e.in.end(), &value, e.mode));
    if (e.in.pos >= e.in.end()) return matched(e, NO_MATCH);
    Cell element = *block::read_at(&e.in.series, e.in.pos);
    bool same = actions::compare(&element, &value,
                                 e.mode == Mode::strict ? actions::COMP_STRICT_EQUAL : actions::COMP_EQUAL);
    return matched(e, same ? int64_t(e.in.pos) + 1 : NO_MATCH);
}

// break and reject end the current block at once and stop the innermost
// iteration under way when its current step finishes.
Step break_rule(Engine& e, bool reject) {
    e.break_frame = -1;
    for (uint32_t end = rule_length(); end > e.base;) {
        int32_t code = pair::x(read_rule_cell(end - 1, TYPE_PAIR));
        uint32_t size = code == FRAME_BLOCK ? BLOCK_FRAME_SIZE : OP_FRAME_SIZE;
        if (end < e.base + size) break;
        end -= size;
        if (code == OP_ITERATE || code == OP_WHILE) {
            e.break_frame = end;
            break;
        }
    }
    e.rejected = reject;
    while (rule_length() > e.frame + BLOCK_FRAME_SIZE) discard_op(e, rule_length() - OP_FRAME_SIZE);
    return leave_block(e, !reject);
}

}  // namespace

// ---------------------------------------------------------------- entries of the state machine

// An integer rule: N rule, or N M rule (M may be a word's value).
Step repetition(Engine& e, const Cell* count) {
    int32_t minimum = integer::get(count), maximum = minimum;
    RuleWord named;
    Cell next = peek(e, &named), resolved{};
    if ((cell_type(&next) == TYPE_INTEGER || cell_type(&next) == TYPE_WORD) && try_resolve_rule(&next, named, &resolved) &&
        cell_type(&resolved) == TYPE_INTEGER) {
        maximum = integer::get(&resolved);
        e.rpos++;
    }
    if (minimum < 0 || maximum < minimum) fire(err::script::parse_rule, count);
    need_next(e, count);
    if (maximum == 0) {
        skip_rule(e);
        return matched(e, e.in.pos);
    }
    return iterate(e, count, minimum, maximum, OP_ITERATE);
}

Step keyword_rule(Engine& e, Keyword keyword, const Cell* word) {
    uint32_t pos = e.in.pos, end = e.in.end();
    switch (keyword) {
    case Keyword::bar: return end_of_block(e);
    case Keyword::skip: return matched(e, pos < end ? int64_t(pos) + 1 : NO_MATCH);
    case Keyword::end: return matched(e, pos >= end ? int64_t(pos) : NO_MATCH);
    case Keyword::none: return matched(e, pos);
    case Keyword::fail: return matched(e, NO_MATCH);
    case Keyword::break_: return break_rule(e, false);
    case Keyword::reject: return break_rule(e, true);
    case Keyword::any: return iterate(e, word, 0, -1, OP_ITERATE);
    case Keyword::some: return iterate(e, word, 1, -1, OP_ITERATE);
    case Keyword::opt: return iterate(e, word, 0, 1, OP_ITERATE);
    case Keyword::while_: return iterate(e, word, 0, -1, OP_WHILE);
    case Keyword::to: return search(e, word, false);
    case Keyword::thru: return search(e, word, true);
    case Keyword::not_:
    case Keyword::ahead:
        need_next(e, word);
        push_op(e, keyword == Keyword::not_ ? OP_NOT : OP_AHEAD, 0);
        return Step::fetch;
    case Keyword::quote: return quote_rule(e, word);
    case Keyword::copy: return copy_or_set(e, word, OP_COPY);
    case Keyword::set: return copy_or_set(e, word, OP_SET);
    case Keyword::case_: return case_rule(e, word);
    case Keyword::into: return into_rule(e, word);
    case Keyword::if_: return if_rule(e, word);
    case Keyword::collect: return collect_rule(e, word);
    case Keyword::keep: return keep_rule(e, word);
    case Keyword::remove: return remove_rule(e, word);
    case Keyword::insert: return insert_rule(e, word);
    case Keyword::change: return change_rule(e, word);
    case Keyword::none_: break;
    }
    return Step::fetch;
}

}  // namespace vek::parse
