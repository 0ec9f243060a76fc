// Series buffers and nodes. A series value holds a node: a 32-bit word in a
// node frame holding the offset of its buffer, so that a buffer can move and
// only the node is re-pointed. A buffer is a header followed by its elements.
#pragma once

#include <cstdint>

#include "runtime/core/cell.h"
#include "runtime/memory/region.h"

namespace vek {

// The offset of a node word in the Vek heap.
enum class Node : uint32_t { none = 0 };

// The flags of a buffer made from another (grown or copied): the source's unit
// and type bits, and the allocation bits of its own. A decoded form
// describes the one buffer it was made from (BUF_DECODED).
inline uint32_t inherited_flags(uint32_t source, uint32_t own) {
    constexpr uint32_t own_bits = BUF_ALLOCATION_BITS | eval::BUF_DECODED;
    return (source & ~own_bits) | (own & own_bits);
}

// Counts the changes that can leave a pointer into a series' elements past
// its end or in a buffer it no longer uses: a tail moved back, a first
// element moved, a node re-pointed to another buffer. The evaluator's cursor
// keeps the count it last checked its block against and looks at the block
// again only when the count has moved. 64 bits, so that it never wraps back
// to a count a cursor still holds.
extern uint64_t layout_stamp;

// Counts the changes that can leave a decoded form (runtime/eval/decoded.h)
// describing cells that are no longer there, or words that no longer hold
// what it found: a write to a buffer marked BUF_DECODED, such a buffer
// regrown, a collection, a store that takes a function (any-function!) out
// of a word (context::store_value). A form or step checked when the count
// was what it is now still holds. 64 bits, like layout_stamp.
extern uint64_t code_stamp;

// The header is padded to 32 bytes so that elements are 16-byte aligned.
// Its bounds are written only through the setters below, which keep
// layout_stamp.
struct SeriesBuffer {
    uint32_t flags;
    Node node;          // back-pointer to the node; none once abandoned
    uint32_t capacity;  // bytes in the element area, a multiple of 16
    Off offset;         // first used element
    Off tail;           // just past the last used element
    // The parse engine's keyword cache of these cells read as rules (a
    // byte series, runtime/parse/keywords.cpp), or none. A series made or
    // regrown starts without one; the collector keeps it while the buffer
    // lives.
    Node rule_keywords;
    // Counts the changes to the elements and bounds, so that a reader that
    // keeps what it derived from them can tell that they are unchanged while
    // the count is: every accessor that can write the elements (the
    // non-const ones) and every bound setter adds one. 64 bits, so that it
    // never wraps back to a count a reader still holds. A buffer made starts
    // at 0; one regrown goes on from its node's old buffer.
    uint64_t writes;

    void note_write() {
        writes++;
        if (flags & eval::BUF_DECODED) [[unlikely]]
            code_stamp++;
    }

    void set_tail(Off end) {
        if (end < tail) layout_stamp++;
        note_write();
        tail = end;
    }
    void extend_tail(uint32_t bytes) {
        note_write();
        tail = tail + bytes;
    }
    // Both bounds, for a buffer that a live series may be using.
    void set_bounds(Off first, Off end) {
        layout_stamp++;
        note_write();
        offset = first;
        tail = end;
    }
    // Both bounds of a buffer that no series used before.
    void start_empty(Off at) { offset = tail = at; }
    // Both bounds of a buffer that no series used before, over the bytes
    // from at that it holds or is about to hold.
    void start_filled(Off at, uint32_t bytes) {
        offset = at;
        tail = at + bytes;
    }

    // The memory manager's view: the whole area, whatever it holds.
    std::byte* area() { return reinterpret_cast<std::byte*>(this + 1); }
    std::byte* area_end() { return area() + capacity; }
    uint32_t unit() const { return flags & BUF_UNIT_MASK; }
    uint32_t unit_shift() const { return 31 - std::countl_zero(unit() | 1u); }
    uint32_t used_bytes() const { return tail - offset; }
    uint32_t length() const { return used_bytes() >> unit_shift(); }

    // The elements, to read through a const buffer and to change through any
    // other: a pointer that may write them counts as a write.
    const std::byte* first() const { return element(offset); }
    const std::byte* last() const { return element(tail); }
    const std::byte* at(uint32_t index) const { return first() + (size_t(index) << unit_shift()); }
    const Cell* cells() const { return reinterpret_cast<const Cell*>(first()); }
    const Cell* cells_tail() const { return reinterpret_cast<const Cell*>(last()); }
    std::byte* first() { return written(offset); }
    std::byte* last() { return written(tail); }
    std::byte* at(uint32_t index) { return written(offset) + (size_t(index) << unit_shift()); }
    Cell* cells() { return reinterpret_cast<Cell*>(written(offset)); }
    Cell* cells_tail() { return reinterpret_cast<Cell*>(written(tail)); }

private:
    static std::byte* element(Off at) { return region::at_unchecked<std::byte>(at); }
    std::byte* written(Off at) {
        note_write();
        return element(at);
    }
};
static_assert(sizeof(SeriesBuffer) == 32);

// Space after every buffer's area, so that a pointer one past its end still
// belongs to it.
constexpr uint32_t BUF_GAP = 16;

// A node in use, the buffer it points at and a buffer's bounds always have
// an offset, and these run at every series access or move: they skip the
// none test.
inline uint32_t* node_word(Node n) { return region::at_unchecked<uint32_t>(Off(uint32_t(n))); }
inline SeriesBuffer* node_buffer(Node n) { return region::at_unchecked<SeriesBuffer>(Off(*node_word(n))); }
// The first cell of one series kept as a pointer, so that the hottest
// look-ups reach it without reading its node and buffer: the global
// context's values. Whatever moves a buffer re-points its node here, which
// keeps the pointer with the series; its offset is set before. Stores
// through it count no write: no value presents the global values as a block
// (values-of copies them), so no reader keeps a count of them.
struct HotSeries {
    Node node = Node::none;
    Cell* cells = nullptr;
};
extern HotSeries hot_series;
inline void node_point(Node n, SeriesBuffer* b) {
    *node_word(n) = uint32_t(region::off_unchecked(b));
    layout_stamp++;
    if (n == hot_series.node) [[unlikely]]
        hot_series.cells = b->cells();
}
inline Node node_of(const void* node_word_address) { return Node(uint32_t(region::off_unchecked(node_word_address))); }

// Series value cells: word 1 the head index, word 2 the node, word 3 extra
// (each type's header says what it holds there). map! and bitset! are laid
// out the same.
inline void check_series_layout([[maybe_unused]] const Cell* c) {
    VEK_CHECK_LAYOUT(c, [](uint32_t type) { return is_series(type) || type == TYPE_MAP || type == TYPE_BITSET; });
}
inline uint32_t series_index(const Cell* c) {
    check_series_layout(c);
    return c->data1;
}
inline void set_series_index(Cell* c, uint32_t index) {
    check_series_layout(c);
    c->data1 = index;
}
inline Node series_node(const Cell* c) {
    check_series_layout(c);
    return Node(c->data2);
}
inline void set_series_node(Cell* c, Node node) {
    check_series_layout(c);
    c->data2 = uint32_t(node);
}
inline SeriesBuffer* series_buffer(const Cell* c) { return node_buffer(series_node(c)); }
// The buffer of a node or a series value, to read: its element accessors
// answer const pointers and count no write.
inline const SeriesBuffer* read_node_buffer(Node n) { return node_buffer(n); }
inline const SeriesBuffer* read_buffer(const Cell* c) { return node_buffer(series_node(c)); }
// A series value of the type over the node's series, at its head, word 3 clear.
inline Cell series_cell(uint32_t type, Node node) {
    Cell c{type, 0, uint32_t(node), 0};
    check_series_layout(&c);
    return c;
}
// Word 3 for code that keeps or clears it whatever it holds.
inline uint32_t series_extra(const Cell* c) {
    check_series_layout(c);
    return c->data3;
}
inline void set_series_extra(Cell* c, uint32_t extra) {
    check_series_layout(c);
    c->data3 = extra;
}

namespace series {

// Appends one cell (header unset!, payload as it was) and returns it; the
// buffer doubles first when full, so re-read any address held before.
Cell* alloc_tail_cell(SeriesBuffer* buffer);
// Grows when needed (to 2 x n when the capacity is below n, else to twice the
// capacity), advances the tail by n bytes and returns the old tail.
std::byte* reserve_tail(SeriesBuffer* buffer, uint32_t n);
// A new buffer holding count elements from start, with the source's unit and
// type bits but never its owner bit.
Node copy_part(Node source, uint32_t start, uint32_t count);

}  // namespace series

namespace block {
inline Cell* alloc_tail(const Cell* block) { return series::alloc_tail_cell(series_buffer(block)); }
}  // namespace block

}  // namespace vek
