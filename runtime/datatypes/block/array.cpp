/*
 * Implements the block operations over cell buffers reached through each block cell's node.
 * Because an allocation may move a buffer, operations take local copies of the cells they read,
 * and they reach a buffer again through its node after any step that allocates. When a block is a
 * hash!, every cell added is also put into its hash table, so the index stays in step with the
 * buffer. Blocks made without a parent go into scratch cells kept in the root block. clone builds
 * its result on the evaluation stack, and each nested clone is pushed and then popped after being
 * copied into place.
 */
#include "runtime/datatypes/block/array.h"

#include <algorithm>
#include <cstring>

#include "runtime/actions/dispatch.h"
#include "runtime/core/raise.h"
#include "runtime/core/root.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/memory/image_state.h"
#include "runtime/memory/manager.h"
#include "runtime/tables/cycles.h"
#include "runtime/tables/hash_table.h"

namespace vek::block {

namespace {

// Buffer tails and offsets count bytes, so an index turns into an offset as index times CELL.
constexpr uint32_t CELL = sizeof(Cell);

Cell* cells_of(Node node) { return node_buffer(node)->cells(); }
const Cell* read_cells_of(Node node) { return read_node_buffer(node)->cells(); }

bool is_hash(const Cell* block) { return cell_type(block) == TYPE_HASH; }

// With deep, a nested block! is always cloned; paren! and the path kinds are cloned only when
// any_block is set too.
bool clones_nested(uint32_t type, bool any_block) {
    if (type == TYPE_BLOCK) return true;
    return any_block && (type == TYPE_PAREN || is_any_path(type));
}

// Writes a block of a fresh buffer into the cell. The cell is unset! while
// the buffer is allocated, so that a collection meanwhile never reads it as a
// half-made block.
Cell* make_block_at(Cell* cell, Node (*alloc)(uint32_t), int32_t capacity, uint32_t header) {
    set_type(cell, TYPE_UNSET);
    // A capacity of 0 or below still allocates one cell; for example, -3 gives 1.
    Node node = alloc(capacity < 1 ? 1u : uint32_t(capacity));
    // The type and flags go into the header only after the buffer exists, replacing the unset!
    // type set before it.
    cell->header = header;
    set_series_index(cell, 0);
    set_series_node(cell, node);
    return cell;
}

Node alloc_heap_cells(uint32_t count) { return memory::alloc_series_heap(count, CELL, 0); }

// Scratch cells for blocks made without a parent. They live in the root
// block, which never moves, so they stay reachable and in place.
Cell* scratch_cell(Cell** slot) {
    // The scratch cell is appended to the root block on first use and reused afterwards, so every
    // later call without a parent overwrites the same cell.
    if (!*slot) *slot = root::append();
    return *slot;
}
Cell* heap_scratch = nullptr;
Cell* frames_scratch = nullptr;

// A new block made by make_at_star, written at the parent's tail or into the
// scratch cell.
Cell* make_into(const Cell* parent, Cell** scratch, int32_t capacity, bool heap) {
    // The new buffer is allocated before the parent's tail cell is taken, so the pointer into the
    // parent is not invalidated by the block's own allocation.
    Cell made = blank_cell(TYPE_UNSET);
    make_at_star(&made, capacity, heap);
    Cell* cell = parent ? block::alloc_tail(parent) : scratch_cell(scratch);
    return copy_cell(&made, cell);
}

}  // namespace

// The scratch pointers start empty and are registered with the heap image, so a restored image
// finds the same root cells.
void init_scratch() {
    heap_scratch = frames_scratch = nullptr;
    image_state::keep_pointer("heap block scratch cell", heap_scratch);
    image_state::keep_pointer("block scratch cell", frames_scratch);
}

// ---------------------------------------------------------------- head and tail

int32_t rs_length(const Cell* block) {
    // The difference is signed: with 5 cells and the head at 7, the result is -2.
    return int32_t(series_buffer(block)->length()) - int32_t(series_index(block));
}

bool rs_next(Cell* block) {
    uint32_t length = series_buffer(block)->length();
    // The head moves only while head + 1 does not pass the length. With 3 cells and the head at 3,
    // the head stays put and the answer is true.
    if (series_index(block) + 1 <= length) set_series_index(block, series_index(block) + 1);
    return series_index(block) == length;
}

Cell* rs_head(Cell* block) {
    SeriesBuffer* buffer = series_buffer(block);
    // This clamp writes the block value itself, unlike read_head.
    if (series_index(block) > buffer->length()) set_series_index(block, buffer->length());
    return buffer->cells() + series_index(block);
}

Cell* rs_tail(const Cell* block) { return series_buffer(block)->cells_tail(); }

bool rs_at_tail(const Cell* block) { return series_index(block) == series_buffer(block)->length(); }

Cell* rs_abs_at(const Cell* block, uint32_t index) { return series_buffer(block)->cells() + index; }

void rs_clear(const Cell* block) {
    SeriesBuffer* buffer = series_buffer(block);
    // The tail is set at the head, so with the head at 2, two cells remain.
    if (series_index(block) < buffer->length()) buffer->set_tail(buffer->offset + series_index(block) * CELL);
}

void rs_remove_last(Cell* block) {
    SeriesBuffer* buffer = series_buffer(block);
    if (buffer->length() == 0) return;
    // The tail steps back one cell's bytes.
    buffer->set_tail(Off(uint32_t(buffer->tail) - CELL));
    if (series_index(block) > buffer->length()) set_series_index(block, buffer->length());
}

// ---------------------------------------------------------------- adding cells

Cell* rs_append(const Cell* block, const Cell* value) {
    Cell copy = *value;  // the value may lie in the buffer that grows
    Cell* cell = copy_cell(&copy, block::alloc_tail(block));
    // For a hash!, the answer is the cell that hash_table::put returns.
    if (is_hash(block)) cell = hash_table::put(hash_table_of(block), cell);
    return cell;
}

const Cell* append_cells_of(const Cell* target, const Cell* source) {
    Node from = series_node(source);
    uint32_t head = series_index(source);
    // count is fixed before the reserve, so appending a block to itself copies only its original
    // cells.
    uint32_t count = length_from_head(source);
    auto to = reinterpret_cast<Cell*>(series::reserve_tail(series_buffer(target), count * CELL));
    // The source is read through its node after reserve_tail, since the reserve may move the
    // buffer when source and target share it.
    std::memcpy(static_cast<void*>(to), read_cells_of(from) + head, size_t(count) * CELL);
    if (is_hash(target)) {
        Node table = hash_table_of(target);
        // The first copied cell is at the new length minus count.
        uint32_t first = series_buffer(target)->length() - count;
        for (uint32_t i = 0; i < count; i++) hash_table::put(table, rs_abs_at(target, first + i));
    }
    return target;
}

Cell* insert_value(Cell* block, const Cell* value, Insertion where) {
    Cell copy = *value;
    Node node = series_node(block);
    SeriesBuffer* buffer = memory::grow_torture(node_buffer(node));
    uint32_t length = buffer->length();
    // The head is clamped to the length, so a head beyond the tail inserts at the tail.
    uint32_t index = where.at_start ? 0 : std::min(series_index(block), length);
    // When one more cell does not fit, the buffer grows to twice its used bytes plus one cell.
    if (buffer->last() + CELL > buffer->area_end())
        buffer = memory::expand_series(node, buffer, 2 * (buffer->used_bytes() + CELL));
    Cell* cell = buffer->cells() + index;
    // Every cell from the index on shifts up one place; with 4 cells and an index of 1, three
    // cells move.
    std::memmove(static_cast<void*>(cell + 1), cell, size_t(length - index) * CELL);
    buffer->extend_tail(CELL);
    *cell = copy;
    if (is_hash(block)) {
        Node table = hash_table_of(block);
        // A nonzero result from shift_indexes rebuilds the table for length + 1 cells; otherwise
        // only the new cell is put.
        if (hash_table::shift_indexes(table, 1, index, length - index, true) != 0)
            hash_table::reset(table, length + 1);
        else
            hash_table::put(table, cell);
    }
    if (where.advance) set_series_index(block, index + 1);
    return rs_abs_at(block, index);
}

Cell* insert_cells_of(Cell* target, const Cell* source) {
    // Inserting a block into itself shifts the cells being read: take them
    // from a copy then.
    bool into_itself = series_node(source) == series_node(target);
    // The copy is pushed on the stack and popped again at the end.
    const Cell* from = into_itself ? clone(source, {}) : source;
    Node node = series_node(from);
    uint32_t head = series_index(from);
    uint32_t count = length_from_head(from);
    for (uint32_t i = 0; i < count; i++) {
        // Each cell is read through the node again, since every insert may move the buffer.
        Cell value = read_cells_of(node)[head + i];
        insert_value(target, &value, {.advance = true});
    }
    if (into_itself) stack::pop(1);
    return target;
}

void insert_result_into_previous() { insert_value(stack::arguments - 1, stack::arguments, {.advance = true}); }

void append_result_to_previous() { rs_append(stack::arguments - 1, stack::arguments); }

void result_append_next() { rs_append(stack::arguments, stack::arguments + 1); }

// ---------------------------------------------------------------- lookup by value

const Cell* rs_select(const Cell* block, const Cell* value) {
    Node node = series_node(block);
    for (uint32_t i = series_index(block); i < node_buffer(node)->length(); i++) {
        Cell candidate = read_cells_of(node)[i];
        if (!actions::compare(&candidate, value, actions::COMP_FIND)) continue;
        // A match at the last cell has nothing after it and gives none.
        return i + 1 < node_buffer(node)->length() ? read_cells_of(node) + i + 1 : &none::constant;
    }
    return &none::constant;
}

const Cell* select_word(const Cell* block, const Cell* word, bool exact) {
    // exact compares the raw symbol ids; otherwise both sides compare by their resolved symbol.
    uint32_t wanted = exact ? word::symbol(word) : symbol::resolve(word::symbol(word));
    const SeriesBuffer* buffer = read_buffer(block);
    uint32_t length = buffer->length();
    for (uint32_t i = series_index(block); i < length; i++) {
        const Cell* cell = buffer->cells() + i;
        if (!is_any_word(cell_type(cell))) continue;
        uint32_t symbol = exact ? word::symbol(cell) : symbol::resolve(word::symbol(cell));
        if (symbol == wanted) return i + 1 < length ? cell + 1 : &none::constant;
    }
    return &none::constant;
}

bool remove_value(const Cell* block, const Cell* value, bool from_start) {
    Node node = series_node(block);
    for (uint32_t i = from_start ? 0 : series_index(block); i < node_buffer(node)->length(); i++) {
        Cell candidate = read_cells_of(node)[i];
        if (!actions::compare(&candidate, value, actions::COMP_FIND)) continue;
        SeriesBuffer* buffer = node_buffer(node);
        Cell* cell = buffer->cells() + i;
        std::memmove(static_cast<void*>(cell), cell + 1, size_t(buffer->length() - i - 1) * CELL);
        buffer->set_tail(Off(uint32_t(buffer->tail) - CELL));
        // With the head at 3, a match removed at index 2 or 3 answers true, and one at 4 answers
        // false.
        return i <= series_index(block);
    }
    return false;
}

// ---------------------------------------------------------------- copying

Cell* clone(const Cell* value, CloneDepth depth) {
    Cell source = *value;  // a local copy keeps the source reachable and its head fixed
    Node from = series_node(&source);
    uint32_t count = length_from_head(&source);
    cycles::Scope guard;
    // The cycle scope lasts for the whole call; only a deep clone registers the source in it.
    if (depth.deep) cycles::enter_copy(cycles::view_of(&source));
    // The result's header is only the source's type, so the source's flags are not copied; room is
    // count cells.
    Cell* result = make_block_at(make_unset(stack::push_cell()), memory::alloc_cells, int32_t(count),
                                 cell_type(&source));
    Node to = series_node(result);
    // A copy of library code is library code: a function's body stays so.
    node_buffer(to)->flags |= node_buffer(from)->flags & eval::BUF_LIBRARY;
    std::memcpy(static_cast<void*>(cells_of(to)), read_cells_of(from) + series_index(&source), size_t(count) * CELL);
    // The tail is set by hand after the memcpy to cover exactly count cells.
    node_buffer(to)->set_tail(node_buffer(to)->offset + count * CELL);
    if (!depth.deep) return result;
    for (uint32_t i = 0; i < count; i++) {
        // Each nested cell is read through the node again, because the previous nested clone may
        // have moved the result's buffer.
        Cell nested = read_cells_of(to)[i];
        if (!clones_nested(cell_type(&nested), depth.any_block)) continue;
        Cell copy = *clone(&nested, depth);
        copy.header = nested.header;
        cells_of(to)[i] = copy;
        // The nested clone has been copied into place, so its stack cell is dropped.
        stack::pop(1);
    }
    return result;
}

// ---------------------------------------------------------------- making

Cell* make_at(Cell* cell, int32_t capacity) {
    // Only the type bits are replaced; the cell's other header flags are kept.
    return make_block_at(cell, memory::alloc_cells, capacity, TYPE_BLOCK | (cell->header & ~TYPE_MASK));
}

Cell* make_at_star(Cell* cell, int32_t capacity, bool heap) {
    // Here the header is just TYPE_BLOCK, so any old flags are cleared.
    return make_block_at(cell, heap ? alloc_heap_cells : memory::alloc_unset_cells, capacity, TYPE_BLOCK);
}

Cell* make_heap_in(const Cell* parent, int32_t capacity) {
    return make_into(parent, &heap_scratch, capacity, true);
}

Cell* make_in(const Cell* parent, int32_t capacity) {
    return make_into(parent, &frames_scratch, capacity, false);
}

Cell* push(const Cell* value) { return stack::push(value); }

// The block is pushed as unset! first and filled in by make_block_at.
Cell* push_only_star(int32_t capacity) {
    return make_block_at(make_unset(stack::push_cell()), memory::alloc_cells, capacity, TYPE_BLOCK);
}

}  // namespace vek::block
