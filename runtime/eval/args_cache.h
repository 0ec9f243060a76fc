// Argument caches: a callable value's spec flattened once, on its first call
// through the evaluator, into a block kept in the second cell of the value's
// internal block. Its cells, in spec order:
// - a typeset! per argument, its passing mode in header bits 20-21 (the
//   return: entry has a mode of its own and is skipped when fetching);
// - a refinement! per refinement but /local; for native! and action! its
//   word 3 holds the refinement's ordinal, 1 for the first;
// - an integer!: for native! and action! the number of refinements (when
//   there is any), for function! and routine! the number of local slots from
//   /local on (when the spec has /local);
// - a binary! holding the call plan (below);
// - last, once a call through a path has needed it, a binary! holding the
//   plan's refinement table.
#pragma once

#include <cstdint>

#include "runtime/core/cell.h"
#include "runtime/datatypes/callable/callable.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/memory/series.h"

namespace vek::eval {

enum ArgMode : uint32_t { ARG_NORMAL = 0, ARG_GET = 1, ARG_LITERAL = 2, ARG_RETURN = 3 };

inline uint32_t arg_mode(const Cell* typeset) { return (typeset->header & ARG_MODE_MASK) >> ARG_MODE_SHIFT; }
// A native's or action's refinement entry keeps its ordinal where a word
// keeps its index.
inline uint32_t refinement_ordinal(const Cell* refinement) { return word::index(refinement); }
inline void set_refinement_ordinal(Cell* refinement, uint32_t ordinal) { word::set_index(refinement, ordinal); }

// A call plan: what a planned call needs of the callable, read once from its
// cache entries. A planned call names no refinement (no path, no apply) and
// fetches its arguments by the plan, without walking the cache; "plain" means
// only what calls nothing. A call through a path also finds its refinements
// in the plan's refinement table.
struct PlanArgument {
    uint64_t types;        // bit t set when the argument takes datatype id t
    uint32_t mode;         // ARG_NORMAL, ARG_GET or ARG_LITERAL
    uint32_t cache_index;  // its cache entry, which names it in errors
};
static_assert(sizeof(PlanArgument) == 16 && TYPE_COUNT <= 64);

struct CallPlan {
    uint32_t arity;        // arguments before the first refinement; a PlanArgument each follows the plan
    uint32_t refinements;  // refinements but /local
    int32_t locals;        // function! and routine!: local slots from /local on
    uint32_t absent;       // function! and routine!: cells a call pushes for its refinements, all left out
    uint64_t absent_refinements;  // bit i set when absent cell i is a refinement's false, else an argument's none
    bool plannable;        // a planned call may use the plan: the absent cells fit the bits above, a
                           // native's refinements its slots, a function! is interpreted
    bool body_calls;       // function!: its body started with a call when the evaluator last ran it
    bool body_walked;      // function!: its body started with code the evaluator could not decode
    Node refinement_table;  // the binary! of the refinement table (below); none until a call
                            // through a path first needs it
};

// A call through a path also needs the callable's refinements: a table of
// them in spec order, followed by their arguments, each refinement's after
// the one before's. Most callables are never called so, and only plain
// plans get one, built at the first such call and appended to the cache.
struct PlanRefinement {
    uint32_t symbol;       // its name's resolved symbol, where every spelling of it meets
    uint32_t cache_index;  // its cache entry
    uint32_t slot;         // native! and action!: its slot (ordinal less one); else its cell in the frame
    uint16_t first;        // its first argument among the refinements' arguments
    uint16_t arity;        // its arguments, which function! and routine! keep in the cells after its own
};
static_assert(sizeof(PlanRefinement) == sizeof(PlanArgument));

// The plan's fields that change after it is built are these hints (the body
// may change, and the evaluator tests the code itself either way) and the
// refinement table's node, set once.
inline void note_body_calls(const CallPlan* plan) { const_cast<CallPlan*>(plan)->body_calls = true; }
inline void note_body_walked(const CallPlan* plan) { const_cast<CallPlan*>(plan)->body_walked = true; }
static_assert(sizeof(CallPlan) % alignof(PlanArgument) == 0);

// Refinement slots of a native or action call (natives have a dozen at most).
constexpr uint32_t MAX_REFINEMENTS = 32;

inline const PlanArgument* plan_arguments(const CallPlan* plan) {
    return reinterpret_cast<const PlanArgument*>(plan + 1);
}
// The plan's refinement table, once built: valid while a pointer into it
// is held in the C++ stack, as the plan is.
inline const PlanRefinement* plan_refinements(const CallPlan* plan) {
    return reinterpret_cast<const PlanRefinement*>(read_node_buffer(plan->refinement_table)->first());
}
inline const PlanArgument* refinement_arguments(const CallPlan* plan) {
    return reinterpret_cast<const PlanArgument*>(plan_refinements(plan) + plan->refinements);
}
inline bool takes_type(const PlanArgument& argument, uint32_t type) {
    return type < 64 && ((argument.types >> type) & 1) != 0;
}

// The plan of a built cache. The cache cell's word 3, which a block! does
// not use, holds the plan's node, so that a call reaches the plan without
// reading the cache's buffer.
inline const CallPlan* plan_of(const Cell* cache) {
    return reinterpret_cast<const CallPlan*>(read_node_buffer(Node(series_extra(cache)))->first());
}

// Builds the cache from the spec and stores it in the value's internal block
// (shared by every copy of the value, operators included).
Node make_args_cache(const Cell* callable);
// The cache, built when the value has none yet.
Node args_cache(const Cell* callable);
// The plan, built with the cache when the value has none yet. Its bytes never
// change but for the body_calls note; the pointer stays valid while it is
// held in the C++ stack, whose scan keeps the buffer it points into in place.
const CallPlan* call_plan(const Cell* callable);
// The same when the cache is built and a planned call may use the plan;
// nullptr otherwise, so that the first call, which builds the cache, takes
// the general path and raises what building raises where it always has.
inline const CallPlan* ready_plan(const Cell* callable) {
    const Cell* cache = callable::read_args_cache(callable);
    if (cell_type(cache) != TYPE_BLOCK) return nullptr;
    const CallPlan* plan = plan_of(cache);
    return plan->plannable ? plan : nullptr;
}

// The plan with its refinement table, built when the plan has none yet; the
// cache is built first when the value has none. nullptr when a planned call
// may not use the plan, or the table's fields cannot hold every refinement.
const CallPlan* path_plan(const Cell* callable);

// The spec word behind the cache entry at that index, pushed as a word!
// (for error messages).
Cell* push_spec_word(const Cell* callable, uint32_t cache_index);

}  // namespace vek::eval
