/*
 * Keeps a fixed array of entries as a stack of the views that molding, forming, comparing and
 * copying are inside, with position as its depth. push and push_pair add entries; find, find_pair
 * and inside search only the entries below the depth; pop, pop_n, reset and Scope's destructor
 * only lower it. enter_copy checks before it pushes, and both raising paths empty the guard before
 * firing.
 */
#include "runtime/tables/cycles.h"

#include <algorithm>
#include <array>

#include "runtime/core/raise.h"
#include "runtime/datatypes/object/object.h"

namespace vek::cycles {
namespace {

// Entries for a whole series or a context hold WHOLE as their index.
constexpr uint32_t WHOLE = UINT32_MAX;

struct Entry {
    View view;        // what the walk is inside
    bool opens_pair;  // a compare's first view; the next entry is its second
};

// guard below position holds the walks under way; slots above it are stale.
std::array<Entry, CAPACITY> guard{};
uint32_t position = 0;

// Stores, then advances; the entry that makes position reach CAPACITY empties the guard and
// raises, so at most CAPACITY - 1 entries stay.
void push_entry(Entry entry) {
    guard[position++] = entry;
    if (position == CAPACITY) {
        reset();
        fire(err::internal::too_deep);
    }
}

// A WHOLE entry covers every view of its series; otherwise the index must match, so {n, 3} covers
// {n, 3} but not {n, 5}.
bool covers(const Entry& entry, View view) {
    return entry.view.series == view.series && (entry.view.index == WHOLE || entry.view.index == view.index);
}

bool inside(View view) {
    return std::any_of(guard.begin(), guard.begin() + position, [&](const Entry& e) { return covers(e, view); });
}

[[noreturn]] void refuse_copy() {
    reset();
    fire(err::internal::no_cycle);
}

// Objects are looked up by their context node, series by their series node.
Node node_looked_up(const Cell* value) {
    return is_any_object(cell_type(value)) ? object::context_node(value) : series_node(value);
}

const char* mold_marker(uint32_t type) {
    switch (type) {
    case TYPE_BLOCK:
    case TYPE_HASH: return "[...]";
    case TYPE_PAREN: return "(...)";
    case TYPE_MAP: return "#[...]";
    case TYPE_OBJECT: return "make object! [...]";
    default: return "...";
    }
}

}  // namespace

void push(Node node) { push_entry({{node, WHOLE}, false}); }

void push_pair(View first, View second) {
    push_entry({first, true});
    push_entry({second, false});
}

void pop() { pop_n(1); }

// Clamped: pop_n(5) at depth 2 leaves 0.
void pop_n(uint32_t n) { position -= std::min(n, position); }

void reset() { position = 0; }

// find matches an entry of the node at any index, stricter than the view overload.
void enter_copy(Node node) {
    if (find(node)) refuse_copy();
    push(node);
}

void enter_copy(View view) {
    if (inside(view)) refuse_copy();
    push_entry({view, false});
}

bool find(Node node) {
    return std::any_of(guard.begin(), guard.begin() + position,
                       [&](const Entry& e) { return e.view.series == node; });
}

// The order counts: a pair pushed as (a, b) does not match a query for (b, a).
bool find_pair(View first, View second) {
    for (uint32_t i = 0; i + 1 < position; i++)
        if (guard[i].opens_pair && guard[i].view == first && guard[i + 1].view == second) return true;
    return false;
}

uint32_t depth() { return position; }

bool detect(const Cell* value, text::Sink& out, bool mold) {
    if (!find(node_looked_up(value))) return false;
    out.append(mold ? mold_marker(cell_type(value)) : "...");
    return true;
}

// min keeps a reset made inside the scope from being undone by restoring a larger depth.
Scope::~Scope() { position = std::min(position, entry_depth_); }

}  // namespace vek::cycles
