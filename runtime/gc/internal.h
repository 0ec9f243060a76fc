// What the collector's parts share: the address tables that tell what an
// address is, the marking work list, and the sweep.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/memory/manager.h"
#include "runtime/memory/series.h"

// Reads that may land on memory the sanitizer forbids (free nodes, the C++
// stack's red zones, dead buffers): they only look, and never trust what
// they read without checking it. Only the sanitizer build marks them: the
// mark keeps a function from being inlined into an unmarked one, and the
// node test runs inline for every node that marking follows.
#ifdef VEK_SANITIZE
#define VEK_UNCHECKED_READ __attribute__((no_sanitize("address")))
#define VEK_NODE_TEST VEK_UNCHECKED_READ inline
#else
#define VEK_UNCHECKED_READ
#define VEK_NODE_TEST [[gnu::always_inline]] inline
#endif

namespace vek::gc::detail {

VEK_UNCHECKED_READ inline uint32_t read32(const void* address) {
    uint32_t v;
    __builtin_memcpy(&v, address, sizeof v);
    return v;
}

VEK_UNCHECKED_READ inline uint64_t read64(const void* address) {
    uint64_t v;
    __builtin_memcpy(&v, address, sizeof v);
    return v;
}

// ---- address tables (address_tables.cpp) ----

// A stretch of the Vek heap that holds buffers: a series frame's carved part
// (frame set), or one big or heap buffer (frame null).
struct BufferSpan {
    uint32_t start, end;  // offsets
    SeriesFrame* frame;
    // The bits of an offset from the start that are clear where a buffer
    // may begin: frames carve at 16-byte steps, a big or heap span holds
    // its buffer at its start.
    uint32_t start_mask() const { return frame ? 15 : UINT32_MAX; }
};

struct NodeSpan {
    uint32_t start, end;
    NodeFrame* frame;
    uint32_t start_mask() const { return sizeof(uint32_t) - 1; }
};

// Spans sorted by address, and for each page from the first span's to the
// last one's the bounds of the span that covers it. Every span lies in pages
// of a frame of its own (alloc_virtual hands out whole pages), so a page
// meets at most one span of a table, and a look-up costs one index instead
// of a search.
template <class Span>
struct SpanTable {
    static constexpr uint32_t NO_SPAN = UINT32_MAX;
    // A page's copy of its span's bounds, so that the node test reads one
    // entry; an empty range for a page that no span meets.
    struct Bounds {
        uint32_t start, end, start_mask, span;
    };
    std::vector<Span> spans;
    std::vector<Bounds> pages;
    uint32_t first_page = 0;
    uint32_t page_count = 0;
    const Bounds* page_bounds = nullptr;

    void clear() {
        spans.clear();
        clear_pages();
    }

    void index_pages() {
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
        clear_pages();
        if (spans.empty()) return;
        first_page = spans.front().start / region::PAGE;
        uint32_t last_page = first_page;
        for (const Span& s : spans)
            if (s.end > s.start) last_page = std::max<uint32_t>(last_page, (s.end - 1) / region::PAGE);
        pages.assign(last_page - first_page + 1, Bounds{0, 0, 0, NO_SPAN});
        for (uint32_t i = 0; i < spans.size(); i++) {
            const Span& s = spans[i];
            if (s.end == s.start) continue;
            for (uint32_t page = s.start / region::PAGE; page <= (s.end - 1) / region::PAGE; page++)
                pages[page - first_page] = Bounds{s.start, s.end, s.start_mask(), i};
        }
        page_count = uint32_t(pages.size());
        page_bounds = pages.data();
    }

    // Inline: marking asks it twice for every node it follows.
    const Bounds* bounds(uint32_t offset) const {
        uint32_t page = offset / region::PAGE - first_page;  // wraps below the first page
        if (page >= page_count) return nullptr;
        const Bounds* b = page_bounds + page;
        return offset - b->start < b->end - b->start ? b : nullptr;
    }

    const Span* find(uint32_t offset) const {
        const Bounds* b = bounds(offset);
        return b ? &spans[b->span] : nullptr;
    }

private:
    void clear_pages() {
        pages.clear();
        page_count = 0;
        page_bounds = nullptr;
    }
};

// Rebuilt at the start of each collection; frames made or released while it
// runs are not seen.
extern SpanTable<NodeSpan> node_spans;
extern SpanTable<BufferSpan> buffer_spans;
void build_tables();
inline bool in_node_area(uint32_t offset) { return node_spans.find(offset) != nullptr; }
inline NodeFrame* node_frame_of(uint32_t offset) {
    const NodeSpan* s = node_spans.find(offset);
    return s ? s->frame : nullptr;
}
inline const BufferSpan* span_of(uint32_t offset) { return buffer_spans.find(offset); }
const BufferSpan* spans_begin();
const BufferSpan* spans_end();

// The buffer the word designates when it is a node: it lies in a node
// frame's node area, and points at a buffer in use whose node field is
// that word. Otherwise nullptr.
VEK_NODE_TEST SeriesBuffer* buffer_of_node(uint32_t word) {
    const auto* nodes = node_spans.bounds(word);
    if (!nodes || ((word - nodes->start) & nodes->start_mask) != 0) return nullptr;
    uint32_t target = read32(region::base + word);
    const auto* buffers = buffer_spans.bounds(target);
    if (!buffers || ((target - buffers->start) & buffers->start_mask) != 0) return nullptr;
    if (buffers->end - target < sizeof(SeriesBuffer)) return nullptr;
    auto b = reinterpret_cast<SeriesBuffer*>(region::base + target);
    uint32_t flags = read32(&b->flags);
    uint32_t back = read32(&b->node);
    return (flags & BUF_USED) && back == word ? b : nullptr;
}

// The bytes a buffer takes in its frame: header, area and gap.
inline uint32_t carve_size(const SeriesBuffer* b) { return sizeof(SeriesBuffer) + b->capacity + BUF_GAP; }

// ---- marking (mark.cpp) ----

// Marks the buffer and queues its contents, by its kind.
void mark_buffer(SeriesBuffer* b);
// Marks the buffer alone: its contents are someone else's to judge.
void mark_buffer_only(SeriesBuffer* b);
// Marks everything the queued buffers reach.
void drain();
// Heap buffers are never swept, so their marks (and pins) are cleared here.
void clear_heap_marks();
// After a marking that was cut short: no buffer keeps a mark or a pin, and
// the work list is empty.
void forget_marks();

// ---- the C++ stack (stack_scan.cpp) ----

void scan_machine_stack();

// ---- sweeping (compact.cpp) ----

void compact_series_frames();
void sweep_big_frames();

}  // namespace vek::gc::detail
