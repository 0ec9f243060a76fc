// Simple case mapping. Below U+10000 a direct table per direction; above it
// a short sorted pair list, searched only within its key range.
#include <algorithm>

#include "runtime/core/fixed_words.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/string/buffer.h"
#include "runtime/tables/ownership.h"
#include "runtime/text/unicode.h"

namespace vek::unicode {
namespace {

// Pairs are stored flat as key then mapped value, with keys ascending; a code point with no
// matching key comes back unchanged.
uint32_t map_above_bmp(uint32_t code_point, const PairList& list) {
    const uint32_t* pairs = list.pairs;
    uint32_t n = list.pair_count;
    // The first and last keys bound the list, so an empty list or a code point outside that range
    // returns at once without a scan.
    if (n == 0 || code_point < pairs[0] || code_point > pairs[2 * (n - 1)]) return code_point;
    // Because keys ascend, the scan stops at the first key above the code point.
    for (uint32_t i = 0; i < n && pairs[2 * i] <= code_point; ++i) {
        if (pairs[2 * i] == code_point) return pairs[2 * i + 1];
    }
    return code_point;
}

}  // namespace

uint32_t change_char_case(uint32_t code_point, bool upper) {
    if (code_point < 0x10000) {
        uint32_t mapped = (upper ? to_upper_table : to_lower_table)[code_point];
        // A zero table entry means the code point has no mapping in that direction.
        return mapped ? mapped : code_point;
    }
    return map_above_bmp(code_point, upper ? to_upper_above_bmp : to_lower_above_bmp);
}

uint32_t to_upper(uint32_t code_point) { return change_char_case(code_point, true); }

uint32_t toggle_case(uint32_t code_point) {
    uint32_t upper = to_upper(code_point);
    // If upper-casing changes the code point it is returned; otherwise lower-casing is tried,
    // which leaves a caseless code point as it was.
    return upper != code_point ? upper : change_char_case(code_point, false);
}

}  // namespace vek::unicode

// ---------------------------------------------------------------- values

namespace vek::unicode {
namespace {

// A /part position counts from the head; a count runs at most to the tail.
uint32_t part_count(const Cell* string, const Cell* part, uint32_t length) {
    int64_t count;
    if (cell_type(part) == TYPE_INTEGER) {
        count = integer::get(part);
    } else if (cell_type(part) == cell_type(string) && series_node(part) == series_node(string)) {
        // Same series: the count is the distance between the part's index and the string's head,
        // e.g. head 2 and part at 7 give 5.
        count = int64_t(int32_t(series_index(part))) - int64_t(series_index(string));
    } else {
        bad_refine_arg(fixed_words::Ref::part, RefinementAs::word, part);
    }
    // A part before the head clamps to 0 and changes nothing; a count past the tail stops there,
    // e.g. 100 with length 10 gives 10.
    return uint32_t(std::clamp<int64_t>(count, 0, length));
}

}  // namespace

void change_case(Cell* value, const Cell* part, bool upper) {
    // A char! is mapped directly, and any part is ignored for it.
    if (cell_type(value) == TYPE_CHAR) {
        char_::set(value, change_char_case(char_::get(value), upper));
        return;
    }
    uint32_t length = string::rs_length(value);  // also pulls a head beyond the tail back
    uint32_t head = series_index(value);
    uint32_t count = part ? part_count(value, part, length) : length;
    Node node = series_node(value);
    for (uint32_t i = head; i < head + count; i++) {
        // The buffer and its unit are fetched on every pass, so reads use the current address and
        // unit if poke_char has widened or moved it.
        const SeriesBuffer* text = read_node_buffer(node);
        uint32_t code_point = string::get_char(text->at(i), text->unit());
        uint32_t mapped = change_char_case(code_point, upper);
        // Unchanged characters skip the write, so writable access is taken only when something
        // changes.
        if (mapped == code_point) continue;
        SeriesBuffer* buffer = node_buffer(node);
        string::poke_char(buffer, buffer->at(i), mapped);
    }
    using fixed_words::Word;
    Cell none = blank_cell(TYPE_NONE);
    // The check gets the action word, a none cell and the range head..head+count that was
    // processed.
    ownership::check(value, fixed_words::word(upper ? Word::uppercase : Word::lowercase), &none,
                     int32_t(head), int32_t(count));
}

}  // namespace vek::unicode
