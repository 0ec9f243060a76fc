/*
 * Implements the object! actions: field lookup, changed marks, forming, molding and comparison,
 * and registers them in the type table. Every field access goes from the object cell to its
 * context node, then through context::read_cell_of to the word table or to the values block, with
 * words and values at the same index. Forming, molding and comparing push the context on the
 * cycles stack for their scope, so a nested object that is met again stops the walk. The class-id
 * counter is kept with the image state, so class ids survive an image reload.
 */
#include "runtime/datatypes/object/object.h"

#include "runtime/actions/dispatch.h"
#include "runtime/core/fixed_words.h"
#include "runtime/core/registry.h"
#include "runtime/core/sockets.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/object/internal.h"
#include "runtime/datatypes/string/buffer.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/memory/image_state.h"
#include "runtime/tables/cycles.h"

namespace vek::object {

namespace {

// The last class id handed out; the first new class is 1,000,001.
uint32_t last_class_id = 1000000;

// The canonical symbol of a fixed word, so that matches below ignore spelling variants that
// resolve to the same symbol.
uint32_t resolved_symbol(fixed_words::Word w) { return symbol::resolve(word::symbol(fixed_words::word(w))); }

bool is_handler_field(uint32_t symbol) {
    uint32_t s = symbol::resolve(symbol);
    return s == resolved_symbol(fixed_words::Word::on_change) ||
           s == resolved_symbol(fixed_words::Word::on_deep_change);
}

// Values of these type pairs meet in the value comparison; any other pair of
// different types is ordered by type id.
bool comparable_types(uint32_t t1, uint32_t t2) {
    // Any word kind and refinement! form one group, and two number types form another; for example
    // word! against set-word! goes on to the value comparison.
    bool words = (is_any_word(t1) || t1 == TYPE_REFINEMENT) && (is_any_word(t2) || t2 == TYPE_REFINEMENT);
    return t1 == t2 || words || (is_number(t1) && is_number(t2));
}

// Appends the symbol's name as it is spelt; the name string is read through
// a copy of the symbol cell, so a growing buffer cannot leave it stale.
void append_name(text::Sink& out, uint32_t symbol_id) {
    Cell name = *symbol::get(symbol_id);
    Cell target = *out.buffer;
    uint32_t before = series_buffer(&target)->length();
    string::concatenate(&target, &name, -1, 0, false, string::Mode::append);
    // The limit drops by the length the buffer grew; for example, a limit of 10 after appending
    // "age" leaves 7.
    out.limit -= int32_t(series_buffer(&target)->length() - before);
}

void serialize_field(text::Sink& out, uint32_t symbol_id, const Cell* value) {
    append_name(out, symbol_id);
    out.append(": ");
    switch (cell_type(value)) {
    // Type 0 is unset!, which is written as its name and not molded.
    case 0:
        out.append("unset!");
        return;
    case TYPE_WORD:
        // A word! value gets a leading quote so that it reads back as a lit-word.
        out.append("'");
        break;
    default:
        break;
    }
    actions::mold(value, out, false);
}

// Forming: the fields, one per line, not indented; an object being formed
// already gives "...".
void form(const Cell* value, text::Sink& out) {
    if (cycles::detect(value, out, false)) return;
    // The guard keeps the context on the cycles stack until form returns.
    cycles::Scope guard(context_node(value));
    serialize_fields(value, out, false);
}

void mold(const Cell* value, text::Sink& out, bool only) { mold_as("make object! [", value, out, only); }

int32_t compare(const Cell* value1, const Cell* value2, int32_t op) { return compare_fields(value1, value2, op); }

// The owner table walks an object's fields through this.
void for_each_field(const Cell* object, sockets::FieldVisitor visit, void* context) {
    Cell held = *object;
    Node node = context_node(&held);
    for (uint32_t i = 0; i < field_count(&held); i++) {
        Cell word = *read_word_at(node, i);
        // get_values is fetched again for each field, so the visitor always gets the current
        // address even if the values block has moved.
        visit(get_values(&held) + i, &word, context);
    }
}

}  // namespace

void init() {
    // Objects made after start-up take class ids that no object of the image has.
    image_state::keep("last class id", last_class_id);
    using namespace registry;
    // error! and port! inherit these rows, so object! must be registered before them.
    register_type(TYPE_OBJECT, Row()
        .set<SLOT_MAKE>(make)
        .set<SLOT_REFLECT>(reflect)
        .set<SLOT_FORM>(form)
        .set<SLOT_MOLD>(mold)
        .set<SLOT_EVAL_PATH>(eval_path)
        .set<SLOT_COMPARE>(compare)
        .set<SLOT_COPY>(copy)
        .set<SLOT_PUT>(put)
        .set<SLOT_SELECT>(select)
        .set<SLOT_MODIFY>(modify));
    install_sockets();
}

void install_sockets() { sockets::for_each_field = for_each_field; }

// ---------------------------------------------------------------- classes and fields

uint32_t new_class_id() { return ++last_class_id; }

Cell* make_at(Cell* cell, uint32_t words) {
    // The new context is empty and has room for the given number of words; the cell gets class id
    // 0 and no event record.
    Node node = context::create(words, {}, nullptr, context::KIND_OBJECT);
    *cell = object::cell(TYPE_OBJECT, node, 0);
    *context::owner_of(node) = *cell;
    return cell;
}

Cell* word_at(Node context, uint32_t index) { return context::word_at(context::read_cell_of(context), index); }

const Cell* read_word_at(Node context, uint32_t index) {
    return context::read_word_at(context::read_cell_of(context), index);
}

Cell* get_values(const Cell* object) {
    return node_buffer(context::values_node(context::read_cell_of(context_node(object))))->cells();
}

const Cell* read_values(const Cell* object) {
    return read_node_buffer(context::values_node(context::read_cell_of(context_node(object))))->cells();
}

uint32_t field_count(const Cell* object) {
    return context::word_count(context::read_cell_of(context_node(object)));
}

namespace {

int32_t field_position(const Cell* object, uint32_t symbol) {
    return context::find_word(context::read_cell_of(context_node(object)), symbol, true);
}

}  // namespace

Cell* find_field(const Cell* object, uint32_t symbol) {
    int32_t index = field_position(object, symbol);
    // A negative position means the symbol is not a word of the context.
    return index < 0 ? nullptr : get_values(object) + index;
}

const Cell* read_field(const Cell* object, uint32_t symbol) {
    int32_t index = field_position(object, symbol);
    return index < 0 ? nullptr : read_values(object) + index;
}

const Cell* get_field_value(const Cell* object, const Cell* word) {
    const Cell* value = read_field(object, word::symbol(word));
    // The shared none! cell is answered as const, so callers cannot write into it.
    return value ? value : &none::constant;
}

void clear_changed_marks(Node context) {
    SeriesBuffer* words = context::words_buffer(context::read_cell_of(context));
    // After this, reflect's changed reports no field until a field is stored again.
    for (Cell* entry = words->cells(); entry < words->cells_tail(); entry++) entry->header &= ~context::WORD_ASSIGNED;
}

void clear_new_lines(Node block) {
    SeriesBuffer* b = node_buffer(block);
    for (Cell* cell = b->cells(); cell < b->cells_tail(); cell++) cell->header &= ~CELL_NEW_LINE;
}

bool copied_deeply(uint32_t type) {
    return is_any_block(type) || is_any_string(type) || type == TYPE_BINARY || type == TYPE_VECTOR ||
           type == TYPE_IMAGE;
}

// ---------------------------------------------------------------- form, mold, compare

void serialize_fields(const Cell* object, text::Sink& out, bool mold) {
    Node context = context_node(object);
    uint32_t count = field_count(object);
    bool first = true;
    for (uint32_t i = 0; i < count; i++) {
        // The limit is checked only between fields, so a field that has started is written whole
        // even past the limit.
        if (out.limit <= 0) break;
        uint32_t symbol_id = word::symbol(read_word_at(context, i));
        if (!out.all && is_handler_field(symbol_id)) continue;
        // The separator goes only between fields: a space when flat, a line end for form, and
        // nothing for a multi-line mold, since each of its fields ends with its own line end. For
        // example, forming a: 1 b: 2 gives "a: 1", a line end, then "b: 2".
        if (!first && (out.flat || !mold)) out.append(out.flat ? " " : "\n");
        if (mold && !out.flat) out.indentation(out.indent);
        // A copy: molding the value may move the values block.
        Cell value = read_values(object)[i];
        serialize_field(out, symbol_id, &value);
        if (mold && !out.flat) out.append("\n");
        first = false;
    }
}

void mold_as(const char* opening, const Cell* object, text::Sink& out, bool only) {
    if (cycles::detect(object, out, true)) return;
    cycles::Scope guard(context_node(object));
    if (!only) {
        out.append(opening);
        if (!out.flat) out.append("\n");
    }
    {
        // The layout raises the indent by one level while the fields are written and restores it
        // when the block ends.
        text::Layout fields(out, out.indent + 1);
        serialize_fields(object, out, true);
    }
    // The closing bracket goes back to the outer level.
    if (!out.flat) out.indentation(out.indent);
    if (!only) out.append("]");
}

int32_t compare_fields(const Cell* value1, const Cell* value2, int32_t op) {
    // -2 tells the caller that the values are not objects of the same type.
    if (cell_type(value1) != cell_type(value2)) return -2;
    Node context1 = context_node(value1);
    Node context2 = context_node(value2);
    if (context1 == context2) return 0;
    if (op == actions::COMP_SAME) return -1;
    // A context already being compared is equal only to another one that is also on the cycles
    // stack, which stops the recursion.
    if (cycles::find(context1)) return cycles::find(context2) ? 0 : -1;
    uint32_t count1 = field_count(value1);
    uint32_t count2 = field_count(value2);
    // A larger word count orders higher; for example, 3 fields against 2 gives 1.
    if (count1 != count2) return count1 >= count2 ? 1 : -1;
    cycles::Scope guard(context1);
    // Both contexts are now on the cycles stack, so a nested field that meets either one ends at
    // the check above.
    cycles::push(context2);
    for (uint32_t i = 0; i < count1; i++) {
        uint32_t symbol1 = symbol::resolve(word::symbol(read_word_at(context1, i)));
        uint32_t symbol2 = symbol::resolve(word::symbol(read_word_at(context2, i)));
        // Field names are ordered by canonical symbol id, not alphabetically.
        if (symbol1 != symbol2) return symbol1 < symbol2 ? -1 : 1;
        // Copies: a field's comparison may run code that moves the blocks.
        Cell field1 = read_values(value1)[i];
        Cell field2 = read_values(value2)[i];
        uint32_t t1 = cell_type(&field1);
        uint32_t t2 = cell_type(&field2);
        // Types that cannot meet in the value comparison are ordered by type id.
        if (!comparable_types(t1, t2)) return t1 < t2 ? -1 : 1;
        int32_t answer = actions::compare_values(&field1, &field2, op);
        // The first field that differs decides the result.
        if (answer != 0) return answer;
    }
    return 0;
}

}  // namespace vek::object
