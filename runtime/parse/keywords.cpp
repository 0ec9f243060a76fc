// The keywords of the parse dialect, found by the canonical symbol of a
// word; the keyword cache that rule blocks keep with their buffers; and the
// resolution of the other rule words to their values.
#include <cstring>
#include <vector>

#include "runtime/core/raise.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/memory/image_state.h"
#include "runtime/parse/internal.h"
#include "runtime/tables/array.h"

namespace vek::parse {

namespace {

// Pairs a keyword's spelling with its enum value; init_keywords case-folds each spelling and
// resolves it to a canonical symbol id.
struct Names {
    const char* name;
    Keyword keyword;
};

constexpr Names KEYWORDS[] = {
    {"|", Keyword::bar},         {"skip", Keyword::skip},       {"any", Keyword::any},
    {"some", Keyword::some},     {"opt", Keyword::opt},         {"while", Keyword::while_},
    {"to", Keyword::to},         {"thru", Keyword::thru},       {"end", Keyword::end},
    {"none", Keyword::none},     {"fail", Keyword::fail},       {"break", Keyword::break_},
    {"reject", Keyword::reject}, {"not", Keyword::not_},        {"ahead", Keyword::ahead},
    {"quote", Keyword::quote},   {"copy", Keyword::copy},       {"set", Keyword::set},
    {"case", Keyword::case_},    {"into", Keyword::into},       {"if", Keyword::if_},
    {"collect", Keyword::collect}, {"keep", Keyword::keep},     {"remove", Keyword::remove},
    {"insert", Keyword::insert}, {"change", Keyword::change},
};

// Position i here is bit 1 << i of RuleWord::modifiers, so the order must follow the Modifier
// enum: "into", at index 3, sets bit 8.
constexpr const char* MODIFIERS[] = {"pick", "only", "set", "into", "after"};

// Indexed by canonical symbol id; symbols interned later lie beyond it.
// Words are looked up by their own symbol id, whose canonical id never
// changes: each id's answer is cached once found.
constexpr uint8_t UNKNOWN = 0xFF;
// by_symbol is indexed by canonical id and filled once at init; by_spelling is indexed by a word's
// own symbol id and filled lazily, UNKNOWN where not yet looked up; modifiers holds the canonical
// id of each MODIFIERS entry.
struct Table {
    std::vector<Keyword> by_symbol;
    std::vector<uint8_t> by_spelling;
    uint32_t modifiers[std::size(MODIFIERS)] = {};
};
Table table;

}  // namespace

// by_spelling is not declared for the image, so after a start it refills on lookups.
void keep_keywords() {
    image_state::keep_vector("parse keywords", table.by_symbol);
    image_state::keep("parse modifiers", table.modifiers);
}

// Must run before keyword_of or decode_rule_word; ids between keywords that name none stay none_
// after the resize.
void init_keywords() {
    for (const Names& entry : KEYWORDS) {
        uint32_t id = symbol::resolve(symbol::make_case_folded(entry.name));
        if (id >= table.by_symbol.size()) table.by_symbol.resize(id + 1, Keyword::none_);
        table.by_symbol[id] = entry.keyword;
    }
    for (size_t i = 0; i < std::size(MODIFIERS); i++)
        table.modifiers[i] = symbol::resolve(symbol::make_case_folded(MODIFIERS[i]));
}

// A hit by spelling skips symbol::resolve; a miss resolves to the canonical id, looks it up and
// records the answer. Keyword values fit below UNKNOWN, so a stored keyword never reads as
// unknown.
Keyword keyword_of(const Cell* word) {
    if (cell_type(word) != TYPE_WORD) return Keyword::none_;
    uint32_t spelling = word::symbol(word);
    if (spelling < table.by_spelling.size() && table.by_spelling[spelling] != UNKNOWN)
        return Keyword(table.by_spelling[spelling]);
    uint32_t id = symbol::resolve(spelling);
    Keyword keyword = id < table.by_symbol.size() ? table.by_symbol[id] : Keyword::none_;
    // Grows past the spelling with room to spare: spelling 100 resizes to 264 entries.
    if (spelling >= table.by_spelling.size()) table.by_spelling.resize(size_t(spelling) * 2 + 64, UNKNOWN);
    table.by_spelling[spelling] = uint8_t(keyword);
    return keyword;
}

// Modifiers are compared by canonical id, so any letter case matches, and one word may name both a
// keyword and a modifier, as set and into do.
RuleWord decode_rule_word(const Cell* word, CachedWord* entry) {
    RuleWord named{keyword_of(word), 0};
    uint32_t id = symbol::resolve(word::symbol(word));
    for (size_t i = 0; i < std::size(MODIFIERS); i++)
        if (id == table.modifiers[i]) named.modifiers |= uint8_t(1u << i);
    // The entry is rewritten whole, which clears blocker and every hint bit.
    if (entry) *entry = CachedWord{word::symbol(word), named, 0, 0, 0, 0, 0, 0};
    return named;
}

// An empty block gets no cache, so its rule_keywords stays none.
void make_rule_keywords(const Cell* block) {
    uint32_t length = series_buffer(block)->length();
    if (length == 0) return;
    Node block_node = series_node(block);
    constexpr uint32_t record = sizeof(OpeningUnits);
    // Entries are sized by the length read before allocating; length is then capped to the cells
    // the buffer now holds.
    Node cache = array::make(record + length * uint32_t(sizeof(CachedWord)), 1);
    // Read again after the allocation, which may have moved the block.
    const SeriesBuffer* rules = read_node_buffer(block_node);
    length = std::min(length, cell_count(rules));
    SeriesBuffer* entries = node_buffer(cache);
    entries->set_tail(entries->offset + record + length * uint32_t(sizeof(CachedWord)));
    // A zeroed record reads as shape unknown, head 0 (none read yet) and no sources.
    std::memset(entries->first(), 0, record);
    auto entry = reinterpret_cast<CachedWord*>(entries->first() + record);
    const Cell* cells = rules->cells();
    for (uint32_t i = 0; i < length; i++) {
        entry[i] = CachedWord{};
        if (cell_type(cells + i) == TYPE_WORD) decode_rule_word(cells + i, entry + i);
    }
    // The cache hangs off the header, beside the elements: setting it is no
    // change to them.
    node_buffer(block_node)->rule_keywords = cache;
}

// Keywords are not checked here; a keyword word resolves like any other word.
Cell resolve(const Cell* value) {
    if (cell_type(value) != TYPE_WORD) return *value;
    Cell word = *value;
    Cell resolved = *context::read_get(&word);
    uint32_t type = cell_type(&resolved);
    if (type == TYPE_UNSET || is_any_word(type)) fire(err::script::parse_rule, value);
    return resolved;
}

// Only the keyword is filled in, as try_resolve_rule reads nothing else of named.
bool try_resolve(const Cell* value, Cell* out) {
    RuleWord named;
    if (cell_type(value) == TYPE_WORD) named.keyword = keyword_of(value);
    return try_resolve_rule(value, named, out);
}

bool try_resolve_rule(const Cell* value, RuleWord named, Cell* out) {
    if (cell_type(value) != TYPE_WORD) {
        *out = *value;
        return true;
    }
    // A keyword or a word with no context answers false instead of raising, leaving the rule to
    // the path that raises.
    if (named.keyword != Keyword::none_ || word::context(value) == Node::none) return false;
    Cell word = *value;
    Cell resolved = *context::read_get(&word);
    uint32_t type = cell_type(&resolved);
    if (type == TYPE_UNSET || is_any_word(type)) return false;
    *out = resolved;
    return true;
}

}  // namespace vek::parse
