// The check that keeps a buffer's write count honest: a reader may trust
// what it derived from a buffer's elements while the count stays the same,
// so no change to the elements may leave the count where it was. In debug
// builds the evaluator hands every block it enters to check_writes_noted,
// which compares the buffer with the last time it saw it in the same
// collection cycle: the same count, bounds and node with different bytes
// means that something wrote the cells without counting, and the program
// stops there. Release builds check nothing.
#pragma once

#include "runtime/memory/series.h"

namespace vek::memory {

#ifdef NDEBUG
inline void check_writes_noted(const SeriesBuffer*) {}
#else
void check_writes_noted(const SeriesBuffer* buffer);
#endif

}  // namespace vek::memory
