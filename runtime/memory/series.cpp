// Appending to series buffers. Any of these may move the buffer: callers
// re-read it through its node afterwards. (copy_part lives beside the
// allocator, in manager.cpp, whose quick path it shares.)
#include "runtime/memory/series.h"

#include "runtime/core/raise.h"
#include "runtime/memory/manager.h"

namespace vek::series {

namespace {

// Whether the tail has reached the end of the area, which follows the header.
bool full(const SeriesBuffer* buffer) {
    const auto* area_end = reinterpret_cast<const std::byte*>(buffer + 1) + buffer->capacity;
    return buffer->last() >= area_end;
}

}  // namespace

Cell* alloc_tail_cell(SeriesBuffer* buffer) {
    buffer = memory::grow_torture(buffer);
    if (full(buffer)) buffer = memory::expand_series(buffer->node, buffer, 0);
    auto cell = reinterpret_cast<Cell*>(buffer->last());
    cell->header = TYPE_UNSET;
    buffer->extend_tail(sizeof(Cell));
    return cell;
}

std::byte* reserve_tail(SeriesBuffer* buffer, uint32_t n) {
    buffer = memory::grow_torture(buffer);
    if (uint64_t(uint32_t(buffer->tail)) + n > uint32_t(region::off_unchecked(buffer->area_end()))) {
        uint64_t target = buffer->capacity < n ? uint64_t(n) * 2 : uint64_t(buffer->capacity) * 2;
        if (target > UINT32_MAX) fire(err::internal::no_memory);
        buffer = memory::expand_series(buffer->node, buffer, uint32_t(target));
    }
    std::byte* old_tail = buffer->last();
    buffer->extend_tail(n);
    return old_tail;
}

}  // namespace vek::series
