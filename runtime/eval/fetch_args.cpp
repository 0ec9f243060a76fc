#include "runtime/eval/fetch_args.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "runtime/core/raise.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/callable/action.h"
#include "runtime/datatypes/callable/frames.h"
#include "runtime/datatypes/callable/function.h"
#include "runtime/datatypes/callable/native.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/typeset.h"
#include "runtime/datatypes/unset.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/eval/args_cache.h"
#include "runtime/eval/trace.h"

namespace vek::eval {

namespace {

using trace::event;

// A call's record lives in the C++ frame, so a call allocates nothing. The
// collector's stack scan reads every word of it while the arguments are
// evaluated, so it is filled in whole when the call starts: a word that an
// earlier call left in an unused entry would look like a node and keep that
// node's series alive. Its arrays are therefore kept small.
//
// A refinement named by a path or by apply is checked for being named twice
// when its cache entry is one of the first NAMED_ENTRIES: the general call
// keeps a bit for each of them.
constexpr uint32_t NAMED_ENTRIES = 256;

struct Call {
    const Cell* called;
    const Cell* name;
    ApplyMode apply;
    bool infix;
    bool native_like;  // native! or action!: refinements travel as slots, not cells
    Node cache;
    int32_t slots[MAX_REFINEMENTS];  // by refinement ordinal: where its arguments start, or -1
    uint64_t named[NAMED_ENTRIES / 64];  // by cache index: the refinements named so far
};

const Cell* cache_at(const Call& call, uint32_t index) { return read_node_buffer(call.cache)->cells() + index; }
uint32_t cache_length(const Call& call) { return node_buffer(call.cache)->length(); }

}  // namespace

// ---------------------------------------------------------------- rules of both fetches
// The general fetch walks the callee's argument cache, the plain one reads
// its call plan; the rules they share are written here once.

void raise_expect_arg(const Cell* called, const Cell* name, uint32_t index, uint32_t type) {
    Cell datatype = datatype::cell(type);
    Cell* word = push_spec_word(called, index);
    fire(err::script::expect_arg, name, &datatype, word);
}

namespace {

// Raises expect-arg when the typeset! at that cache index does not take the
// value's type.
void check_type(const Cell* called, const Cell* name, const Cell* entry, uint32_t index, const Cell* value) {
    if (!typeset::contains(entry, cell_type(value))) raise_expect_arg(called, name, index, cell_type(value));
}

// Raises no-arg, naming the argument at that cache index: the code ended
// before it.
[[noreturn]] void raise_no_arg(const Cell* called, const Cell* name, uint32_t index) {
    fire(err::script::no_arg, name, push_spec_word(called, index));
}

// An argument before the first refinement, past the code's end: an optional
// literal argument (one that takes unset!) is passed as unset!, any other is
// missing.
void missing_argument(const Cell* called, const Cell* name, uint32_t index, uint32_t mode, bool takes_unset) {
    if (mode != ARG_LITERAL || !takes_unset) raise_no_arg(called, name, index);
    unset::push();
}

// The rules on a refinement that a path's element or apply's block names,
// in this order: the callee has one by that name (index, its cache index, is
// -1 when it has none: no-refine, naming the callee and the element), and it
// is named only once (else dup-refine, naming the path or block where it
// stands). named holds a bit per refinement named so far, this one's at bit;
// a set of one word holds fewer than 64, and its word needs no choosing.
template <size_t WORDS>
void name_refinement(const Cell* name, const Cell* element, const Cell* where, int32_t index,
                     uint64_t (&named)[WORDS], uint32_t bit) {
    if (index < 0) fire(err::script::no_refine, name, element);
    if (uint32_t(index) >= NAMED_ENTRIES) return;
    uint64_t& word = named[WORDS == 1 ? 0 : bit / 64];
    uint64_t mask = uint64_t(1) << (bit % 64);
    if (word & mask) fire(err::script::dup_refine, where);
    word |= mask;
}

// Whether a get-word! turns its refinement on: by its value's truth.
bool word_true(const Cell* word) { return logic::value_true(context::read_get(word), false, nullptr); }

// The refinements that the path's elements from first on name, in path
// order: each element a word! or a get-word! (else bad-refine), found by
// find(element, path), active unless a get-word!'s value is false;
// take(found, active) then takes the refinement's arguments from the code.
template <typename Find, typename Take>
Pending path_refinements(const Cell* path, uint32_t first, Find find, Take take) {
    Cell whole = *path;
    for (uint32_t k = series_index(&whole) + first; k < series_buffer(&whole)->length(); k++) {
        Cell element = read_buffer(&whole)->cells()[k];
        if (cell_type(&element) != TYPE_WORD && cell_type(&element) != TYPE_GET_WORD)
            fire(err::script::bad_refine, &element);
        decltype(auto) found = find(&element, &whole);
        bool active = cell_type(&element) == TYPE_WORD || word_true(&element);
        VEK_PASS(take(found, active));
    }
    return Pending::none;
}

// Turns on a refinement that a path or apply names. A native! or action!
// (slots given) reads its arguments from the stack's top on; a function! or
// routine! keeps true in the refinement's cell.
void turn_on(int32_t* slots, uint32_t slot) {
    if (slots)
        slots[slot] = int32_t(stack::top - stack::arguments);
    else
        stack::arguments[slot] = *logic::constant(true);
}

// ---------------------------------------------------------------- general calls
// Any call, by a walk of the callee's argument cache: apply's modes, and a
// path when the callee has no plan that a path call may use. fetch_quoted and
// run_native serve planned calls too.

// apply/safer, whichever way the block gives refinements.
bool safer(const Call& call) { return call.apply == APPLY_SAFER || call.apply == APPLY_WORDS_SAFER; }
// apply without /all: refinements are named by words after the arguments.
bool by_words(ApplyMode apply) { return apply == APPLY_WORDS || apply == APPLY_WORDS_SAFER; }

// The safer apply modes take each argument from exactly one value.
Pending fetch_normal(const Call& call, Cursor& at) {
    if (!safer(call)) return eval_expression(at, {.prefix = call.infix, .sub = true});
    Cursor one = at.narrowed(1);
    VEK_PASS(eval_expression(one, {.prefix = call.infix, .sub = true}));
    at.follow(one);
    return Pending::none;
}

// A get or literal argument, pushed: the value itself, but a literal
// argument takes a paren's value, a get-word's value or a get-path's.
Pending fetch_quoted(Cursor& at, uint32_t mode) {
    event(trace::EV_FETCH, at.code, at.pos, at.pos);
    uint32_t position = at.index();
    const Cell* value = at.pos++;
    if (mode == ARG_LITERAL && cell_type(value) == TYPE_PAREN) {
        VEK_PASS(eval_block(value));
        at.sync();
    } else if (mode == ARG_LITERAL && cell_type(value) == TYPE_GET_WORD) {
        stack::push(context::read_get(value));
    } else if (mode == ARG_LITERAL && cell_type(value) == TYPE_GET_PATH) {
        Cursor after = at.narrowed(0);  // a get-path calls nothing
        VEK_PASS(eval_path(value, after, {.get = true, .sub = true}));
        at.sync();
    } else {
        stack::push(value);
    }
    event(trace::EV_PUSH, at.code, at.base + position, stack::top - 1);
    return Pending::none;
}

// One argument by its passing mode, pushed.
Pending fetch_one(const Call& call, Cursor& at, uint32_t index, uint32_t mode) {
    if (!at.more()) raise_no_arg(call.called, call.name, index);
    if (mode == ARG_NORMAL) return fetch_normal(call, at);
    return fetch_quoted(at, mode);
}

// An argument of an absent refinement, consumed without being passed on:
// evaluated and dropped, or in the safer apply modes skipped unevaluated.
Pending consume_one(const Call& call, Cursor& at, uint32_t index, uint32_t mode) {
    if (safer(call)) {
        if (at.more()) at.pos++;
        return Pending::none;
    }
    VEK_PASS(fetch_one(call, at, index, mode));
    stack::pop(1);
    return Pending::none;
}

// The cell index, from the frame's base, where a function call keeps the
// cache entry's value: every argument and refinement has one, in order.
uint32_t slot_of(const Call& call, uint32_t index) {
    uint32_t slot = 0;
    for (uint32_t i = 0; i < index; i++) {
        const Cell* entry = cache_at(call, i);
        if (cell_type(entry) == TYPE_REFINEMENT || arg_mode(entry) != ARG_RETURN) slot++;
    }
    return slot;
}

// Where the refinement at that cache index is turned on: a native's slot by
// its ordinal, a function's cell.
uint32_t refinement_slot(const Call& call, uint32_t index) {
    return call.native_like ? refinement_ordinal(cache_at(call, index)) - 1 : slot_of(call, index);
}

int32_t find_refinement(const Call& call, uint32_t symbol) {
    uint32_t wanted = symbol::resolve(symbol);
    uint32_t length = cache_length(call);
    for (uint32_t i = 0; i < length; i++) {
        const Cell* entry = cache_at(call, i);
        if (cell_type(entry) == TYPE_REFINEMENT && symbol::resolve(word::symbol(entry)) == wanted) return int32_t(i);
    }
    return -1;
}

// The refinement at that cache index, named once: active or not, its
// arguments follow in the code.
Pending use_refinement(Call& call, Cursor& at, uint32_t index, bool active) {
    if (active) turn_on(call.native_like ? call.slots : nullptr, refinement_slot(call, index));
    uint32_t length = cache_length(call);
    for (uint32_t i = index + 1; i < length && cell_type(cache_at(call, i)) == TYPE_TYPESET; i++) {
        uint32_t mode = arg_mode(cache_at(call, i));
        if (mode == ARG_RETURN) break;
        VEK_PASS(active ? fetch_one(call, at, i, mode) : consume_one(call, at, i, mode));
        if (!active) continue;
        check_type(call.called, call.name, cache_at(call, i), i, stack::top - 1);
        if (!call.native_like) {
            stack::arguments[slot_of(call, i)] = stack::top[-1];
            stack::pop(1);
        }
    }
    return Pending::none;
}

// The cache index of the refinement that the element names where it stands.
uint32_t refinement_index(Call& call, const Cell* element, const Cell* where) {
    int32_t index = find_refinement(call, word::symbol(element));
    name_refinement(call.name, element, where, index, call.named, uint32_t(index));
    return uint32_t(index);
}

bool has_refinements(const Call& call) {
    uint32_t length = cache_length(call);
    for (uint32_t i = 0; i < length; i++)
        if (cell_type(cache_at(call, i)) == TYPE_REFINEMENT) return true;
    return false;
}

// apply with refinement words: each refinement! is followed by an expression
// whose truth decides; a get-word! decides by its value. A value of another
// kind where a refinement may stand is refused when the callee has
// refinements, and ends the list when it has none.
Pending word_refinements(Call& call, Cursor& at) {
    while (at.more()) {
        const Cell* element = at.pos;
        uint32_t type = cell_type(element);
        if (type != TYPE_REFINEMENT && type != TYPE_GET_WORD) {
            if (!has_refinements(call)) break;
            fire(err::script::bad_refine, element);
        }
        uint32_t index = refinement_index(call, element, at.code);
        bool active = type == TYPE_GET_WORD && word_true(element);
        at.pos++;
        if (type != TYPE_GET_WORD) {
            VEK_PASS(fetch_one(call, at, index, ARG_NORMAL));
            active = logic::value_true(stack::top - 1, false, nullptr);
            stack::pop(1);
        }
        VEK_PASS(use_refinement(call, at, index, active));
    }
    return Pending::none;
}

// In apply mode a refinement takes the next value, which must be a logic!.
Pending apply_refinement(Call& call, Cursor& at, uint32_t index, bool* active) {
    VEK_PASS(fetch_one(call, at, index, ARG_NORMAL));
    const Cell* flag = stack::top - 1;
    if (cell_type(flag) != TYPE_LOGIC) raise_expect_arg(call.called, call.name, index, cell_type(flag));
    *active = logic::get(flag);
    if (call.native_like) {
        stack::pop(1);
        if (*active) turn_on(call.slots, refinement_slot(call, index));
    }
    return Pending::none;
}

// The arguments in spec order, then the locals' count.
Pending spec_arguments(Call& call, Cursor& at, bool by_path, int32_t* locals) {
    bool active = true;
    bool left_in_place = call.infix;
    bool consume_absent = (call.apply == APPLY_ALL || call.apply == APPLY_SAFER) && !by_path;
    uint32_t length = cache_length(call);
    for (uint32_t i = 0; i < length; i++) {
        const Cell* entry = cache_at(call, i);
        switch (cell_type(entry)) {
            case TYPE_TYPESET: {
                uint32_t mode = arg_mode(entry);
                if (mode == ARG_RETURN) break;
                if (!active) {
                    if (!call.native_like) none::push();
                    if (consume_absent && at.more()) {
                        VEK_PASS(consume_one(call, at, i, mode));
                    }
                    break;
                }
                if (left_in_place) {
                    left_in_place = false;
                } else if (call.apply != APPLY_NONE && !at.more()) {
                    none::push();
                    break;
                } else if (!at.more()) {
                    missing_argument(call.called, call.name, i, mode, typeset::contains(entry, TYPE_UNSET));
                    break;
                } else {
                    VEK_PASS(fetch_one(call, at, i, mode));
                }
                check_type(call.called, call.name, cache_at(call, i), i, stack::top - 1);
                break;
            }
            case TYPE_REFINEMENT:
                active = false;
                if (call.apply != APPLY_NONE && !by_words(call.apply) && !by_path && at.more()) {
                    VEK_PASS(apply_refinement(call, at, i, &active));
                } else if (!call.native_like) {
                    logic::push(false);
                }
                break;
            case TYPE_INTEGER:
                if (!call.native_like) *locals = integer::get(entry);
                break;
            default:
                break;
        }
    }
    return Pending::none;
}

// ---------------------------------------------------------------- planned calls

// One argument present in the code, pushed by its passing mode; a normal
// one written as a plain value is pushed without the expression step, unless
// a tracer listens (an argument before may have switched it on). Inline, as
// every argument of a planned call comes here; a refinement's takes the plain
// push of its own.
struct ArgumentSite {
    bool infix = false;       // the right argument of an operator
    bool refinement = false;  // an argument of a refinement named in a path
};
[[gnu::always_inline]] inline Pending push_argument(const PlanArgument& argument, Cursor& at, ArgumentSite site) {
    if (argument.mode != ARG_NORMAL) return fetch_quoted(at, argument.mode);
    bool pushed = !trace::tracing &&
                  (site.refinement ? push_plain_refinement_argument(at) : push_plain_argument(at, site.infix));
    return pushed ? Pending::none : eval_expression(at, {.prefix = site.infix, .sub = true});
}

// ---------------------------------------------------------------- path calls
// A call through a path by the plan's refinement table: the general call's
// steps in its order, with its events and errors, each refinement found in
// the table and its arguments fetched by their plan.

// The plan's refinement that the element names where it stands. A plan has
// at most 64 refinements, so one word of named holds them, by their order.
const PlanRefinement& named_refinement(const CallPlan* plan, const Cell* element, const Cell* where, const Cell* name,
                                       uint64_t (&named)[1]) {
    uint32_t wanted = symbol::resolve(word::symbol(element));
    const PlanRefinement* first = plan_refinements(plan);
    uint32_t order = 0;
    while (order < plan->refinements && first[order].symbol != wanted) order++;
    int32_t index = order < plan->refinements ? int32_t(first[order].cache_index) : -1;
    name_refinement(name, element, where, index, named, order);
    return first[order];
}

// The refinement's arguments. Named, each is checked, and a function!'s
// goes to its cell after the refinement's; left out, each is evaluated and
// dropped. slots is null for a function! or routine!.
Pending refinement_arguments_by_plan(const Cell* called, const CallPlan* plan, const PlanRefinement& refinement,
                                     Cursor& at, const Cell* name, bool active, int32_t* slots) {
    if (active) turn_on(slots, refinement.slot);
    const PlanArgument* argument = refinement_arguments(plan) + refinement.first;
    for (uint32_t k = 0; k < refinement.arity; k++, argument++) {
        if (!at.more()) raise_no_arg(called, name, argument->cache_index);
        VEK_PASS(push_argument(*argument, at, {.refinement = true}));
        if (!active) {
            stack::pop(1);
            continue;
        }
        check_planned_type(called, name, *argument, stack::top - 1);
        if (!slots) {
            stack::arguments[refinement.slot + 1 + k] = stack::top[-1];
            stack::pop(1);
        }
    }
    return Pending::none;
}

// The arguments of a call through a path, by the plan: a native! or action!
// is then run; a function! or routine! gets its cells for the refinements
// and its local slots pushed.
Pending fetch_path_args(const Cell* called, const CallPlan* plan, Cursor& at, const Cell* path, uint32_t path_rest,
                        const Cell* name, const Cell* ref) {
    bool native_like = cell_type(called) == TYPE_NATIVE || cell_type(called) == TYPE_ACTION;
    std::array<int32_t, MAX_REFINEMENTS> slots = NO_REFINEMENTS;
    int32_t* native_slots = native_like ? slots.data() : nullptr;
    uint64_t named[1] = {};
    VEK_PASS(fetch_planned_args(called, plan, at, false, name));
    if (!native_like) push_absent(plan);
    VEK_PASS(path_refinements(
        path, path_rest,
        [&](const Cell* element, const Cell* where) -> const PlanRefinement& {
            return named_refinement(plan, element, where, name, named);
        },
        [&](const PlanRefinement& refinement, bool active) {
            return refinement_arguments_by_plan(called, plan, refinement, at, name, active, native_slots);
        }));
    event(trace::EV_CALL, at.code, at.pos, called, ref);
    if (native_like) return run_native(called, slots.data());
    if (plan->locals > 0) function::init_locals(plan->locals);
    return Pending::none;
}

}  // namespace

Pending fetch_args(const Cell* called, Cursor& at, const Cell* path, uint32_t path_rest, ApplyMode apply,
                   bool infix, const Cell* name, const Cell* ref) {
    const CallPlan* plan = path && apply == APPLY_NONE && !infix ? path_plan(called) : nullptr;
    if (plan) return fetch_path_args(called, plan, at, path, path_rest, name, ref);
    Call call;
    call.called = called;
    call.name = name;
    call.apply = apply;
    call.infix = infix;
    call.native_like = cell_type(called) == TYPE_NATIVE || cell_type(called) == TYPE_ACTION;
    call.cache = args_cache(called);
    std::fill(std::begin(call.slots), std::end(call.slots), -1);
    std::fill(std::begin(call.named), std::end(call.named), 0);
    if (call.native_like && call_plan(called)->refinements > MAX_REFINEMENTS) fire(err::internal::not_done);

    int32_t locals = 0;
    VEK_PASS(spec_arguments(call, at, path != nullptr, &locals));
    if (path)
        VEK_PASS(path_refinements(
            path, path_rest,
            [&](const Cell* element, const Cell* where) { return refinement_index(call, element, where); },
            [&](uint32_t index, bool active) { return use_refinement(call, at, index, active); }));
    else if (by_words(apply))
        VEK_PASS(word_refinements(call, at));

    event(trace::EV_CALL, at.code, apply == APPLY_NONE ? at.pos : nullptr, called, ref);
    if (call.native_like) return run_native(call.called, call.slots);
    if (locals > 0) function::init_locals(locals);
    return Pending::none;
}

Pending fetch_planned_args(const Cell* called, const CallPlan* plan, Cursor& at, bool infix, const Cell* name) {
    const PlanArgument* argument = plan_arguments(plan);
    if (infix && plan->arity != 0) check_planned_type(called, name, *argument++, stack::top - 1);
    return fetch_planned_args_from(called, plan, argument, at, infix, name);
}

Pending fetch_planned_args_from(const Cell* called, const CallPlan* plan, const PlanArgument* argument, Cursor& at,
                              bool infix, const Cell* name) {
    for (const PlanArgument* end = plan_arguments(plan) + plan->arity; argument != end; argument++) {
        if (!at.more()) {
            missing_argument(called, name, argument->cache_index, argument->mode, takes_type(*argument, TYPE_UNSET));
            continue;
        }
        VEK_PASS(push_argument(*argument, at, {.infix = infix}));
        check_planned_type(called, name, *argument, stack::top - 1);
    }
    return Pending::none;
}

void push_absent(const CallPlan* plan) {
    for (uint32_t i = 0; i < plan->absent; i++) {
        if ((plan->absent_refinements >> i) & 1)
            logic::push(false);
        else
            none::push();
    }
}

// A break, continue, return or exit raised as an exception inside the entry
// (by a callback) becomes a pending code again here.
Pending run_native(const Cell* called, const int32_t* slots) {
    return codes_pending([&]() __attribute__((always_inline)) {
        if (cell_type(called) == TYPE_NATIVE) {
            natives::NativeFn entry = native::entry(called);
            if (!entry) fire(err::internal::not_done);
            return entry(false, slots);
        }
        actions::EntryFn entry = action::entry(called);
        if (!entry) fire(err::internal::not_done);
        entry(slots);
        return Pending::none;
    });
}

void push_callback_call(const Cell* function, const Cell* name, const Cell* values, uint32_t count,
                        CallbackLayout layout) {
    bool by_arguments = layout == CallbackLayout::arguments;
    Node cache = args_cache(function);
    stack::push_call_frame(name, function::context_node(function));
    uint32_t given = 0;
    for (uint32_t i = 0; i < node_buffer(cache)->length(); i++) {
        const Cell entry = read_node_buffer(cache)->cells()[i];
        switch (cell_type(&entry)) {
        case TYPE_TYPESET: {
            if (arg_mode(&entry) == ARG_RETURN) break;
            if (by_arguments && given == count) {
                none::push();
                break;
            }
            const Cell* value = given < count ? &values[given++] : &none::constant;
            check_type(function, name, &entry, i, value);
            stack::push(value);
            break;
        }
        case TYPE_REFINEMENT:
            if (by_arguments) {
                logic::push(false);
                count = given;  // the values past the arguments are left out
            } else {
                logic::push(given < count && !logic::is_false(&values[given++]));
            }
            break;
        case TYPE_INTEGER: function::init_locals(integer::get(&entry)); break;
        default: break;
        }
    }
}

}  // namespace vek::eval
