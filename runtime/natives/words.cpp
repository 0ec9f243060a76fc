/*
 * Implements the natives for type?, bind, in, value?, unset and construct. Each reads its
 * arguments from stack::arguments and leaves its result in that first slot, either written
 * directly or boxed by the logic and none helpers. When check is set, the argument types are
 * checked here. context_of turns a word, an object or a callable into the context node that bind
 * and in work against.
 */
#include "runtime/natives/words.h"

#include "runtime/core/raise.h"
#include "runtime/core/registry.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/block/array.h"
#include "runtime/datatypes/callable/function.h"
#include "runtime/datatypes/callable/native.h"
#include "runtime/datatypes/callable/op.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/object/object.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/natives/helpers.h"
#include "runtime/natives/natives.h"

namespace vek::natives {

namespace {

// ---------------------------------------------------------------- contexts

// The context that a word, an object or a callable value names.
Node context_of(const Cell* value) {
    // A scratch copy that op::unwrap may fill, so the argument itself is left untouched.
    Cell callable = *value;
    switch (cell_type(value)) {
    case TYPE_OBJECT:
    case TYPE_ERROR:
    case TYPE_PORT: return object::context_node(value);
    case TYPE_FUNCTION:
    case TYPE_ROUTINE: return function::context_node(value);
    case TYPE_NATIVE:
    case TYPE_ACTION: return native::context_node(value);
    // An op names the context of the callable it wraps, reached by recursing on the unwrapped
    // value.
    case TYPE_OP: return context_of(op::unwrap(value, &callable));
    default:
        // Any other value is read as a word; a word with no context fires not_in_context.
        if (word::context(value) == Node::none) fire(err::script::not_in_context, value);
        return word::context(value);
    }
}

// Rebinds the word to the context when the context holds its exact symbol.
void bind_exact(Cell* word, Node context) {
    const Cell* cell = context::cell_of(context);
    int32_t position = context::find_word(cell, word::symbol(word), false);
    // A symbol the context lacks leaves the word bound as it was.
    if (position < 0) return;
    word::set_context(word, context);
    // The new index is taken from the context's own word at the found position.
    word::set_index(word, word::index(read_node_buffer(context::words_node(cell))->cells() + position));
}

}  // namespace

// ---------------------------------------------------------------- types

Pending type_q(bool, const int32_t* refinements) {
    Cell* args = stack::arguments;
    uint32_t type = cell_type(args);
    // A name word of 0 means the type has no name to return.
    uint32_t name = registry::name_table[type].word;
    // With refinement 0 and a named type the result is the type's word; otherwise it is the
    // datatype value.
    if (present(refinements, 0) && name != 0) {
        *args = blank_cell(TYPE_UNSET);
        word::make_at(name, args);
    } else {
        *args = datatype::cell(type);
    }
    return Pending::none;
}

// ---------------------------------------------------------------- words and contexts

Pending bind(bool check, const int32_t* refinements) {
    Cell* args = stack::arguments;
    if (check) {
        check_arg(0, type_bit(TYPE_BLOCK) | ALL_WORD_TYPES);
        check_arg(1, ALL_WORD_TYPES | ANY_OBJECT_TYPES | type_bit(TYPE_FUNCTION));
    }
    // Only the second argument's context is used: the target of the binding.
    Node context = context_of(args + 1);
    // A lone word is rebound only on an exact symbol match, and nothing is copied.
    if (cell_type(args) != TYPE_BLOCK) {
        bind_exact(args, context);
        return Pending::none;
    }
    // Refinement 0 binds a deep copy, nested blocks included, leaving the given block as it was.
    if (present(refinements, 0)) copy_cell(block::clone(args, {.deep = true, .any_block = true}), args);
    // The self flag is set only when the target is an object.
    bool self = cell_type(args + 1) == TYPE_OBJECT;
    context::bind(args, context::cell_of(context), self);
    return Pending::none;
}

Pending in(bool check, const int32_t*) {
    Cell* args = stack::arguments;
    if (check) {
        check_arg(0, ANY_OBJECT_TYPES | ANY_FUNCTION_TYPES);
        check_arg(1, ALL_WORD_TYPES);
    }
    Node context = context_of(args);
    // The word is bound on a copy, so the argument stays intact when the lookup fails.
    Cell word = args[1];
    // A negative result means the context lacks the word, and the answer is none.
    if (context::bind_word(context::cell_of(context), &word) < 0) {
        none::box();
        return Pending::none;
    }
    // A refinement comes back as a plain word bound to the context.
    if (cell_type(&word) == TYPE_REFINEMENT) set_type(&word, TYPE_WORD);
    copy_cell(&word, args);
    return Pending::none;
}

Pending value_q(bool, const int32_t*) {
    const Cell* value = stack::arguments;
    uint32_t type = cell_type(value);
    if (is_any_word(type)) {
        // An unbound word has no value anywhere.
        value = word::context(value) == Node::none ? nullptr : context::get(value);
    }
    // Both an unbound word and a value of unset answer false.
    logic::box(value != nullptr && cell_type(value) != TYPE_UNSET);
    return Pending::none;
}

Pending unset(bool check, const int32_t*) {
    Cell* args = stack::arguments;
    if (check) check_arg(0, type_bit(TYPE_WORD) | type_bit(TYPE_BLOCK));
    Cell nothing = blank_cell(TYPE_UNSET);
    if (cell_type(args) == TYPE_WORD) {
        context::set(args, &nothing);
    } else {
        Cell words = *args;
        // Only the items from the block's index to its tail are unset.
        for (uint32_t i = series_index(&words); i < series_buffer(&words)->length(); i++) {
            Cell item = read_buffer(&words)->cells()[i];
            // Items that are not words are skipped without error.
            if (cell_type(&item) != TYPE_WORD) continue;
            context::set(&item, &nothing);
        }
    }
    // The native's own result is unset.
    make_unset(args);
    return Pending::none;
}

// ---------------------------------------------------------------- objects

// block /with object /only: the object made from the unevaluated block.
Pending construct(bool, const int32_t* refinements) {
    Cell* args = stack::arguments;
    // A negative refinement slot means the refinement is absent; otherwise it is the offset of its
    // argument from args.
    bool with = refinements[0] >= 0;
    // Its arguments name no types: the evaluator has checked nothing either.
    check_arg(0, type_bit(TYPE_BLOCK));
    if (with) check_arg(refinements[0], type_bit(TYPE_OBJECT));
    // The block's slot is both the source and the destination, so the new object replaces the
    // block argument.
    object::construct(args, args, with ? args + refinements[0] : nullptr, refinements[1] >= 0);
    return Pending::none;
}

}  // namespace vek::natives
