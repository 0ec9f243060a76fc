/*
 * Keeps two tables beside the collected heap. Externals hold a growable array of slots, each on
 * one of two lists threaded through next. new_handle pops the free list and pushes onto the live
 * list, and release_handle and sweep move a slot back. The collector calls mark on the handles it
 * reaches; sweep then releases every unmarked live slot through its registered type's callback.
 * The reference pool is a block whose free cells are integer! cells holding the next free
 * position, so add and release pop and push that list; the block is marked as a collector root.
 */
#include "runtime/memory/externals.h"

#include <exception>

#include "runtime/datatypes/number/integer.h"
#include "runtime/gc/collector.h"
#include "runtime/memory/image_state.h"
#include "runtime/memory/malloc_list.h"
#include "runtime/memory/manager.h"
#include "runtime/memory/series.h"

namespace vek {

namespace externals {

namespace {

constexpr uint32_t INITIAL_TYPES = 20;
// END ends both lists; a slot's next holds a slot index or END.
constexpr int32_t END = -1;

struct Type {
    const char* tag;
    Release release;
};

struct Slot {
    uint32_t flags;
    void* object;
    int32_t next;  // in the live list or the free list
};

Type* types = nullptr;
uint32_t type_count = 0;
uint32_t type_capacity = 0;

Slot* slots = nullptr;
uint32_t slot_total = 0;
int32_t live_head = END;
int32_t free_head = END;

// Slots [from, to) become free, chained in index order; the last ends the list.
void format_free(uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; i++) slots[i] = Slot{SLOT_FREE, nullptr, i + 1 < to ? int32_t(i + 1) : END};
}

void grow_slots() {
    uint32_t old_total = slot_total;
    // Doubling turns 1000 slots into 2000, and slots 1000 to 1999 form a chain of their own, which
    // new_handle links in.
    slot_total *= 2;
    slots = static_cast<Slot*>(malloc_list::resize(slots, sizeof(Slot) * slot_total));
    format_free(old_total, slot_total);
}

// An index past the table, or one on the free list, is not live.
bool live(uint32_t index) { return index < slot_total && !(slots[index].flags & SLOT_FREE); }

void call_release(uint32_t flags, void* object) {
    uint32_t type = flags & SLOT_TYPE_MASK;
    // Type numbers start at 1, so type 1 uses types[0]; type 0, an unregistered number or a null
    // callback releases nothing.
    if (type >= 1 && type <= type_count && types[type - 1].release) types[type - 1].release(object);
}

void make_free(uint32_t index) {
    // The slot goes to the head of the free list, so new_handle hands it out next.
    slots[index] = Slot{SLOT_FREE, nullptr, free_head};
    free_head = int32_t(index);
}

void unlink_live(uint32_t index) {
    int32_t* link = &live_head;
    while (*link != END && *link != int32_t(index)) link = &slots[*link].next;
    if (*link != END) *link = slots[index].next;
}

}  // namespace

void init() {
    types = static_cast<Type*>(malloc_list::alloc(sizeof(Type) * INITIAL_TYPES));
    type_count = 0;
    type_capacity = INITIAL_TYPES;
    slot_total = INITIAL_SLOTS;
    slots = static_cast<Slot*>(malloc_list::alloc(sizeof(Slot) * slot_total));
    format_free(0, slot_total);
    live_head = END;
    // The free list starts at slot 0 in index order, so the first handles are 0, 1, 2.
    free_head = 0;
}

uint32_t register_type(const char* tag, Release release) {
    if (type_count == type_capacity) {
        type_capacity *= 2;
        types = static_cast<Type*>(malloc_list::resize(types, sizeof(Type) * type_capacity));
    }
    types[type_count++] = Type{tag, release};
    // The count after the push is the new type's number, 1 for the first.
    return type_count;
}

uint32_t new_handle(void* object, uint32_t type) {
    auto index = uint32_t(free_head);
    // Taking the last free slot would empty the free list, so the table doubles first and the
    // taken slot's next points at the first new slot: with 1000 slots, free_head becomes 1000.
    if (slots[index].next == END) {
        grow_slots();
        slots[index].next = int32_t(slot_total / 2);
    }
    free_head = slots[index].next;
    // Only the low 8 bits of type enter flags, and the slot joins the live list unmarked.
    slots[index] = Slot{type & SLOT_TYPE_MASK, object, live_head};
    live_head = int32_t(index);
    return index;
}

void release_handle(uint32_t index, bool release) {
    if (!live(index)) return;
    // The callback runs while the slot is still live and linked.
    if (release) call_release(slots[index].flags, slots[index].object);
    unlink_live(index);
    make_free(index);
}

bool mark(uint32_t index, void* new_object) {
    if (!live(index)) return false;
    Slot& s = slots[index];
    if (new_object) s.object = new_object;
    bool was_unmarked = !(s.flags & SLOT_MARKED);
    s.flags |= SLOT_MARKED;
    return was_unmarked;
}

// A slot leaves the live list before its callback runs, so that a callback
// that releases handles of its own finds the list consistent.
void sweep() {
    std::exception_ptr failure;
    int32_t* link = &live_head;
    while (*link != END) {
        auto index = uint32_t(*link);
        Slot& s = slots[index];
        if (s.flags & SLOT_MARKED) {
            s.flags &= ~SLOT_MARKED;
            link = &s.next;
            continue;
        }
        // A copy is needed because make_free clears the slot's flags and object before the
        // callback runs.
        Slot dead = s;
        *link = s.next;
        make_free(index);
        try {
            call_release(dead.flags, dead.object);
        } catch (...) {
            // Later exceptions are dropped; only the first is rethrown.
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

void forget_marks() {
    for (int32_t i = live_head; i != END; i = slots[i].next) slots[i].flags &= ~SLOT_MARKED;
}

void* object(uint32_t index) { return live(index) ? slots[index].object : nullptr; }
uint32_t slot_count() { return slot_total; }

bool any_live() { return live_head != END; }

}  // namespace externals

namespace ref_pool {

namespace {

// The pool block; a collector root.
Cell pool{};
uint32_t capacity = 0;
// -1 means no cell is free, and add then grows the pool.
int32_t free_head = -1;

// The buffer is looked up afresh each time, since grow may move it.
Cell* cells() { return series_buffer(&pool)->cells(); }

// Cells [from, to) become free integer! cells chained in index order.
void format_free(uint32_t from, uint32_t to) {
    Cell* c = cells();
    // A free cell holds the position of the next free one: with 100 cells, cell 0 holds 1 and cell
    // 99 holds -1.
    for (uint32_t i = from; i < to; i++) c[i] = integer::cell(i + 1 < to ? int32_t(i + 1) : -1);
}

void grow() {
    SeriesBuffer* b = series_buffer(&pool);
    uint32_t old_capacity = capacity;
    capacity *= 2;
    b = memory::expand_series(series_node(&pool), b, capacity * uint32_t(sizeof(Cell)));
    // The tail covers the whole capacity, so the block's length counts free cells too.
    b->set_tail(b->offset + capacity * uint32_t(sizeof(Cell)));
    format_free(old_capacity, capacity);
    // grow runs only when no cell is free, so the new cells form the whole free list.
    free_head = int32_t(old_capacity);
}

void mark_pool() { gc::mark_cell(&pool); }

}  // namespace

void init() {
    capacity = INITIAL_CELLS;
    pool = series_cell(TYPE_BLOCK, memory::alloc_cells(capacity));
    SeriesBuffer* b = series_buffer(&pool);
    b->set_tail(b->offset + capacity * uint32_t(sizeof(Cell)));
    format_free(0, capacity);
    free_head = 0;
}

void init_hooks() {
    gc::add_root("reference pool", mark_pool);
    image_state::keep("reference pool", pool);
    image_state::keep("reference pool capacity", capacity);
    image_state::keep("reference pool free head", free_head);
}

uint32_t add(const Cell* value) {
    Cell parked = *value;  // the value may live in a buffer that growing moves
    if (free_head < 0) grow();
    auto slot = uint32_t(free_head);
    Cell* c = cells() + slot;
    // The free head moves on before the cell is overwritten, since the integer there is the next
    // free position.
    free_head = integer::get(c);
    *c = parked;
    // Indexes are 1-based: position 0 gives index 1, so 0 never names a cell.
    return slot + 1;
}

const Cell* get(uint32_t index) { return read_buffer(&pool)->cells() + (index - 1); }

void release(uint32_t index) {
    // Index 0 and any index past the capacity change nothing.
    if (index == 0 || index > capacity) return;
    Cell* c = cells() + (index - 1);
    *c = integer::cell(int32_t(free_head));
    // The freed cell becomes the head, so the cell released last is reused first.
    free_head = int32_t(index - 1);
}

}  // namespace ref_pool
}  // namespace vek
