#include "platform/address_space.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace vek::platform {

void* reserve_address_space(size_t bytes, size_t aligned_at) {
    // A large page more than asked for, then the ends cut off so that the
    // wanted address lands on a boundary.
    size_t padded = bytes + LARGE_PAGE;
    void* p = mmap(nullptr, padded, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    auto raw = reinterpret_cast<uintptr_t>(p);
    uintptr_t boundary = (raw + aligned_at + LARGE_PAGE - 1) & ~uintptr_t(LARGE_PAGE - 1);
    uintptr_t start = boundary - aligned_at;
    if (start > raw) munmap(p, start - raw);
    munmap(reinterpret_cast<void*>(start + bytes), raw + padded - (start + bytes));
    return reinterpret_cast<void*>(start);
}

bool commit_range(void* start, size_t bytes) {
    return mprotect(start, bytes, PROT_READ | PROT_WRITE) == 0;
}

bool decommit_range(void* start, size_t bytes) {
    // A fresh anonymous mapping in place frees the pages at once and gives
    // zero-filled pages on the next commit, also where large pages were.
    void* p = mmap(start, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    return p != MAP_FAILED;
}

void advise_large_pages(void* start, size_t bytes) { madvise(start, bytes, MADV_HUGEPAGE); }

void zero_touched(void* start, size_t bytes) {
    constexpr uintptr_t PAGE = 4096;
    constexpr size_t MOST_PAGES = 64;
    if (bytes == 0) return;
    uintptr_t from = reinterpret_cast<uintptr_t>(start), to = from + bytes;
    uintptr_t first_page = from & ~(PAGE - 1);
    size_t pages = (to - first_page + PAGE - 1) / PAGE;
    unsigned char resident[MOST_PAGES];
    if (pages > MOST_PAGES || mincore(reinterpret_cast<void*>(first_page), to - first_page, resident) != 0) {
        std::memset(start, 0, bytes);
        return;
    }
    for (size_t i = 0; i < pages; i++) {
        if (!(resident[i] & 1)) continue;
        uintptr_t page = first_page + i * PAGE;
        uintptr_t low = std::max(page, from), high = std::min(page + PAGE, to);
        std::memset(reinterpret_cast<void*>(low), 0, high - low);
    }
}

}  // namespace vek::platform
