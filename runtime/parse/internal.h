// What the parse engine's files share: the input under way, the engine's
// state record, the keywords, and the matching of single rule values
// (match.cpp) and the editing operations (edits.cpp) that the state machine
// (engine.cpp) calls.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "runtime/core/cell.h"
#include "runtime/core/unwind.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/memory/series.h"
#include "runtime/parse/parse.h"

namespace vek::parse {

enum class InputKind : uint8_t { block, text, bytes };

// The input being matched: the series (its own index unused) and the
// position, as an index from the buffer's first unit. The buffer is read
// afresh at every access: Vek code run meanwhile may move or shorten it.
struct Input {
    Cell series{};
    uint32_t pos;
    int64_t limit;  // where the input counts as ended; -1: its tail
    InputKind kind;

    uint32_t length() const { return series_buffer(&series)->length(); }
    uint32_t end() const {
        uint32_t n = length();
        return limit >= 0 && limit < int64_t(n) ? uint32_t(limit) : n;
    }
    // After code ran: a shortened input leaves the position at its tail.
    void clamp() { pos = std::min(pos, length()); }
    // The series positioned at an index (clamped to the tail).
    Cell at(uint32_t index) const {
        Cell c = series;
        set_series_index(&c, std::min(index, length()));
        return c;
    }
};

InputKind kind_of(uint32_t type);

// Keywords, by the canonical symbol of their word.
enum class Keyword : uint8_t {
    none_ = 0,  // not a keyword
    bar, skip, any, some, opt, while_, to, thru, end, none, fail, break_, reject, not_, ahead,
    quote, copy, set, case_, into, if_, collect, keep, remove, insert, change,
};
// The keyword a word! names, or none_ (any other word kind is none_).
Keyword keyword_of(const Cell* word);
// The modifiers that a word! may name after collect, keep, insert and change.
enum class Modifier : uint8_t { pick, only, set, into, after };
void init_keywords();
// Declares the keyword table for the image of the heap (at every start).
void keep_keywords();

// What a rule value names: for a word!, its keyword and the modifiers it
// spells (one bit per Modifier); nothing for any other value.
struct RuleWord {
    Keyword keyword = Keyword::none_;
    uint8_t modifiers = 0;

    bool names(Modifier modifier) const { return (modifiers >> uint32_t(modifier)) & 1; }
};

// What entering a rule block from one head on text input comes to when the
// input unit at the position is below 128 and none of those that can open
// a match of its rules: it fails (every alternative opens with a terminal),
// or matches nothing (it is any, opt or while over a terminal or over such
// a block). Kept at the front of the block's keyword cache and trusted while
// the block's buffer has the write count it had, in the same collection
// cycle (a node is reused only after one), and while each value it was read
// from is the same (opening.cpp).
enum class OpeningShape : uint8_t { unknown, fails, empty };
// A value an opening was read from: a word's value or a block's cell, and
// the write count of what it holds (a block, a bitset's bits with their
// complemented flag, a string's units; 0 for a char!).
struct OpeningSource {
    Cell word{};             // the word resolved, unset! for a value written in a block
    Cell value{};            // the value read
    uint64_t buffer_writes;  // the write count of what it holds then
};
constexpr uint32_t MAX_OPENING_SOURCES = 4;
struct OpeningUnits {
    uint64_t buffer_writes;  // the block's write count when read
    uint32_t cycle;          // memory::collection_cycle then
    uint32_t head;           // 1 + the head it was read from; 0: none read yet
    OpeningShape shape;      // unknown: the rules tell nothing this way
    uint8_t sources;         // how many of source are used
    uint64_t units[2];       // the units below 128 that may open a match, one bit each
    OpeningSource source[MAX_OPENING_SOURCES];  // the values it was read from
};
static_assert(sizeof(OpeningUnits) % 16 == 0);

// The keyword cache of a rule block's buffer: what each of its cells names,
// decoded once for the buffer and checked before each use against the
// cell's symbol, so that a block changed between or during parses is read
// again. It lives in the Vek heap, as a byte series whose node is the
// buffer header's rule_keywords word: an OpeningUnits record, then 8-byte
// entries, one per cell from the buffer's first. Nothing outside the heap
// refers to it, and it holds no node that must stay alive (the cells of an
// OpeningUnits are only compared). Made or remade, when it is missing or
// shorter than the buffer, as a block is entered (this allocates).
void make_rule_keywords(const Cell* block);
// How many cells the cache's entries cover.
inline uint32_t cached_entries(const SeriesBuffer* cache) {
    return (cache->used_bytes() - uint32_t(sizeof(OpeningUnits))) / 8;
}
// The count of cells of a rule block's buffer, whose unit is a cell's size:
// read without the unit of any series that length() looks up.
inline uint32_t cell_count(const SeriesBuffer* rules) { return rules->used_bytes() / uint32_t(sizeof(Cell)); }
inline void cache_rule_keywords(const Cell* block) {
    const SeriesBuffer* rules = read_buffer(block);
    Node cache = rules->rule_keywords;
    if (cache == Node::none || cached_entries(node_buffer(cache)) < cell_count(rules)) make_rule_keywords(block);
}

// Entries of the cache: the symbol a word! cell had when decoded (0 for
// any other cell) and what it names. blocker serves a block whose head is
// the entry's cell: 1 + the offset from the head of a cell that keeps any
// step over the block from running without frames, or 0 when none is known
// (rules.cpp checks that cell again before trusting it). opens_with_rules
// serves the same block: set once an alternative of it was found opening
// with a rule that is no terminal, so that the test of the alternatives'
// first terminals is no longer worth making there. no_alternatives serves
// it too: set once the block was found to be no list of terminal
// alternatives for any kind of input, so that iterations and searches over
// it stop trying to read it as one. ends_in_rules serves it as well: set
// once an alternative of it was found to go on, after terminals that
// matched, with a rule that is no terminal, so that entering the block tries
// its alternatives only for a first terminal that fails. no_opening serves
// it as well: set once its OpeningUnits were read and told nothing, so that
// entering it reads them no more (opening.cpp); opening_fails once they were
// read as failing outside their units, which the test of the first
// terminals tells as well, unless the block goes on with rules. All are only
// hints: a stale one costs time, never a different result. Decoding a word
// anew clears them all.
struct CachedWord {
    uint32_t symbol;
    RuleWord word;
    uint16_t blocker : 11;
    uint16_t no_opening : 1;
    uint16_t opening_fails : 1;
    uint16_t ends_in_rules : 1;
    uint16_t opens_with_rules : 1;
    uint16_t no_alternatives : 1;
};
static_assert(sizeof(CachedWord) == 8);

// Moves index past the "|" that ends the alternative holding it; false
// when no "|" follows. quote's operand is never a "|".
bool to_next_alternative(const SeriesBuffer* rules, uint32_t* index);

// Decodes the cell into its entry; the cell is a word!.
RuleWord decode_rule_word(const Cell* word, CachedWord* entry);

// The cache entry of the cell at index of a rule buffer, or null when the
// buffer has no cache reaching that far: read_cached_entry to read it,
// cached_entry to change it (which counts a write in the cache).
inline const CachedWord* read_cached_entry(const SeriesBuffer* rules, uint32_t index) {
    if (rules->rule_keywords == Node::none) return nullptr;
    const SeriesBuffer* cache = read_node_buffer(rules->rule_keywords);
    if (index >= cached_entries(cache)) return nullptr;
    return reinterpret_cast<const CachedWord*>(cache->first() + sizeof(OpeningUnits)) + index;
}
inline CachedWord* cached_entry(const SeriesBuffer* rules, uint32_t index) {
    if (rules->rule_keywords == Node::none) return nullptr;
    SeriesBuffer* cache = node_buffer(rules->rule_keywords);
    if (index >= cached_entries(cache)) return nullptr;
    return reinterpret_cast<CachedWord*>(cache->first() + sizeof(OpeningUnits)) + index;
}
// The cache entry of the block's head (null past the block's tail), the
// cache made first as cache_rule_keywords makes it (this may allocate).
inline const CachedWord* cached_head(const Cell* block) {
    const SeriesBuffer* rules = read_buffer(block);
    uint32_t head = series_index(block);
    if (Node cache = rules->rule_keywords; cache != Node::none) {
        const SeriesBuffer* entries = read_node_buffer(cache);
        uint32_t count = cached_entries(entries);
        if (count >= cell_count(rules)) {
            if (head >= count) return nullptr;
            return reinterpret_cast<const CachedWord*>(entries->first() + sizeof(OpeningUnits)) + head;
        }
    }
    make_rule_keywords(block);
    rules = read_buffer(block);
    if (rules->rule_keywords == Node::none) return nullptr;
    const SeriesBuffer* entries = read_node_buffer(rules->rule_keywords);
    if (head >= cached_entries(entries)) return nullptr;
    return reinterpret_cast<const CachedWord*>(entries->first() + sizeof(OpeningUnits)) + head;
}

// The opening record of a rule buffer's cache, or null when it has none.
inline OpeningUnits* opening_record(const SeriesBuffer* rules) {
    if (rules->rule_keywords == Node::none) return nullptr;
    return reinterpret_cast<OpeningUnits*>(node_buffer(rules->rule_keywords)->first());
}

// What the cell at index (below the length) of a rule buffer names, from
// the buffer's cache where the cell is still what the cache decoded; a cell
// decoded anew is stored in its entry.
inline RuleWord rule_word(const SeriesBuffer* rules, uint32_t index) {
    const Cell* cell = rules->cells() + index;
    if (cell_type(cell) != TYPE_WORD) return {};
    const CachedWord* entry = read_cached_entry(rules, index);
    if (entry && entry->symbol == word::symbol(cell)) return entry->word;
    return decode_rule_word(cell, entry ? cached_entry(rules, index) : nullptr);
}

// The value a rule word stands for: a word! that is no keyword gives its
// value; an unset or word value raises parse-rule. Anything else is itself.
Cell resolve(const Cell* value);
// The same, but answers false instead of raising, and for keywords: the
// checks the fast paths make before they take a rule. try_resolve_rule
// takes what the value names, already known.
bool try_resolve(const Cell* value, Cell* out);
bool try_resolve_rule(const Cell* value, RuleWord named, Cell* out);

// ---------------------------------------------------------------- single values (match.cpp)

constexpr int64_t NO_MATCH = -1;

// Whether match_terminal takes the value for this input kind.
bool is_terminal(const Cell* value, InputKind kind);
// Matches one rule value (a char!, text, binary!, bitset!, datatype!,
// typeset!, lit-word!, lit-path! or, on block input, any other literal) at
// pos, never past end. Answers the position after the match, or NO_MATCH.
// A value the input kind cannot match raises parse-rule (a datatype! or
// typeset! on text, parse-unsupported).
int64_t match_terminal(const Input& in, uint32_t pos, uint32_t end, const Cell* value, Mode mode);

// A char! or bitset! repeated over text input, one unit per match, from pos
// up to end and at most maximum times (-1: no limit): *matched gets the
// count. Answers false, doing nothing, for any other value or input.
bool repeat_single_units(const Input& in, uint32_t pos, uint32_t end, const Cell* value, Mode mode, int64_t maximum,
                         uint32_t* matched);

// The unit at index of a text buffer's units, which start at first and are
// unit bytes wide.
inline uint32_t unit_in(const std::byte* first, uint32_t unit, uint32_t index) {
    switch (unit) {
    case 1: return uint32_t(uint8_t(first[index]));
    case 2: {
        uint16_t v;
        std::memcpy(&v, first + size_t(index) * 2, 2);
        return v;
    }
    default: {
        uint32_t v;
        std::memcpy(&v, first + size_t(index) * 4, 4);
        return v;
    }
    }
}

// The unit of text input at pos (below its length).
inline uint32_t unit_at(const Input& in, uint32_t pos) {
    const SeriesBuffer* buffer = read_buffer(&in.series);
    return unit_in(buffer->first(), buffer->unit(), pos);
}

// Adds to units (one bit per unit below 128) every unit of text input that
// can open a match of the terminal value, in either case mode, and answers
// what its buffer's write count is (writes; 0 for a char!). Answers false
// when the value is no terminal of text, may match nothing, or may open
// with a unit of 128 or more that folds to one below it.
bool opening_units_of(const Cell* value, uint64_t units[2], uint64_t* writes);
// The same write count for a value that opening_units_of took.
uint64_t opening_writes(const Cell* value);

// A rule block made only of single terminal values separated by "|", such
// as [integer! | word!], which the fast paths match without entering it.
// Its values are not cleared, as the fast paths make one at every step:
// only the first count are read, each written whole before.
struct Alternatives {
    std::array<Cell, 8> values;  // uncleared: only the first count are read
    uint32_t count;
};
bool terminal_alternatives(const Cell* block, InputKind kind, Alternatives* out);
int64_t match_alternatives(const Input& in, uint32_t pos, uint32_t end, const Alternatives& alternatives,
                           Mode mode);

// The first match of the value at or after pos (up to end): its start and
// the position after it. Answers false when there is none.
bool search_terminal(const Input& in, uint32_t pos, uint32_t end, const Cell* value, Mode mode, uint32_t* at,
                     uint32_t* after);
bool search_alternatives(const Input& in, uint32_t pos, uint32_t end, const Alternatives& alternatives,
                         Mode mode, uint32_t* at, uint32_t* after);

// ---------------------------------------------------------------- edits (edits.cpp)

// The value that `set` gives for the input at start (none! when start is at
// or past end): the element, a char! of text, an integer! byte of binary!.
Cell first_value(const Input& in, uint32_t start, uint32_t end);
// A new series of the input's type holding the values from start to end.
Cell copy_range(const Input& in, uint32_t start, uint32_t end);
// Removes the values from start to end (clamped to the tail).
void remove_range(const Input& in, uint32_t start, uint32_t end);
// Inserts the value at the index; answers how many values the input grew by.
int64_t insert_at(const Input& in, uint32_t index, const Cell* value, bool only);
// Replaces the values from start to end by the value; answers the index
// just past the new content.
uint32_t change_range(const Input& in, uint32_t start, uint32_t end, const Cell* value, bool only);

// A collect target: the series kept in its frame and where keep puts values
// (-1: at the tail).
struct Target {
    Cell series{};
    int64_t insert_at;
};
// Keeps the values from start to end of the input into the target, each
// separately with pick; answers the new insertion index.
int64_t keep_range(const Input& in, uint32_t start, uint32_t end, bool pick, const Target& target);
// Keeps one value (a paren's result, a nested collect's block) as it is.
int64_t keep_value(const Cell* value, const Target& target);
// Checks a collect into/after target against the input: parse-into-type or
// parse-into-bad.
void check_target(const Input& in, const Cell* series);

}  // namespace vek::parse
