// A walk down nested series that notices when it comes back to a series it
// is inside already (a block that holds itself, directly or through others),
// for walks that the cycle guard does not suit: one that runs Vek code
// between its steps, which may walk the same series again on its own, or one
// that must take nesting deeper than the guard holds.
//
// Each level lives in the C++ frame of the step that entered its series.
// Only the levels at depths 1, 2, 4, 8... are kept for comparing, so that a
// check costs at most 32 comparisons at any depth: a series met again inside
// itself is noticed when a kept level holds it, at the latest a loop's length
// past the first kept level inside the loop.
#pragma once

#include <bit>
#include <cstdint>

#include "runtime/memory/series.h"

namespace vek::cycles {

class Descent {
public:
    // The walk's level in the series, inside the outer level (none for the
    // outermost). The outer level outlives this one.
    explicit Descent(Node series, const Descent* outer = nullptr)
        : series_(series),
          depth_(outer ? outer->depth_ + 1 : 1),
          kept_above_(outer ? outer->nearest_kept() : nullptr) {}

    // Whether this level's series is one that a kept level above holds.
    bool loops() const {
        for (const Descent* level = kept_above_; level; level = level->kept_above_)
            if (level->series_ == series_) return true;
        return false;
    }

private:
    const Descent* nearest_kept() const { return std::has_single_bit(depth_) ? this : kept_above_; }

    Node series_;                // the series walked at this level
    uint32_t depth_;             // 1 for the outermost level
    const Descent* kept_above_;  // the nearest kept level above this one
};

}  // namespace vek::cycles
