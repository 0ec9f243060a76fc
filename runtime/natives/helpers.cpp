/*
 * Helpers shared by the natives: argument type checks, max and min across numbers, pairs, points
 * and tuples, setting a list of words from a source, and the steps of foreach, forall and
 * remove-each. max_min works in place on the two argument cells and leaves its result in the
 * first; compound operands go to the pair, tuple or point helpers, and everything else goes
 * through compare. The loop helpers find the series at stack::arguments - 2 and the words at
 * stack::arguments - 1, so the calling native's frame must keep that layout.
 */
#include "runtime/natives/helpers.h"

#include <algorithm>
#include <cmath>

#include "runtime/actions/dispatch.h"
#include "runtime/core/raise.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/block/array.h"
#include "runtime/datatypes/compound/pair.h"
#include "runtime/datatypes/compound/point.h"
#include "runtime/datatypes/compound/tuple.h"
#include "runtime/datatypes/container/map.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/image/image.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/number/float.h"
#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/object/error.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/word.h"

namespace vek::natives {

namespace {

bool nan_number(const Cell* cell) {
    uint32_t type = cell_type(cell);
    return (type == TYPE_FLOAT || type == TYPE_PERCENT) && std::isnan(cell_get_f64(cell));
}

bool scalar(uint32_t type) { return type == TYPE_INTEGER || type == TYPE_FLOAT; }

bool compound(uint32_t type) {
    return type == TYPE_PAIR || type == TYPE_POINT2D || type == TYPE_POINT3D || type == TYPE_TUPLE;
}

int32_t pick_int(bool max, int32_t a, int32_t b) { return max ? std::max(a, b) : std::min(a, b); }

// A NaN on the right wins over the left coordinate.
float pick_float(bool max, float a, float b) {
    // b != b holds only for NaN. A NaN in a needs no test, because std::max and std::min return
    // their first argument when the comparison is false, so a NaN on either side comes out.
    if (b != b) return b;
    return max ? std::max(a, b) : std::min(a, b);
}

// The integer coordinates become float, so very large ones can round, e.g. 16777217 becomes
// 16777216.
void pair_to_point(Cell* cell) {
    point2d::make_at(cell, float(pair::x(cell)), float(pair::y(cell)));
}

// The point coordinates of a number, pair or point operand: a scalar gives
// the same value for every coordinate.
void coordinates(const Cell* cell, float out[3]) {
    switch (cell_type(cell)) {
    case TYPE_INTEGER: out[0] = out[1] = out[2] = float(integer::get(cell)); break;
    case TYPE_FLOAT: out[0] = out[1] = out[2] = float(float_::get(cell)); break;
    case TYPE_PAIR: out[0] = float(pair::x(cell)); out[1] = float(pair::y(cell)); out[2] = 0; break;
    case TYPE_POINT2D: out[0] = point2d::x(cell); out[1] = point2d::y(cell); out[2] = 0; break;
    // Only a point3d! reaches this default, because compound_operands lets no tuple into
    // points_max_min.
    default: out[0] = point3d::x(cell); out[1] = point3d::y(cell); out[2] = point3d::z(cell); break;
    }
}

void points_max_min(bool max, Cell* v1, const Cell* v2) {
    float a[3], b[3];
    coordinates(v1, a);
    coordinates(v2, b);
    // The result's dimension follows v1, e.g. max of the point (1, 2) with 3 gives (3, 3); a 2D
    // result drops the z that a scalar gave.
    if (cell_type(v1) == TYPE_POINT3D)
        point3d::make_at(v1, pick_float(max, a[0], b[0]), pick_float(max, a[1], b[1]),
                         pick_float(max, a[2], b[2]));
    else
        point2d::make_at(v1, pick_float(max, a[0], b[0]), pick_float(max, a[1], b[1]));
}

void pair_max_min(bool max, Cell* v1, const Cell* v2) {
    switch (cell_type(v2)) {
    case TYPE_INTEGER:
        // The integer is compared with each coordinate, e.g. max 3x7 5 gives 5x7.
        pair::make_at(v1, pick_int(max, pair::x(v1), integer::get(v2)), pick_int(max, pair::y(v1), integer::get(v2)));
        return;
    case TYPE_FLOAT: {
        double f = float_::get(v2);
        // A float past integer range cannot fit a pair, so the pair becomes a point2d! and the
        // float's coordinates are compared as floats.
        if (integer::float_out_of_range(f)) {
            pair_to_point(v1);
            points_max_min(max, v1, v2);
            return;
        }
        // Otherwise the float is truncated, e.g. max 1x2 2.7 uses 2 and gives 2x2.
        int32_t n = float_to_integer_arg(v2);
        pair::make_at(v1, pick_int(max, pair::x(v1), n), pick_int(max, pair::y(v1), n));
        return;
    }
    case TYPE_PAIR:
        pair::make_at(v1, pick_int(max, pair::x(v1), pair::x(v2)), pick_int(max, pair::y(v1), pair::y(v2)));
        return;
    case TYPE_POINT2D:
        pair_to_point(v1);
        points_max_min(max, v1, v2);
        return;
    default:
        fire(err::script::invalid_compare, v1, v2);
    }
}

// Out-of-range results are pinned to a byte, e.g. max 1.2.3 300 gives 255.255.255.
uint8_t clamp_byte(int32_t n) { return uint8_t(std::clamp(n, 0, 255)); }

// A tuple's size field has room for sizes past MAX_SIZE, which no tuple
// has: bounded here, no size can write past the bytes.
void tuple_max_min(bool max, Cell* v1, const Cell* v2) {
    uint32_t size = std::min(tuple::size(v1), tuple::MAX_SIZE);
    uint8_t bytes[tuple::MAX_SIZE] = {};
    if (cell_type(v2) == TYPE_TUPLE) {
        // The longer tuple sets the size and the shorter one is padded with zeros, e.g. max 1.2.3
        // 4.5 gives 4.5.3 and min 1.2.3 4.5 gives 1.2.0.
        size = std::min(std::max(size, tuple::size(v2)), tuple::MAX_SIZE);
        for (uint32_t i = 0; i < size; ++i) {
            int32_t a = i < tuple::size(v1) ? tuple::get_byte(v1, i) : 0;
            int32_t b = i < tuple::size(v2) ? tuple::get_byte(v2, i) : 0;
            bytes[i] = clamp_byte(pick_int(max, a, b));
        }
    } else {
        // A number is compared with every byte, e.g. min 1.2.3 -1 gives 0.0.0 after clamping.
        int32_t n = float_to_integer_arg(v2);
        for (uint32_t i = 0; i < size; ++i) bytes[i] = clamp_byte(pick_int(max, tuple::get_byte(v1, i), n));
    }
    tuple::make_at(v1, bytes, size);
}

// These are the operand pairs the compound helpers take; any other mix falls through to compare in
// max_min.
bool compound_operands(uint32_t t1, uint32_t t2) {
    switch (t1) {
    case TYPE_PAIR: return scalar(t2) || t2 == TYPE_PAIR || t2 == TYPE_POINT2D;
    case TYPE_POINT2D: return scalar(t2) || t2 == TYPE_PAIR || t2 == TYPE_POINT2D;
    case TYPE_POINT3D: return scalar(t2) || t2 == TYPE_POINT3D;
    case TYPE_TUPLE: return scalar(t2) || t2 == TYPE_TUPLE;
    default: return false;
    }
}

// The value at the series' index as pick at 1 gives it.
Cell pick_at(const Cell* series, uint32_t offset) {
    // The index is shifted on a pushed copy, so the caller's series keeps its index; the picked
    // value is copied out before the pop.
    Cell* operand = stack::push(series);
    set_series_index(operand, series_index(operand) + offset);
    Cell one = integer::cell(1);
    Cell picked = *actions::pick(operand, &one);
    stack::pop(1);
    return picked;
}

// The words block may have been shortened by code run since the count of
// its words was taken (a loop's body, a change handler).
const Cell* read_word_at(const Cell* words, uint32_t i) {
    const SeriesBuffer* buffer = read_buffer(words);
    // The index is checked against the buffer's current length each time, not against the count
    // taken earlier.
    if (series_index(words) + i >= buffer->length()) fire(err::script::invalid_arg, words);
    const Cell* word = buffer->cells() + series_index(words) + i;
    if (!is_any_word(cell_type(word))) fire(err::script::invalid_arg, word);
    return word;
}

// The same word, to be set: setting an unbound word writes the index it
// finds into it.
Cell* word_at(const Cell* words, uint32_t i) {
    read_word_at(words, i);
    // The checks run through read_word_at first, and the same cell is then returned writable from
    // series_buffer.
    return series_buffer(words)->cells() + series_index(words) + i;
}

// Value i of a sequence source: none past its end.
Cell value_of(const Cell* source, uint32_t i) {
    const SeriesBuffer* b = read_buffer(source);
    uint32_t index = series_index(source) + i;
    // For example, setting [a b c] from [1 2] gives c none.
    return index < b->length() ? b->cells()[index] : none::constant;
}

}  // namespace

// types is a set of type_bit flags. On a mismatch it raises expect_arg, naming the current
// function, the argument's actual datatype and the argument's word.
void check_arg(int32_t position, uint64_t types) {
    uint32_t type = cell_type(stack::arguments + position);
    if (types & type_bit(type)) return;
    Cell datatype = datatype::cell(type);
    fire(err::script::expect_arg, stack::current_function_word(), &datatype,
         error::get_arg_word(uint32_t(position)));
}

// ---------------------------------------------------------------- numbers

void max_min(bool max) {
    Cell* v1 = stack::arguments;
    Cell* v2 = stack::arguments + 1;
    uint32_t t1 = cell_type(v1), t2 = cell_type(v2);
    // A NaN wins whichever side it is on when the other operand is a number: as v1 it stays, and
    // as v2 it is copied over v1.
    if (nan_number(v1) && is_number(t2)) return;
    if (nan_number(v2) && is_number(t1)) {
        *v1 = *v2;
        return;
    }
    // max and min do not depend on operand order, so a scalar first is swapped behind the
    // compound, e.g. max 3 1x5 becomes max 1x5 3 and gives 3x5.
    if (scalar(t1) && compound(t2)) {
        std::swap(*v1, *v2);
        std::swap(t1, t2);
    }
    if (compound_operands(t1, t2)) {
        if (t1 == TYPE_PAIR) pair_max_min(max, v1, v2);
        else if (t1 == TYPE_TUPLE) tuple_max_min(max, v1, v2);
        else points_max_min(max, v1, v2);
        return;
    }
    // v2 replaces v1 when max and v1 < v2, or when min and v1 is not lesser; so for equal operands
    // max keeps v1 and min takes v2.
    bool lesser = actions::compare(v1, v2, actions::COMP_LESSER);
    if (max == lesser) *v1 = *v2;
}

int32_t float_to_integer_arg(const Cell* cell) {
    if (cell_type(cell) != TYPE_FLOAT) return integer::get(cell);
    double f = float_::get(cell);
    // A float outside integer range raises type_limit for integer!.
    if (integer::float_out_of_range(f)) {
        Cell datatype = datatype::cell(TYPE_INTEGER);
        fire(err::script::type_limit, &datatype);
    }
    // The conversion truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    return int32_t(f);
}

double number_as_float(const Cell* cell) {
    return cell_type(cell) == TYPE_INTEGER ? double(integer::get(cell)) : float_::get(cell);
}

void float_to_integer_in_place(Cell* cell) {
    if (cell_type(cell) == TYPE_FLOAT) integer::make_at(cell, integer::truncate(float_::get(cell)));
}

void loop_count_to_integer() { float_to_integer_in_place(stack::arguments); }

// ---------------------------------------------------------------- setting words

void set_words(const Cell* words, const Cell* source, uint32_t count, object::SetFlags flags) {
    // /only treats every source as a single value, setting each word to the whole source.
    bool sequence = !flags.only && (cell_type(source) == TYPE_MAP || is_any_block(cell_type(source)));
    if (sequence) {
        // This first pass checks every word and value before any word is set, so an unset! value
        // or a bad word leaves all words unchanged.
        for (uint32_t i = 0; i < count; ++i) {
            const Cell* word = read_word_at(words, i);
            Cell value = value_of(source, i);
            if (!flags.any && cell_type(&value) == TYPE_UNSET)
                fire(err::script::need_value, word);
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        Cell value = sequence ? value_of(source, i) : *source;
        if (!sequence && !flags.any && cell_type(&value) == TYPE_UNSET)
            fire(err::script::need_value, read_word_at(words, i));
        // With /some, a none! value skips its word, which keeps its old value.
        if (flags.some && cell_type(&value) == TYPE_NONE) continue;
        context::set(word_at(words, i), &value);
    }
}

void set_words_from(const Cell* words, const Cell* source, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        // Each value comes from pick on a shifted copy of the source, so the source's own index is
        // not moved.
        Cell value = pick_at(source, i);
        context::set(word_at(words, i), &value);
    }
}

// ---------------------------------------------------------------- loop steps

bool series_more(const Cell* series) {
    // An image's position is its head measured against its pixel count, not its buffer length.
    if (cell_type(series) == TYPE_IMAGE) return image::head(series) < image::pixel_count(series);
    return series_index(series) < series_buffer(series)->length();
}

// foreach and remove-each hold a block of words where they step with several,
// which takes no LoopWord store.
void LoopWord::choose_store() {
    store_ = Store::through_context;
    if (cell_type(word_) != TYPE_WORD) return;
    if (int32_t(word::index(word_)) < 0 || word::context(word_) == Node::none) return;
    const Cell* context = context::cell_of(word::context(word_));
    // A word bound to an object that is not on the stack keeps the store that goes through
    // context::set.
    if (!context::on_stack(context) && context::kind_of(context) == context::KIND_OBJECT) return;
    index_ = word::index(word_);
    store_ = word::context(word_) == context::global ? Store::global : Store::direct;
}

void LoopWord::set_through_context(const Cell* value) {
    context::set(word_, value);
    // The store is chosen again after each set through the context, so later sets can take the
    // direct or global store.
    choose_store();
}

// A block's next value is read from its buffer; any other series picks it.
bool foreach_next(LoopWord& word) {
    // The series is re-read from its buffer at each step, so a body that shortens the block ends
    // the loop early instead of reading past the end.
    Cell* series = stack::arguments - 2;
    bool block = is_any_block(cell_type(series));
    if (block ? series_index(series) >= read_buffer(series)->length() : !series_more(series)) return false;
    Cell value = block ? read_buffer(series)->cells()[series_index(series)] : pick_at(series, 0);
    set_series_index(series, series_index(series) + 1);
    word.set(&value);
    return true;
}

bool foreach_next_multi(uint32_t n) {
    Cell* series = stack::arguments - 2;
    // A count of zero words ends the loop at once.
    if (n == 0 || !series_more(series)) return false;
    const Cell* words = stack::arguments - 1;
    uint32_t type = cell_type(series);
    if (type == TYPE_MAP) return map::foreach_next(series, words, n);
    // With .any, unset! values are taken, and words past the end get none, e.g. foreach [a b] [1 2
    // 3] sets a to 3 and b to none on the second step.
    if (is_any_block(type)) set_words(words, series, n, {.any = true});
    else set_words_from(words, series, n);
    set_series_index(series, series_index(series) + n);
    return true;
}

bool forall_next(const Cell* word, bool advance) {
    Cell* series = context::get(word);
    // The result is true when the series is exhausted, which is the reverse of series_more.
    if (advance) set_series_index(series, series_index(series) + 1);
    return !series_more(series);
}

// The word is set back to the series held in the frame at stack::arguments - 2.
void forall_reset(Cell* word) { context::set(word, stack::arguments - 2); }

void remove_each_apply(uint32_t n) {
    // A false body result keeps the group.
    if (logic::result_false()) return;
    Cell* series = stack::arguments - 2;
    // The index had already passed the group, so stepping back n and removing n values removes
    // exactly that group, e.g. from index 4 after a two-word step, back to 2, then 2 values
    // removed. An n of 1 passes no part.
    set_series_index(series, series_index(series) - n);
    Cell part = integer::cell(int32_t(n));
    actions::remove(series, n == 1 ? nullptr : &part, nullptr);
}

}  // namespace vek::natives
