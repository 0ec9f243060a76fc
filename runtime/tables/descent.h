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

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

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
// would be exponential in the depth of such sharing. Every block a walk
// meets is noted, so the table is an open-addressed one of plain words: the
// first few views are kept in place, so that the walk of a small block
// allocates nothing, and a larger walk costs a few steps a view.
class Finished {
public:
    // Whether the walk finished the view before.
    bool has(View view) const {
        const uint64_t sought = key(view);
        const uint64_t* slots = table();
        for (size_t at = slot_of(sought);; at = (at + 1) & (capacity() - 1)) {
            if (slots[at] == sought) return true;
            if (slots[at] == EMPTY) return false;
        }
    }
    // Takes note of a view the walk has finished.
    void add(View view) {
        if ((count_ + 1) * 2 > capacity()) grow();
        place(key(view));
    }

private:
    // No view is of the null node, so its key marks a free slot.
    static constexpr uint64_t EMPTY = 0;
    static constexpr size_t IN_PLACE = 16;

    static uint64_t key(View view) { return uint64_t(view.series) << 32 | view.index; }
    size_t capacity() const { return more_.empty() ? IN_PLACE : more_.size(); }
    const uint64_t* table() const { return more_.empty() ? few_.data() : more_.data(); }
    uint64_t* table() { return more_.empty() ? few_.data() : more_.data(); }
    // Fibonacci hashing: the key's high product bits pick the slot.
    size_t slot_of(uint64_t key) const {
        return size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(capacity())));
    }

    void place(uint64_t key) {
        uint64_t* slots = table();
        size_t at = slot_of(key);
        while (slots[at] != EMPTY && slots[at] != key) at = (at + 1) & (capacity() - 1);
        if (slots[at] == EMPTY) count_++;
        slots[at] = key;
    }

    void grow() {
        std::vector<uint64_t> old(table(), table() + capacity());
        more_.assign(capacity() * 2, EMPTY);
        count_ = 0;
        for (uint64_t key : old)
            if (key != EMPTY) place(key);
    }

    std::array<uint64_t, IN_PLACE> few_{};  // the table while it is small
    std::vector<uint64_t> more_;            // the table once it outgrows few_
    size_t count_ = 0;                      // the views in the table
};

}  // namespace vek::cycles
