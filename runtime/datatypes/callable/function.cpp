// function! values: spec checking, the locals of the function native,
// construction, and the actions.
#include "runtime/datatypes/callable/function.h"

#include "runtime/actions/dispatch.h"
#include "runtime/core/fixed_words.h"
#include "runtime/core/raise.h"
#include "runtime/core/registry.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/block/block.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/tables/cycles.h"

namespace vek::function {

namespace {

// Words are compared by their resolved symbol, so any two words that resolve to the same symbol
// count as one name everywhere below.
uint32_t canonical(const Cell* word) { return symbol::resolve(word::symbol(word)); }

bool is_symbol(const Cell* word, fixed_words::Sym name) {
    return canonical(word) == symbol::resolve(fixed_words::symbol(name));
}

// field is a raw symbol id, as reflect receives it, not a word cell, so it is resolved directly.
bool is_field(uint32_t field, fixed_words::Sym name) {
    return symbol::resolve(field) == symbol::resolve(fixed_words::symbol(name));
}

// The type test comes first, so a word! or set-word! spelled like the refinement never matches.
bool is_refinement(const Cell* value, fixed_words::Ref name) {
    return cell_type(value) == TYPE_REFINEMENT &&
           canonical(value) == symbol::resolve(word::symbol(fixed_words::refinement(name)));
}

// A copy of the block value whose head lies at or before its tail.
Cell clamped(const Cell* block) {
    Cell copy = *block;
    // rs_length is negative when the head lies past the tail; adding it pulls the head back to the
    // tail, e.g. head 7 with a length of -2 becomes head 5. A head within the block is left as it
    // is.
    int32_t length = block::rs_length(&copy);
    if (length < 0) set_series_index(&copy, uint32_t(int32_t(series_index(&copy)) + length));
    return copy;
}

// The spec's cells from the head. Validation allocates nothing, so the
// pointers stay good while it runs (raising ends it).
struct Range {
    const Cell* first;
    const Cell* last;
    uint32_t size() const { return uint32_t(last - first); }
};

Range range_of(const Cell* block) {
    // Clamping first keeps first no later than last, so size() never wraps below zero.
    Cell spec_value = clamped(block);
    return {block::read_head(&spec_value), block::read_tail(&spec_value)};
}

[[noreturn]] void bad_spec(const Cell* spec_value) { fire(err::script::bad_func_def, spec_value); }

// Every entry of an argument's type block must be a datatype!, a typeset! or a word!. A word!
// entry is judged by its value rather than by itself: it must be set, and it passes when that
// value is a datatype!, a typeset! or another word!.
void validate_type_block(const Cell* types) {
    Range r = range_of(types);
    for (const Cell* value = r.first; value < r.last; value++) {
        const Cell* meaning = value;
        if (cell_type(value) == TYPE_WORD) {
            meaning = context::read_get(value);
            if (cell_type(meaning) == TYPE_UNSET) fire(err::script::no_value, value);
        }
        uint32_t type = cell_type(meaning);
        if (type != TYPE_DATATYPE && type != TYPE_TYPESET && type != TYPE_WORD)
            fire(err::script::invalid_type_spec, value);
    }
}

// Each attribute must be a word!. trace and no-trace set their flags and may both be given; any
// other word is accepted and ignored.
uint32_t attribute_flags(const Cell* spec_value, const Cell* attributes) {
    uint32_t flags = 0;
    Range r = range_of(attributes);
    for (const Cell* value = r.first; value < r.last; value++) {
        if (cell_type(value) != TYPE_WORD) bad_spec(spec_value);
        if (is_symbol(value, fixed_words::Sym::trace)) flags |= FLAG_TRACE;
        else if (is_symbol(value, fixed_words::Sym::no_trace)) flags |= FLAG_NO_TRACE;
    }
    return flags;
}

// A quadratic scan over arguments, refinements and locals, skipping strings, type blocks and
// return:. The later of the two names is reported, e.g. [a /b a] raises dup-vars on the second a.
// The /local refinement takes part, so an argument named local clashes with it.
void check_duplicates(Range r) {
    for (const Cell* a = r.first; a < r.last; a++) {
        if (!callable::is_spec_word(cell_type(a))) continue;
        for (const Cell* b = a + 1; b < r.last; b++) {
            if (callable::is_spec_word(cell_type(b)) && canonical(a) == canonical(b))
                fire(err::script::dup_vars, b);
        }
    }
}

// ---------------------------------------------------------------- collecting locals

// The words met so far (as word! values) and the new locals. Both blocks are
// held by cells in this C++ frame, where the collector's stack scan sees them.
struct Collector {
    Cell ignore{};
    Cell found{};

    // Matches only word! entries, which is why plain_ignore_list first turns every other word kind
    // and refinement in the list into word!.
    bool ignored(const Cell* word) {
        Range r = range_of(&ignore);
        for (const Cell* value = r.first; value < r.last; value++)
            if (cell_type(value) == TYPE_WORD && canonical(value) == canonical(word)) return true;
        return false;
    }

    void collect(const Cell* word) {
        // Locals are stored as plain word! values without their new-line flag, so the spec built
        // from them molds on one line. Adding each word to ignore as well keeps found free of
        // repeats.
        Cell plain = *word;
        set_type(&plain, TYPE_WORD);
        clear_new_line(&plain.header);
        if (ignored(&plain)) return;
        block::rs_append(&found, &plain);
        block::rs_append(&ignore, &plain);
    }

    void collect_words_of(const Cell* block) {
        uint32_t length = block::length_from_head(block);
        for (uint32_t i = 0; i < length; i++) {
            // Only argument words are taken from a loop block: word!, get-word! and lit-word!.
            Cell value = *(block::read_head(block) + i);
            if (callable::is_argument_word(cell_type(&value))) collect(&value);
        }
    }

    // Indexes, not pointers: collecting appends, which may move any buffer.
    void walk(const Cell* body) {
        // A body that contains itself, directly or through nested blocks, is walked once; the
        // scope marks this block until the walk returns.
        if (cycles::find(series_node(body))) return;
        cycles::Scope scope(series_node(body));
        Cell block = clamped(body);
        // The length is read again on each pass, and the head again for each value, since the walk
        // appends to other blocks while it runs.
        for (uint32_t i = 0; i < block::length_from_head(&block); i++) {
            Cell value = *(block::read_head(&block) + i);
            switch (cell_type(&value)) {
            case TYPE_SET_WORD:
                collect(&value);
                break;
            case TYPE_WORD:
                // A word counts only when another value follows it, because follow needs the loop
                // word that comes after it.
                if (i + 1 < block::length_from_head(&block)) follow(&value, *(block::read_head(&block) + i + 1));
                break;
            case TYPE_BLOCK:
            case TYPE_PAREN:
                // Nested blocks and parens are searched; paths, set-path! and other values are
                // not.
                walk(&value);
                break;
            default:
                break;
            }
        }
    }

    // The loop words of foreach, remove-each and repeat.
    void follow(const Cell* word, Cell next) {
        // After repeat only a single word! or set-word! is taken; after foreach and remove-each a
        // block of words is taken as well.
        bool each = is_symbol(word, fixed_words::Sym::foreach) || is_symbol(word, fixed_words::Sym::remove_each);
        bool repeat = is_symbol(word, fixed_words::Sym::repeat);
        if (!each && !repeat) return;
        uint32_t type = cell_type(&next);
        if (type == TYPE_WORD || type == TYPE_SET_WORD) collect(&next);
        else if (each && type == TYPE_BLOCK) collect_words_of(&next);
    }
};

// Cuts the spec at /extern; the words after a /local that follows the
// /extern words become locals again.
bool cut_extern(Cell* spec_value, Collector* c) {
    // The scan looks for /extern. The run of word! values that follows it is the extern list, and
    // a /local directly after that run brings its words back as locals. Those words go straight
    // into found, without the ignore check.
    Cell head = clamped(spec_value);
    uint32_t length = block::length_from_head(&head);
    const Cell* cells = block::read_head(&head);
    uint32_t at = 0;
    while (at < length && !is_refinement(cells + at, fixed_words::Ref::extern_)) at++;
    if (at == length) return false;
    uint32_t next = at + 1;
    while (next < length && cell_type(cells + next) == TYPE_WORD) next++;
    if (next < length && is_refinement(cells + next, fixed_words::Ref::local)) {
        for (uint32_t i = next + 1; i < length; i++) {
            Cell value = *(block::read_head(&head) + i);
            if (cell_type(&value) != TYPE_WORD) break;
            block::rs_append(&c->found, &value);
        }
    }
    // Everything from /extern on is cut. For [a /extern x y /local z] the spec becomes [a], z goes
    // into found, and x and y stay only in ignore, so they are never collected.
    block::truncate_at(spec_value, series_index(&head) + at);
    return true;
}

// The list is changed in place through its head pointer. With checked set, because an /extern was
// cut, any entry other than a word kind, a refinement, a block! or a string! raises
// bad-func-extern.
void plain_ignore_list(Collector* c, bool checked) {
    Cell ignore = clamped(&c->ignore);
    Cell* last = block::rs_tail(&ignore);
    for (Cell* value = block::rs_head(&ignore); value < last; value++) {
        uint32_t type = cell_type(value);
        if (is_any_word(type) || type == TYPE_REFINEMENT) set_type(value, TYPE_WORD);
        else if (checked && type != TYPE_BLOCK && type != TYPE_STRING)
            fire(err::script::bad_func_extern, value);
    }
}

bool has_local(const Cell* spec_value) {
    Range r = range_of(spec_value);
    for (const Cell* value = r.first; value < r.last; value++)
        if (is_refinement(value, fixed_words::Ref::local)) return true;
    return false;
}

// A collected word spelled like the /local refinement is removed, so the locals appended after
// /local never include such a word. Only the first match is removed.
void drop_word_local(Cell* found) {
    Range r = range_of(found);
    uint32_t local = symbol::resolve(word::symbol(fixed_words::refinement(fixed_words::Ref::local)));
    for (const Cell* value = r.first; value < r.last; value++) {
        if (canonical(value) == local) {
            Cell word = *value;
            block::remove_value(found, &word, false);
            return;
        }
    }
}

bool comparing_op(int32_t op) {
    // This range test depends on the order of the comparison codes: the two spans are tested by
    // their bounds, and COMP_FIND is added on its own.
    return (op >= actions::COMP_EQUAL && op <= actions::COMP_STRICT_EQUAL) ||
           (op >= actions::COMP_SORT && op <= actions::COMP_SAME) || op == actions::COMP_FIND;
}

Cell* append_integer_or_unset(Cell* internal, int32_t value) {
    Cell cell{};
    // Zero is stored as unset!, so a zero code or extra cannot be told apart from one that was
    // never given.
    if (value != 0) integer::make_at(&cell, value);
    else make_unset(&cell);
    return block::rs_append(internal, &cell);
}

}  // namespace

// ---------------------------------------------------------------- spec checking

uint32_t validate_spec(const Cell* spec_value) {
    Range r = range_of(spec_value);
    const Cell* value = r.first;
    uint32_t flags = 0;
    // An optional leading block holds the attributes. It is left out of the arguments range, so it
    // is never checked for duplicate names.
    if (value < r.last && cell_type(value) == TYPE_BLOCK) flags = attribute_flags(spec_value, value++);
    Range arguments{value, r.last};
    bool local_seen = false, return_seen = false;
    while (value < r.last) {
        uint32_t type = cell_type(value);
        const Cell* next = value + 1 < r.last ? value + 1 : nullptr;
        switch (type) {
        case TYPE_WORD:
        case TYPE_LIT_WORD:
        case TYPE_GET_WORD:
            // After /local only plain word! entries may follow; get-word! and lit-word! are
            // rejected there.
            if (type != TYPE_WORD && local_seen) bad_spec(spec_value);
            if (return_seen && !local_seen) bad_spec(spec_value);
            // A doc string cannot come before a type block: word "doc" [type] is rejected, while
            // word [type] "doc" is accepted.
            if (next && cell_type(next) == TYPE_STRING && next + 1 < r.last && cell_type(next + 1) == TYPE_BLOCK)
                bad_spec(spec_value);
            value++;
            // The type block, when present, is validated and skipped here; a string that follows
            // is handled as its own entry on the next pass.
            if (next && cell_type(next) == TYPE_BLOCK) validate_type_block(value++);
            break;
        case TYPE_SET_WORD: {
            // The only set-word! allowed is return:, at most once and before /local. It must be
            // followed by a block!, and after that only a refinement, a string or the end.
            if (!is_symbol(value, fixed_words::Sym::return_) || return_seen || local_seen) bad_spec(spec_value);
            if (!next || cell_type(next) != TYPE_BLOCK) bad_spec(spec_value);
            const Cell* after = next + 1 < r.last ? next + 1 : nullptr;
            if (after && cell_type(after) != TYPE_REFINEMENT && cell_type(after) != TYPE_STRING) bad_spec(spec_value);
            return_seen = true;
            value += 2;
            break;
        }
        case TYPE_REFINEMENT:
            // /local may appear after return:, but other refinements may not appear after /local
            // or return:.
            if (is_refinement(value, fixed_words::Ref::local)) local_seen = true;
            else if (local_seen || return_seen) bad_spec(spec_value);
            if (next && !is_any_word(cell_type(next)) && cell_type(next) != TYPE_REFINEMENT &&
                cell_type(next) != TYPE_STRING)
                bad_spec(spec_value);
            value++;
            break;
        case TYPE_STRING:
            value++;
            break;
        default:
            // Any other value, such as an integer!, makes the spec invalid.
            bad_spec(spec_value);
        }
    }
    // Duplicate names are checked only after the whole shape has passed.
    check_duplicates(arguments);
    return flags;
}

void collect_locals(Cell* spec_value, const Cell* body) {
    Collector c;
    block::make_at(&c.found, 8);
    Cell whole = clamped(spec_value);
    // The clone of the whole spec, extern part included, becomes the ignore list, so no argument,
    // refinement, existing local or extern word is ever collected. The pop drops the clone from
    // the stack, since c.ignore now holds it.
    c.ignore = *block::clone(&whole, {});
    stack::pop(1);
    bool had_extern = cut_extern(spec_value, &c);
    plain_ignore_list(&c, had_extern);
    c.walk(body);
    drop_word_local(&c.found);
    if (block::length_from_head(&c.found) == 0) return;
    // For spec [a] and body [b: 1 foreach c x []], the spec becomes [a /local b c]. An existing
    // /local is reused, and the new words go after its locals.
    if (!has_local(spec_value)) block::rs_append(spec_value, fixed_words::refinement(fixed_words::Ref::local));
    block::append_cells_of(spec_value, &c.found);
}

int32_t count_locals(const Cell* spec_value, uint32_t start, bool require) {
    Range r = range_of(spec_value);
    const Cell* value = r.first + start;
    while (value < r.last && !is_refinement(value, fixed_words::Ref::local)) value++;
    // With no /local, require gives -1 and otherwise 0. Both make init_locals push nothing.
    if (value >= r.last) return require ? -1 : 0;
    // The count starts at 1 for the /local refinement's own slot. Each word! then adds one until a
    // set-word! or the end, so [a /local b c] gives 3.
    int32_t count = 1;
    for (value++; value < r.last && cell_type(value) != TYPE_SET_WORD; value++)
        if (cell_type(value) == TYPE_WORD) count++;
    return count;
}

void init_locals(int32_t n) {
    if (n <= 0) return;
    // The /local slot gets false, as an unused refinement would; each local word after it gets
    // none.
    stack::push(&logic::false_constant);
    for (int32_t i = 1; i < n; i++) stack::push(&none::constant);
}

// ---------------------------------------------------------------- construction

Node make_value(const Cell* spec_in, const Cell* body_in, Node context, uint32_t code, int32_t extra,
                uint32_t flags) {
    Cell spec_value = clamped(spec_in);
    // A spec whose head is past 0 is cloned, because callable::spec_block always rebuilds the spec
    // as a block at head 0 of its node.
    if (series_index(&spec_value) > 0) {
        spec_value = *block::clone(&spec_value, {});
        stack::pop(1);
    }
    bool has_body = body_in != nullptr && cell_type(body_in) != TYPE_NONE;
    Cell body = has_body ? clamped(body_in) : none::constant;
    Cell internal{};
    block::make_at(&internal, INTERNAL_SIZE);
    // A context passed in is used as given: it is neither built from the spec nor bound to the
    // body below.
    bool made_here = context == Node::none;
    if (made_here) context = context::make_from_spec(&spec_value, {.on_stack = true}, context::KIND_FUNCTION);
    Cell function = cell(TYPE_FUNCTION | flags, context, series_node(&spec_value), series_node(&internal));
    // The function cell stays on the stack when make_value returns; callers such as make read it
    // from stack::top[-1] and pop it.
    stack::push(&function);
    *context::owner_of(context) = function;
    if (has_body) {
        // The body is deep-copied, any-block values included, so the function never shares a block
        // with the value it was made from.
        body = *block::clone(&body, {.deep = true, .any_block = true});
        stack::pop(1);
    }
    // The internal block is laid out as body, argument cache (unset!, at INTERNAL_ARGS_CACHE),
    // code, unset!, extra. Appending in this order places each cell at its index.
    block::rs_append(&internal, &body);
    Cell unset{};
    block::rs_append(&internal, make_unset(&unset));
    append_integer_or_unset(&internal, int32_t(code));
    block::rs_append(&internal, &unset);
    append_integer_or_unset(&internal, extra);
    // Only a context made here is bound to the body, and only when there is a body.
    if (made_here && has_body) context::bind(&body, context::read_cell_of(context), false);
    return context;
}

// ---------------------------------------------------------------- actions

namespace {

// make function! [spec body]: a block of at least two values, both blocks,
// the spec valid; else script bad-func-def with the spec.
Cell* make(Cell* result, const Cell* spec_value, uint32_t) {
    Cell given = *spec_value;
    // A block needs at least two values to be read; values after the second are ignored.
    bool well_formed = cell_type(&given) == TYPE_BLOCK && block::rs_length(&given) >= 2;
    Cell parts[2]{};
    if (well_formed) {
        parts[0] = block::read_head(&given)[0];
        parts[1] = block::read_head(&given)[1];
    }
    if (!well_formed || cell_type(&parts[0]) != TYPE_BLOCK || cell_type(&parts[1]) != TYPE_BLOCK)
        fire(err::script::bad_func_def, spec_value);
    uint32_t flags = validate_spec(&parts[0]);
    make_value(&parts[0], &parts[1], Node::none, 0, 0, flags);
    *result = stack::top[-1];
    stack::pop(1);
    return result;
}

// Slot 3 of function! and routine!: spec, body, words (a new block of the
// context's words, bound to it); any other field internal not-done.
void reflect(Cell* value, uint32_t field) {
    if (is_field(field, fixed_words::Sym::spec)) {
        // The value cell is overwritten with the result, so the function itself is no longer held
        // in it after reflect.
        callable::spec_block(value, value);
    } else if (is_field(field, fixed_words::Sym::body)) {
        *value = *read_body(value);
    } else if (is_field(field, fixed_words::Sym::words)) {
        Node context = context_node(value);
        uint32_t count = context::word_count(context::read_cell_of(context));
        Cell words{};
        // The words block is sized to the context's word count, and each copied word is bound to
        // that context before it is appended.
        block::make_at(&words, int32_t(count));
        for (uint32_t i = 0; i < count; i++) {
            Cell word = *context::read_word_at(context::read_cell_of(context), i);
            word::set_context(&word, context);
            block::rs_append(&words, &word);
        }
        *value = words;
    } else {
        fire(err::internal::not_done);
    }
}

// form: "?function?". mold: "func ", the spec molded, then the body molded
// or " none".
void form(const Cell*, text::Sink& out) { out.append("?function?"); }

void mold(const Cell* value, text::Sink& out, bool) {
    out.append("func ");
    Cell spec_value{};
    callable::spec_block(value, &spec_value);
    actions::mold(&spec_value, out, false);
    Cell code = *body(value);
    if (cell_type(&code) == TYPE_NONE)
        out.append(" none");
    else
        actions::mold(&code, out, false);
}

// -2 unless the other value has the same type; equality and sorting codes
// (0-2, 7-9, 12) order by the identity of the internal block; others -2.
// routine! inherits it.
int32_t compare(const Cell* value1, const Cell* value2, int32_t op) {
    if (cell_type(value1) != cell_type(value2) || !comparing_op(op)) return -2;
    Node internal1 = callable::internal_node(value1), internal2 = callable::internal_node(value2);
    // Identity is taken from the internal block's node, so two copies of one function! cell
    // compare as 0. An op! shares its source's internal block, but its type differs, so that
    // comparison gives -2.
    return (internal1 > internal2) - (internal1 < internal2);
}

}  // namespace

void init() {
    using namespace registry;
    // function! is registered with a plain Row rather than Row::inheriting(), unlike the path
    // types; the five slots set here are given explicitly.
    register_type(TYPE_FUNCTION, Row()
        .set<SLOT_MAKE>(make)
        .set<SLOT_REFLECT>(reflect)
        .set<SLOT_FORM>(form)
        .set<SLOT_MOLD>(mold)
        .set<SLOT_COMPARE>(compare));
}

}  // namespace vek::function
