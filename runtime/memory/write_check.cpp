#include "runtime/memory/write_check.h"

#ifndef NDEBUG
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "runtime/memory/manager.h"

namespace vek::memory {
namespace {

// A buffer as it was when last entered. A collection can free, move or
// reuse any buffer, so what was seen before it is forgotten.
struct Seen {
    Node node;
    Off offset, tail;
    uint64_t writes;
    uint64_t hash;

    bool same_count(const Seen& other) const {
        return node == other.node && offset == other.offset && tail == other.tail && writes == other.writes;
    }
};

struct SeenBuffers {
    uint32_t cycle = 0;
    std::unordered_map<const SeriesBuffer*, Seen> buffers;
};
SeenBuffers seen;

uint64_t hash_of(const SeriesBuffer* buffer) {
    uint64_t hash = 14695981039346656037ull;
    for (const std::byte* p = buffer->first(); p != buffer->last(); p++)
        hash = (hash ^ uint64_t(*p)) * 1099511628211ull;
    return hash;
}

}  // namespace

void check_writes_noted(const SeriesBuffer* buffer) {
    if (seen.cycle != collection_cycle) {
        seen.buffers.clear();
        seen.cycle = collection_cycle;
    }
    Seen now{buffer->node, buffer->offset, buffer->tail, buffer->writes, hash_of(buffer)};
    auto [entry, added] = seen.buffers.try_emplace(buffer, now);
    if (added) return;
    if (entry->second.same_count(now) && entry->second.hash != now.hash) {
        std::fprintf(stderr, "the cells of a block changed and its buffer's write count did not\n");
        std::abort();
    }
    entry->second = now;
}

}  // namespace vek::memory
#endif
