#include "runtime/eval/decoded.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace vek::eval::decoded {

namespace {

// The arena bounds the forms of one cycle: about 4,000 steps of 256 bytes. Its pages are
// touched only as forms fill them.
constexpr size_t ARENA_BYTES = size_t(1) << 20;
constexpr size_t ALIGN = alignof(Form);

struct Arena {
    std::byte* bytes = nullptr;
    size_t used = 0;
    uint32_t cycle = 0;
};
Arena arena;

// Where each block's form is found: direct-mapped by the block's node. A
// slot holds the form last noted for a node of its hash; a form that no
// longer fits its block is found no more.
constexpr uint32_t TABLE_BITS = 9;
Form* table[1u << TABLE_BITS];

uint32_t slot_of(Node node) { return (uint32_t(node) * 0x9E3779B1u) >> (32 - TABLE_BITS); }

// The forms of earlier cycles go, and the table's pointers to them, whose
// bytes the next forms take.
void empty_if_stale() {
    if (arena.cycle == memory::collection_cycle && arena.used) return;
    arena.used = 0;
    arena.cycle = memory::collection_cycle;
    forms_emptied = code_stamp;
    std::fill(std::begin(table), std::end(table), nullptr);
}

size_t form_bytes(uint32_t count) {
    size_t bytes = offsetof(Form, steps) + sizeof(Step) * (count ? count : 1);
    return (bytes + ALIGN - 1) & ~(ALIGN - 1);
}

}  // namespace

uint64_t forms_emptied = 0;

Form* start(uint32_t count) {
    if (!arena.bytes) {
        arena.bytes = static_cast<std::byte*>(std::malloc(ARENA_BYTES));
        if (!arena.bytes) return nullptr;
    }
    empty_if_stale();
    if (arena.used + form_bytes(count) > ARENA_BYTES) return nullptr;
    return reinterpret_cast<Form*>(arena.bytes + arena.used);
}

void keep(Form* form) {
    form->cycle = memory::collection_cycle;
    arena.used += form_bytes(form->count);
}

Form* find(const Cell* block) {
    Form* form = table[slot_of(series_node(block))];
    if (!form || !fits(form, block)) return nullptr;
    form->checked = code_stamp;
    return form;
}

bool child_still_fits(Form* child, const Cell* block) {
    uint32_t buffer = buffer_offset(series_node(block));
    if (child->buffer != buffer || child->buffer_writes != buffer_at(buffer)->writes) return false;
    child->checked = code_stamp;
    return true;
}

void note(Form* form) { table[slot_of(form->node)] = form; }

size_t bytes_in_use() { return arena.cycle == memory::collection_cycle ? arena.used : 0; }

}  // namespace vek::eval::decoded
