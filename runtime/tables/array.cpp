// Fixed-unit arrays over raw series buffers. Appending goes through
// series::reserve_tail, which may move the buffer: nothing here holds an
// address across it.
#include "runtime/tables/array.h"

#include <cstring>

#include "runtime/memory/manager.h"

namespace vek::array {

namespace {

SeriesBuffer* buffer_of(Node array) { return node_buffer(array); }

// Reads from the buffer's first byte as 32-bit words, so pick_ptr and poke_ptr count 4-byte items
// whatever unit make was given.
uint32_t* items(Node array) { return reinterpret_cast<uint32_t*>(buffer_of(array)->first()); }
const uint32_t* read_items(Node array) { return reinterpret_cast<const uint32_t*>(read_data(array)); }

}  // namespace

// The buffer's kind bits are cleared so the collector does not scan the raw items as value cells.
Node make(uint32_t count, uint32_t unit) {
    Node node = memory::alloc_series(count, unit, 0);
    // A 16-byte unit would otherwise be taken for value cells by the collector.
    buffer_of(node)->flags &= ~BUF_KIND_MASK;
    return node;
}

uint32_t length(Node array) { return buffer_of(array)->length(); }

// Moving the tail back to the offset empties the array and keeps its capacity.
void clear(Node array) {
    SeriesBuffer* b = buffer_of(array);
    b->set_tail(b->offset);
}

// The index is 1-based: with a 4-byte unit, index 3 sets the tail to offset + 8, keeping items 1
// and 2.
void cut_at(Node array, uint32_t index) {
    SeriesBuffer* b = buffer_of(array);
    b->set_tail(b->offset + (index - 1) * b->unit());
}

Node copy(Node array) { return memory::copy_series(buffer_of(array)); }

std::byte* data(Node array) { return buffer_of(array)->first(); }

const std::byte* read_data(Node array) { return read_node_buffer(array)->first(); }

void append_byte(Node array, uint8_t byte) {
    *series::reserve_tail(buffer_of(array), 1) = std::byte(byte);
}

// Index 1 reads the byte at offset 0.
uint8_t pick_byte(Node array, uint32_t index) { return uint8_t(read_data(array)[index - 1]); }

void append_bytes(Node array, const void* source, uint32_t length) {
    std::memcpy(series::reserve_tail(buffer_of(array), length), source, length);
}

// The offset is in bytes from the first item. The bytes after the gap slide down by count, then
// the tail drops by count: with 12 bytes, offset 4 and count 4, bytes 8 to 11 move to 4 to 7 and 8
// bytes remain.
void remove_bytes(Node array, uint32_t offset, uint32_t count) {
    SeriesBuffer* b = buffer_of(array);
    std::byte* gap = b->first() + offset;
    std::memmove(gap, gap + count, size_t(b->last() - (gap + count)));
    b->set_tail(Off(uint32_t(b->tail) - count));
}

void append_ptr(Node array, uint32_t value) {
    std::memcpy(series::reserve_tail(buffer_of(array), sizeof value), &value, sizeof value);
}

// Answers a byte offset rather than an index (the third item gives 8), so remove_ptr hands it
// straight to remove_bytes.
int32_t find_ptr(Node array, uint32_t value) {
    const uint32_t* first = read_items(array);
    uint32_t count = buffer_of(array)->used_bytes() / sizeof(uint32_t);
    for (uint32_t i = 0; i < count; i++)
        if (first[i] == value) return int32_t(i * sizeof(uint32_t));
    return -1;
}

uint32_t pick_ptr(Node array, uint32_t index) { return read_items(array)[index - 1]; }

void poke_ptr(Node array, uint32_t index, uint32_t value) { items(array)[index - 1] = value; }

void remove_ptr(Node array, uint32_t value) {
    int32_t offset = find_ptr(array, value);
    if (offset >= 0) remove_bytes(array, uint32_t(offset), sizeof(uint32_t));
}

}  // namespace vek::array
