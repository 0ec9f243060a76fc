// The typeset predicates' test; the exact-type ones are whole in routines.h.
#include "runtime/datatypes/typeset.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/natives/routines.h"

namespace vek::routines {

namespace {

// The global context's word entry at the position, to read.
const Cell* global_entry(const Cell* global, uint32_t position) {
    return read_node_buffer(context::words_node(global))->cells() + position;
}

// The global context's position of the word, or -1 when it holds none. The
// search runs only when the position remembered holds another word: words
// keep their positions once added.
int32_t global_position(const Cell* global, GlobalWord& cached) {
    bool still_there = cached.position < context::word_count(global) &&
                       word::symbol(global_entry(global, cached.position)) == cached.symbol;
    if (still_there) return int32_t(cached.position);
    int32_t position = context::find_word(global, cached.symbol, true);
    if (position >= 0) cached.position = uint32_t(position);
    return position;
}

}  // namespace

bool in_global_typeset(const char* word, GlobalWord& cached, uint32_t type) {
    if (cached.symbol == 0) cached.symbol = symbol::make(word);
    const Cell* global = context::global_cell();
    int32_t position = global_position(global, cached);
    if (position < 0) return false;
    const Cell* value = read_node_buffer(context::values_node(global))->cells() +
                        word::index(global_entry(global, uint32_t(position)));
    return cell_type(value) == TYPE_TYPESET && typeset::contains(value, type);
}

}  // namespace vek::routines
