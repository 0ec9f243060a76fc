// A walk down nested series that notices when it comes back to a view it is
// inside already (a block that holds itself, directly or through others),
// for walks that the cycle guard does not suit: one that runs Vek code
// between its steps, which may walk the same series again on its own, or one
// that must take nesting deeper than the guard holds.
//
// A view is a series from an index: a block holding a view of itself at
// another index holds other items, not itself, so the walk goes on into it.
// The views a walk can meet are finite, so every walk still ends.
//
// Each level lives in the C++ frame of the step that entered its view. Only
// the levels at depths 1, 2, 4, 8... are kept for comparing, so that a check
// costs at most 32 comparisons at any depth: a view met again inside itself
// is noticed when a kept level holds it, at the latest a loop's length past
// the first kept level inside the loop.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <unordered_set>

#include "runtime/memory/series.h"

namespace vek::cycles {

// A series as a walk reads it: its node and the index it starts from.
struct View {
    Node series;     // the series' node
    uint32_t index;  // the first item the walk reads

    bool operator==(const View&) const = default;
};

// The view that a series value stands for.
inline View view_of(const Cell* series) { return {series_node(series), series_index(series)}; }

class Descent {
public:
    // The walk's level in the view, inside the outer level (none for the
    // outermost). The outer level outlives this one.
    explicit Descent(View view, const Descent* outer = nullptr)
        : view_(view),
          depth_(outer ? outer->depth_ + 1 : 1),
          kept_above_(outer ? outer->nearest_kept() : nullptr) {}

    // Whether this level's view is one that a kept level above holds.
    bool loops() const {
        for (const Descent* level = kept_above_; level; level = level->kept_above_)
            if (level->view_ == view_) return true;
        return false;
    }

private:
    const Descent* nearest_kept() const { return std::has_single_bit(depth_) ? this : kept_above_; }

    View view_;                  // the view walked at this level
    uint32_t depth_;             // 1 for the outermost level
    const Descent* kept_above_;  // the nearest kept level above this one
};

// The views a walk has finished, for a walk that would find or do nothing
// new in a view it walked before (one that only looks, or one that binds):
// it passes over a view met again through another block, so a block held by
// many others is walked once, not once for every way down to it, which
// would be exponential in the depth of such sharing. The first few views
// are kept in place, so that the walk of a small block allocates nothing.
class Finished {
public:
    // Whether the walk finished the view before.
    bool has(View view) const {
        uint64_t sought = key(view);
        return std::find(few_.begin(), few_.begin() + few_count_, sought) != few_.begin() + few_count_ ||
               (!more_.empty() && more_.contains(sought));
    }
    // Takes note of a view the walk has finished.
    void add(View view) {
        if (few_count_ < few_.size())
            few_[few_count_++] = key(view);
        else
            more_.insert(key(view));
    }

private:
    static uint64_t key(View view) { return uint64_t(view.series) << 32 | view.index; }

    std::array<uint64_t, 8> few_;        // the first views finished: node, then index
    uint32_t few_count_ = 0;             // how many of few_ are in use
    std::unordered_set<uint64_t> more_;  // the views finished after those
};

}  // namespace vek::cycles
