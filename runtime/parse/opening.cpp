// What a rule block can open with on text input: the units below 128 that
// may start a match of it, read once for the block from one head and kept
// at the front of its keyword cache (internal.h, OpeningUnits). Entering a
// block at a unit outside them is decided without trying its rules: it
// fails, or, for any, opt or while over a terminal or a block of terminal
// alternatives, matches nothing.
//
// The record is trusted while the block's buffer keeps its write count, in
// the collection cycle it was read in, and while each value it was read
// from is the same: a word's value the same cell, a bitset's bits, a
// string's units or an inner block's cells the same write count. Parens
// rewrite other words of a grammar's context all the time (positions,
// results), so the record checks the words it was read from one by one
// rather than the context's write count.
#include <cstring>

#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/memory/manager.h"
#include "runtime/parse/internal.h"
#include "runtime/parse/machine.h"
#include "runtime/parse/stacks.h"

namespace vek::parse {

namespace {

// The write count of what a value read into a record holds.
uint64_t writes_of(const Cell* value) {
    return cell_type(value) == TYPE_BLOCK ? read_buffer(value)->writes : opening_writes(value);
}

// try_resolve_rule, but answering false where reading the word's value
// would raise an error (a word of a function that has returned): a record
// is read from all of a block's alternatives, where entering the block tries
// them in turn and may never reach such a word.
bool resolve_quietly(const Cell* cell, RuleWord named, Cell* value) {
    if (cell_type(cell) == TYPE_WORD) {
        if (word::context(cell) == Node::none || int32_t(word::index(cell)) < 0) return false;
        if (!context::read_values_base(context::read_cell_of(word::context(cell)))) return false;
    }
    return try_resolve_rule(cell, named, value);
}

// Notes a value the record was read from; false when the record has no room
// left for it.
bool add_source(OpeningUnits* record, const Cell* cell, const Cell* value, uint64_t writes) {
    if (record->sources == MAX_OPENING_SOURCES) return false;
    OpeningSource& source = record->source[record->sources++];
    source.word = cell_type(cell) == TYPE_WORD ? *cell : blank_cell(TYPE_UNSET);
    source.value = *value;
    source.buffer_writes = writes;
    return true;
}

// Adds the units a terminal rule value (or a word holding one) may open
// with; false for any other value. A char! written in the block needs no
// source: the block's write count covers it.
bool add_terminal(OpeningUnits* record, const Cell* cell, RuleWord named) {
    Cell value{};
    uint64_t writes;
    if (!resolve_quietly(cell, named, &value) || !opening_units_of(&value, record->units, &writes)) return false;
    if (cell_type(cell) != TYPE_WORD && cell_type(&value) == TYPE_CHAR) return true;
    return add_source(record, cell, &value, writes);
}

// Whether every alternative of the block opens with a terminal: then a unit
// outside their units fails each of them at its first rule.
bool read_alternatives(OpeningUnits* record, const Cell* block) {
    const SeriesBuffer* rules = read_buffer(block);
    uint32_t index = series_index(block);
    for (;;) {
        // An empty alternative (an empty block, a "|" first or last) matches.
        if (index >= cell_count(rules)) return false;
        RuleWord named = rule_word(rules, index);
        if (named.keyword == Keyword::bar) return false;
        Cell first = rules->cells()[index];
        if (!add_terminal(record, &first, named)) return false;
        index++;
        if (!to_next_alternative(rules, &index)) return true;
    }
}

// Whether the block is any, opt or while over a terminal or over a block
// read_alternatives takes (not the block itself): then a unit outside the
// units of that rule makes no step, and the block matches nothing.
bool read_iteration(OpeningUnits* record, const Cell* block) {
    const SeriesBuffer* rules = read_buffer(block);
    uint32_t head = series_index(block);
    if (cell_count(rules) != head + 2) return false;
    Keyword keyword = rule_word(rules, head).keyword;
    if (keyword != Keyword::any && keyword != Keyword::opt && keyword != Keyword::while_) return false;
    RuleWord named = rule_word(rules, head + 1);
    Cell rule = rules->cells()[head + 1], value{};
    if (!resolve_quietly(&rule, named, &value)) return false;
    if (cell_type(&value) != TYPE_BLOCK) return add_terminal(record, &rule, named);
    if (series_node(&value) == series_node(block) && series_index(&value) == series_index(block)) return false;
    return add_source(record, &rule, &value, writes_of(&value)) && read_alternatives(record, &value);
}

// Whether each value the record was read from is still what it was.
bool sources_hold(const OpeningUnits* record) {
    for (uint32_t i = 0; i < record->sources; i++) {
        const OpeningSource& source = record->source[i];
        Cell value = source.value;
        if (cell_type(&source.word) == TYPE_WORD) {
            if (!resolve_quietly(&source.word, {}, &value)) return false;
            if (std::memcmp(&value, &source.value, sizeof(Cell)) != 0) return false;
        }
        if (writes_of(&value) != source.buffer_writes) return false;
    }
    return true;
}

// Whether the record was read from the block's head as its buffer now is,
// in this collection cycle (its sources aside).
bool read_from(const OpeningUnits* record, const SeriesBuffer* rules, uint32_t head) {
    return record->head == head + 1 && record->buffer_writes == rules->writes && record->cycle == memory::collection_cycle;
}

// Reads the record anew from the block's head, and notes its shape in the
// head's entry.
void read_record(OpeningUnits* record, const Cell* block, CachedWord* entry) {
    std::memset(static_cast<void*>(record), 0, sizeof(OpeningUnits));
    record->head = series_index(block) + 1;
    record->cycle = memory::collection_cycle;
    if (read_iteration(record, block)) {
        record->shape = OpeningShape::empty;
    } else {
        std::memset(static_cast<void*>(record->units), 0, sizeof(record->units));
        record->sources = 0;
        if (read_alternatives(record, block)) record->shape = OpeningShape::fails;
    }
    if (record->shape == OpeningShape::unknown) record->sources = 0;
    record->buffer_writes = read_buffer(block)->writes;
    entry->no_opening = record->shape == OpeningShape::unknown;
    entry->opening_fails = record->shape == OpeningShape::fails;
}

// Whether the record may tell the block's outcome at the unit: it was read
// as some shape, and does not name the unit (a unit it names tells
// nothing, whatever its sources).
bool may_tell(const OpeningUnits* record, uint32_t unit) {
    return record->shape != OpeningShape::unknown && !((record->units[unit >> 6] >> (unit & 63)) & 1);
}

// The block an iteration the record was read from enters, or none!.
Cell inner_block(const OpeningUnits* record) {
    const Cell* first = &record->source[0].value;
    return record->sources > 0 && cell_type(first) == TYPE_BLOCK ? *first : blank_cell(TYPE_NONE);
}

}  // namespace

bool opening_test(const Cell* block, OpeningTest* out) {
    cache_rule_keywords(block);
    const SeriesBuffer* rules = read_buffer(block);
    uint32_t head = series_index(block);
    OpeningUnits* record = opening_record(rules);
    if (!record || head >= cell_count(rules)) return false;
    CachedWord& entry = reinterpret_cast<CachedWord*>(record + 1)[head];
    if (!read_from(record, rules, head) || !sources_hold(record)) read_record(record, block, &entry);
    if (record->shape == OpeningShape::unknown) return false;
    std::memcpy(out->units, record->units, sizeof(out->units));
    out->fails = record->shape == OpeningShape::fails;
    out->inner = inner_block(record);
    return true;
}

Outcome opening_outcome(const Engine& e, const Cell* block, Cell* inner) {
    cache_rule_keywords(block);
    const SeriesBuffer* rules = read_buffer(block);
    uint32_t head = series_index(block);
    OpeningUnits* record = opening_record(rules);
    if (!record || head >= cell_count(rules)) return Outcome::unknown;
    CachedWord& entry = reinterpret_cast<CachedWord*>(record + 1)[head];
    uint32_t pos = e.in.pos;
    if (pos >= e.in.end()) return Outcome::unknown;
    uint32_t unit = unit_at(e.in, pos);
    if (unit >= 128) return Outcome::unknown;
    if (!read_from(record, rules, head)) read_record(record, block, &entry);
    if (!may_tell(record, unit)) return Outcome::unknown;
    if (!sources_hold(record)) {
        read_record(record, block, &entry);
        if (!may_tell(record, unit)) return Outcome::unknown;
    }
    // Room for the frames entering would take, so that the state machine
    // raises parse-stack where it did.
    if (!room_for(OP_FRAME_SIZE + 2 * BLOCK_FRAME_SIZE)) return Outcome::unknown;
    if (record->shape == OpeningShape::fails) return Outcome::fails;
    *inner = inner_block(record);
    return Outcome::matches;
}

}  // namespace vek::parse
