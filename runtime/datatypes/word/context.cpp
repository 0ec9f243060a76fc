// Contexts: word tables, value storage and binding.
#include "runtime/datatypes/word/context.h"

#include <algorithm>

#include "runtime/core/raise.h"
#include "runtime/core/registry.h"
#include "runtime/core/root.h"
#include "runtime/core/sockets.h"
#include "runtime/core/stack.h"
#include "runtime/core/system.h"
#include "runtime/datatypes/callable/callable.h"
#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/object/object.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/gc/collector.h"
#include "runtime/memory/image_state.h"
#include "runtime/memory/manager.h"
#include "runtime/tables/descent.h"
#include "runtime/tables/hash_table.h"
#include "runtime/tables/ownership.h"

namespace vek::context {

Node global = Node::none;
Node global_values = Node::none;

namespace {

// The context series holds two cells: the context cell itself, reached by cell_of, and the owner
// cell just after it, which get_in and set_in read as context + 1. Both start unset!.
constexpr uint32_t CONTEXT_CELLS = 2;

// Interned on first use; a symbol id never changes.
uint32_t self_id = 0;

// A self_id of 0 means "self" is not interned yet. init hands self_id to image_state, so a kept
// image restores it with the rest.
uint32_t self_symbol() {
    if (self_id == 0) self_id = symbol::make("self");
    return self_id;
}

// Compares the two symbols after symbol::resolve, not their raw ids.
bool is_self(const Cell* word) { return symbol::resolve(word::symbol(word)) == symbol::resolve(self_symbol()); }

void append_value(const Cell* context) {
    // Adds one unset! cell at the values' tail. Callers use it each time a word is added to a
    // context that is not on the stack, so the values stay as long as the words.
    make_unset(series::alloc_tail_cell(node_buffer(values_node(context))));
}

// Where the value of the entry at a position lives: its own index, except a
// global case variant, which shares the first spelling's.
uint32_t value_index(const Cell* context, int32_t position) {
    return word::index(read_word_at(context, uint32_t(position)));
}

Node context_of_word(const Cell* word, err::Id<Category::script> error_id) {
    // Callers choose the error: no-value for reads, not-defined for writes.
    if (word::context(word) == Node::none) fire(error_id, word);
    return word::context(word);
}

// The word's index in its context's values; -1 stands for self, which reads
// as the owner cell. Any other unbound word raises no-value.
int32_t bound_index(const Cell* word) {
    // The index is stored unsigned. The self binding writes uint32_t(-1), which reads here as -1.
    auto index = int32_t(word::index(word));
    if (index < 0 && !is_self(word)) fire(err::script::no_value, word);
    return index;
}

// What a walk binds to, and the views it has bound.
struct Binding {
    const Cell* context;
    bool self;
    cycles::Finished bound;
};

// Binding never allocates, so the buffer stays where it is during the walk.
// A view bound already, met again inside itself or through another block, is
// passed over: binding it again would change nothing. A view inside itself
// is noticed by the descent, a few levels past where it entered it first.
// Any nesting that the stack takes is bound.
void bind_series(const Cell* series, Binding& binding, const cycles::Descent* outer) {
    // Raises when the native stack is too deep, which bounds the recursion into nested blocks.
    check_stack();
    cycles::View view = cycles::view_of(series);
    if (binding.bound.has(view)) return;
    cycles::Descent here(view, outer);
    if (here.loops()) return;
    SeriesBuffer* buffer = series_buffer(series);
    // The length is read again on each pass. The buffer pointer is taken once, which holds only
    // because binding does not allocate.
    for (uint32_t i = view.index; i < buffer->length(); i++) {
        Cell* item = buffer->cells() + i;
        uint32_t type = cell_type(item);
        // A self word is treated this way only when the walk asks for self. It gets index -1,
        // which bound_index accepts and get_in maps to the owner cell.
        if (binding.self && type == TYPE_WORD && is_self(item)) {
            word::set_context(item, node_of(binding.context));
            word::set_index(item, uint32_t(-1));
        } else if (is_any_word(type) || type == TYPE_REFINEMENT) {
            // bind_word leaves a word the context lacks as it was.
            bind_word(binding.context, item);
        } else if (is_any_block(type)) {
            bind_series(item, binding, &here);
        }
    }
    // A view is recorded only once its contents are done. A view met again during its own walk is
    // therefore caught by the descent, not by this set.
    binding.bound.add(view);
}

Node new_context_series() {
    Node node = memory::alloc_cells(CONTEXT_CELLS);
    SeriesBuffer* b = node_buffer(node);
    make_unset(b->cells());
    make_unset(b->cells() + 1);
    // Sets the tail past both cells, so the new series has length 2.
    b->set_tail(b->offset + CONTEXT_CELLS * sizeof(Cell));
    return node;
}

void repoint_entries(Node context) {
    SeriesBuffer* words = words_buffer(cell_of(context));
    // Points every entry that hash_table::make put in the table at this node, whatever context the
    // entry named before.
    for (uint32_t i = 0; i < words->length(); i++) word::set_context(words->cells() + i, context);
}

// Callers copy the value before calling root::append, then write the copy into the new slot
// through this.
Cell* stored(Cell* slot, const Cell& value) {
    *slot = value;
    return slot;
}

}  // namespace

void init_global() {
    // Default shape, so the global context is not on the stack and gets a values series. This must
    // run before anything reads global or global_values.
    global = create(GLOBAL_SIZE, {}, nullptr, KIND_GLOBAL);
    global_values = values_node(read_cell_of(global));
    hot_series = {global_values, node_buffer(global_values)->cells()};
}

void init() {
    // The context type is registered with an empty action row.
    registry::register_type(TYPE_CONTEXT, registry::Row());
    // The global context is kept alive as a collector root. The image_state entries save these
    // nodes, the hot-series pointer and self_id, so a kept image restores them.
    gc::add_root("global context", [] { gc::mark_node(global); });
    image_state::keep("global context", global);
    image_state::keep("global values", global_values);
    image_state::keep("hot series", hot_series.node);
    image_state::keep_pointer("hot series cells", hot_series.cells);
    image_state::keep("self symbol of contexts", self_id);
}

// ---------------------------------------------------------------- access

Node words_node(const Cell* context) { return hash_table::record(table_of(context))->block; }
SeriesBuffer* words_buffer(const Cell* context) { return node_buffer(words_node(context)); }
Cell* word_at(const Cell* context, uint32_t index) { return words_buffer(context)->cells() + index; }

void mark_assigned(const Cell* context, uint32_t index) {
    // Checks the flag through the read-only path and writes the entry only when the flag is not
    // yet set.
    if (!(read_word_at(context, index)->header & WORD_ASSIGNED)) word_at(context, index)->header |= WORD_ASSIGNED;
}
const Cell* read_word_at(const Cell* context, uint32_t index) {
    return read_node_buffer(words_node(context))->cells() + index;
}
uint32_t word_count(const Cell* context) { return words_buffer(context)->length(); }

// ---------------------------------------------------------------- lookup and insertion

int32_t find_word(const Cell* context, uint32_t symbol, bool case_insensitive) {
    // Lookup only: with no node and no index out, nothing is added. A negative result means the
    // symbol is absent.
    return hash_table::find_or_add_word(table_of(context), symbol, case_insensitive, Node::none, nullptr);
}

// A negative result means the word was just added. *index gets its position in both cases.
int32_t find_or_add_word(Cell* context, uint32_t symbol, bool case_insensitive, int32_t* index) {
    return hash_table::find_or_add_word(table_of(context), symbol, case_insensitive, node_of(context), index);
}

int32_t add_word(Cell* context, const Cell* word) {
    int32_t position;
    bool added = find_or_add_word(context, word::symbol(word), true, &position) < 0;
    // A stack context has no values series of its own, so it gets no value cell.
    if (added && !on_stack(context)) append_value(context);
    return position;
}

void add_word_with_value(Cell* context, const Cell* word, const Cell* value) {
    Cell copy = *value;
    int32_t position;
    // A word that already exists keeps its value. On a stack context nothing is stored.
    if (find_or_add_word(context, word::symbol(word), true, &position) >= 0 || on_stack(context)) return;
    append_value(context);
    store_value(values_base(context) + position, copy);
}

void set_word_value(Cell* context, const Cell* word, const Cell* value) {
    Cell copy = *value;
    Cell name = *word;
    int32_t position;
    bool added = find_or_add_word(context, word::symbol(&name), true, &position) < 0;
    // A stack context cannot grow, so a new word raises not-defined. The word has already gone
    // into the table at this point.
    if (on_stack(context) && added) fire(err::script::not_defined, &name);
    if (added) append_value(context);
    Cell* values = values_base(context);
    if (!values) fire(err::script::not_defined, &name);
    // Writes through value_index, so a global alias spelling reaches the value its first spelling
    // owns.
    store_value(values + value_index(context, position), copy);
}

Cell* add_global(uint32_t symbol, GlobalLookup lookup) {
    Cell* g = global_cell();
    int32_t position;
    // A new symbol gets its value cell first. An alias then takes over the shared index, and the
    // cell just appended goes unused.
    if (find_or_add_word(g, symbol, lookup.case_insensitive, &position) < 0) {
        append_value(g);
        if (symbol::alias_of(symbol) > 0) {
            // The first spelling in probe order, this one at worst, already
            // holds the value index that every spelling shares.
            int32_t first = find_word(g, symbol, true);
            word::set_index(word_at(g, uint32_t(position)), value_index(g, first));
        }
        return word_at(g, uint32_t(position));
    }
    Cell* entry = word_at(g, uint32_t(position));
    // With keep_spelling and a different stored spelling, the entry is not changed. For example,
    // if the entry reads Foo and the request is foo, the result is a root copy spelled foo. It
    // keeps the entry's other fields.
    if (!lookup.keep_spelling || word::symbol(entry) == symbol) return entry;
    Cell copy = *entry;
    word::set_symbol(&copy, symbol);
    return stored(root::append(), copy);
}

Cell* add_global_word(uint32_t symbol) {
    Cell* entry = add_global(symbol, {.keep_spelling = true});
    // While booting, even a matching entry is returned as a root copy.
    if (!booting) return entry;
    Cell copy = *entry;
    return stored(root::append(), copy);
}

void set_global(uint32_t symbol, const Cell* value) {
    Cell copy = *value;
    // Stores at the entry's index, which every alias spelling shares.
    uint32_t index = word::index(add_global(symbol, {}));
    store_value(values_base(global_cell()) + index, copy);
}

Cell* get_global_cell(uint32_t symbol) {
    const Cell* g = read_cell_of(global);
    // Looks the symbol up case-insensitively, then follows value_index to the cell.
    return values_base(g) + value_index(g, find_word(g, symbol, true));
}

Cell* get_value_cell(uint32_t symbol, Node context) {
    const Cell* c = read_cell_of(context);
    // A stack context is looked up in the global context instead.
    if (on_stack(c)) return get_global_cell(symbol);
    return values_base(c) + value_index(c, find_word(c, symbol, true));
}

void set_integer(Cell* word, int32_t value) {
    const Cell* context = read_cell_of(context_of_word(word, err::script::not_defined));
    // Unbound: the word is found case-sensitively, must already exist, and gets its value index
    // cached in it.
    if (int32_t(word::index(word)) < 0) {
        int32_t position = find_word(context, word::symbol(word), false);
        if (position < 0) fire(err::script::not_defined, word);
        word::set_index(word, value_index(context, position));
    }
    Cell* values = values_base(context);
    if (!values) fire(err::script::not_defined, word);
    store_value(values + word::index(word), integer::cell(value));
}

// ---------------------------------------------------------------- bound words

Cell* get(const Cell* word) { return get_in(word, cell_of(context_of_word(word, err::script::no_value))); }

Cell* get_in(const Cell* word, const Cell* context) {
    int32_t index = bound_index(word);
    // Self reads as the owner cell, next to the context cell.
    if (index < 0) return const_cast<Cell*>(context) + 1;
    Cell* values = values_base(context);
    if (!values) fire(err::script::not_in_context, word);
    return values + index;
}

const Cell* read_get(const Cell* word) {
    return read_get_in(word, read_cell_of(context_of_word(word, err::script::no_value)));
}

const Cell* read_get_in(const Cell* word, const Cell* context) {
    int32_t index = bound_index(word);
    // Same as get_in, through the read-only values pointer.
    if (index < 0) return context + 1;
    const Cell* values = read_values_base(context);
    if (!values) fire(err::script::not_in_context, word);
    return values + index;
}

Cell* set_in(Cell* word, const Cell* value, Cell* context, bool notify) {
    Cell copy = *value;
    // Unbound: found case-sensitively, or added if the context is not on the stack. The index is
    // then cached in the word.
    if (int32_t(word::index(word)) < 0) {
        int32_t position = find_word(context, word::symbol(word), false);
        // A stack context's values are its call's argument slots: a word it
        // lacks has no slot to write.
        if (position < 0 && on_stack(context)) fire(err::script::not_defined, word);
        if (position < 0) position = add_word(context, word);
        word::set_index(word, value_index(context, position));
    }
    uint32_t index = word::index(word);
    Cell* values = values_base(context);
    if (!values) fire(err::script::not_defined, word);
    // Stack contexts and every kind other than KIND_OBJECT just take the store, with no assigned
    // mark, ownership update or change event.
    if (on_stack(context) || kind_of(context) != KIND_OBJECT) return store_value(values + index, copy);

    mark_assigned(context, index);
    const Cell* owner = context + 1;
    // An owner still unset! has no handlers.
    bool handled = is_any_object(cell_type(owner)) && object::event_record(owner) != Node::none;
    Cell* saved_top = stack::top;
    // The old value is pushed as a copy on the stack so it outlives the store below. saved_top
    // removes it again after the handlers run.
    Cell* old_value = stack::push(values + index);
    store_value(values + index, copy);
    // Ownership is told the owner, the field's word entry, the old value and the new value's cell.
    ownership::field_set(owner, read_word_at(context, index), old_value, values + index);
    // The event needs both the caller's notify and an owner with an event record.
    if (notify && handled) sockets::on_change(owner, word, old_value, &copy);
    stack::top = saved_top;
    // The handler may have grown the values block.
    return values_base(context) + index;
}

Cell* set(Cell* word, const Cell* value) {
    // Always notifies. An unbound word raises not-defined.
    return set_in(word, value, cell_of(context_of_word(word, err::script::not_defined)), true);
}

Off stack_values_pointer(Node context) { return stack_values(read_cell_of(context)); }
void set_stack_values_pointer(Node context, Off values) { point_stack_values(context, values); }

// ---------------------------------------------------------------- making and binding

Node create(uint32_t size, Shape shape, const Cell* prototype, uint32_t kind) {
    // A size of 0 still gets one slot.
    size = std::max<uint32_t>(size, 1);
    Node node = new_context_series();
    Node words = hash_table::make(size, prototype, hash_table::KIND_WORDS, 2);
    uint32_t header =
        TYPE_CONTEXT | (kind << KIND_SHIFT) | (shape.on_stack ? ON_STACK : 0) | (shape.flag24 ? FLAG24 : 0);
    *cell_of(node) = Cell{header, uint32_t(words), 0, 0};
    // Only contexts not on the stack get values. The series holds max(size, words) cells but has
    // length equal to the word count: size 8 with 3 prototype words gives 8 cells, length 3.
    if (!shape.on_stack) {
        uint32_t count = word_count(read_cell_of(node));
        Node values = memory::alloc_unset_cells(std::max(size, count));
        SeriesBuffer* b = node_buffer(values);
        b->set_tail(b->offset + count * uint32_t(sizeof(Cell)));
        set_values_node(cell_of(node), values);
    }
    repoint_entries(node);
    return node;
}

Node make_from_spec(const Cell* words, Shape shape, uint32_t kind) {
    Node words_node = series_node(words);
    uint32_t head = series_index(words);
    uint32_t length = node_buffer(words_node)->length();
    // Sized to the cells from the block's index to its tail: length 5 at index 2 gives 3. An index
    // past the tail gives 0, which create raises to 1.
    Node node = create(length > head ? length - head : 0, shape, nullptr, kind);
    for (uint32_t i = head; i < node_buffer(words_node)->length(); i++) {
        Cell item = read_node_buffer(words_node)->cells()[i];
        // Only cells whose type callable::is_spec_word accepts become words. add_word ignores
        // repeats case-insensitively.
        if (callable::is_spec_word(cell_type(&item))) add_word(cell_of(node), &item);
    }
    return node;
}

Node clone(Cell* value, uint32_t kind) {
    const Cell* source = read_cell_of(object::context_node(value));
    // The copy keeps the source's on-stack and flag24 bits, is sized to its word count, and takes
    // the source as prototype.
    Node node = create(word_count(source), {.on_stack = on_stack(source), .flag24 = (source->header & FLAG24) != 0},
                       source, kind);
    // The object value passed in now points at the new context.
    object::set_context_node(value, node);
    return node;
}

int32_t bind_word(const Cell* context, Cell* word) {
    // The lookup is case-insensitive. A missing word returns -1 and the cell is left unchanged.
    int32_t position = find_word(context, word::symbol(word), true);
    if (position < 0) return -1;
    word::set_context(word, node_of(context));
    word::set_index(word, value_index(context, position));
    return int32_t(word::index(word));
}

void bind(const Cell* block, const Cell* context, bool self) {
    // Interning may allocate, so it happens here, before the walk.
    if (self) self_symbol();  // interning allocates: never during the walk
    Binding binding{context, self, {}};
    bind_series(block, binding, nullptr);
}

bool collect_set_words(Cell* context, Cell* block) {
    Node node = series_node(block);
    // Clamps the block's own index to its length, so an index past the tail collects nothing.
    set_series_index(block, std::min(series_index(block), node_buffer(node)->length()));
    uint32_t before = word_count(context);
    for (uint32_t i = series_index(block); i < node_buffer(node)->length(); i++) {
        Cell item = read_node_buffer(node)->cells()[i];
        if (cell_type(&item) == TYPE_SET_WORD) add_word(context, &item);
    }
    // True only if at least one new word went in. Repeated set-words and ones already present do
    // not count.
    return word_count(context) > before;
}

}  // namespace vek::context
