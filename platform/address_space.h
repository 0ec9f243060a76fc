// Address space from the operating system: one reservation that commits and
// gives back whole pages on demand. Callers pass page-aligned ranges.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vek::platform {

// The large pages that the system may back a committed range with
// (advise_large_pages): one fault and one translation for many small pages.
constexpr size_t LARGE_PAGE = size_t(2) << 20;

// Reserves bytes of address space with no access and no backing store,
// placed so that the address aligned_at bytes into it lies on a LARGE_PAGE
// boundary; nullptr when the system refuses.
void* reserve_address_space(size_t bytes, size_t aligned_at);
// Makes a reserved range readable and writable; false when the system refuses.
bool commit_range(void* start, size_t bytes);
// Drops the pages' contents and makes the range inaccessible again; its next
// commit sees zeros.
bool decommit_range(void* start, size_t bytes);
// Asks the system to back the range, where whole large pages of it are
// committed, with large pages when it first touches them. Only advice: a
// system without them keeps small pages.
void advise_large_pages(void* start, size_t bytes);
// Zeroes the bytes of the range that lie in pages the process has touched.
// Pages it never touched read as zeros already: writing them would only
// make the system put them in place. Any range of the process's memory.
void zero_touched(void* start, size_t bytes);

}  // namespace vek::platform
