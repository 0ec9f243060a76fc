/*
 * Implements the integer! datatype: init registers its handlers for make, to, random, form, mold,
 * compare, the arithmetic and bitwise actions, negate, power, round, even, odd and complement.
 * Binary arithmetic goes through math(), which dispatches on the right operand's type. Integer
 * with integer goes to do_math, which switches to a float when the exact result is not a 32-bit
 * integer. Other right-hand types are handed to their own datatype's slot, with operands swapped
 * for the compound types. Conversions to integer go through from_spec, and decimal text is written
 * backward from a table of digit pairs.
 */
#include "runtime/datatypes/number/integer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/actions/dispatch.h"
#include "runtime/core/quit.h"
#include "runtime/core/registry.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/compound/date.h"
#include "runtime/datatypes/container/vector.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/number/float.h"
#include "runtime/datatypes/number/money.h"
#include "runtime/datatypes/object/error.h"
#include "runtime/datatypes/string/binary.h"
#include "runtime/datatypes/string/buffer.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/memory/series.h"
#include "runtime/tables/random.h"
#include "runtime/text/to_number.h"

namespace vek::integer {

namespace {

using MathFn = Cell* (*)(Cell* value1, Cell* value2);
using NegateFn = Cell* (*)(Cell* value);
using actions::Rounding;

// Pairs the registry slot of a math action with the word named in not-related errors.
struct OpInfo {
    uint32_t slot;
    const char* word;
};

// Indexed by MathOp.
constexpr OpInfo OPS[] = {
    {11, "add"}, {18, "subtract"}, {13, "multiply"}, {12, "divide"},
    {16, "remainder"}, {23, "or~"}, {21, "and~"}, {24, "xor~"},
};

// Another datatype's implementation of a slot; a slot that datatype leaves
// empty raises internal not-done.
registry::ActionFn entry_of(uint32_t type, uint32_t slot) {
    registry::ActionFn entry = registry::action(type, slot);
    if (!registry::implemented(entry)) fire(err::internal::not_done);
    return entry;
}

// Looks up the slot of op in the given datatype's row and calls it as a two-argument math
// function; op must be a valid index into OPS.
Cell* call_math(uint32_t type, int32_t op, Cell* value1, Cell* value2) {
    return reinterpret_cast<MathFn>(entry_of(type, OPS[op].slot))(value1, value2);
}

// The compound types only know arithmetic with themselves on the left: the
// integer moves to the right and the other value into the result cell.
Cell* swapped_math(int32_t op, Cell* value1, Cell* value2) {
    // The integer must be copied out before copy_cell overwrites value1 with the other value, or
    // it would be lost.
    Cell number = *value1;
    uint32_t type = cell_type(value2);
    copy_cell(value2, value1);
    return call_math(type, op, value1, &number);
}

// integer - pair is -pair + integer.
Cell* swapped_subtract(Cell* value1, Cell* value2) {
    Cell number = *value1;
    uint32_t type = cell_type(value2);
    copy_cell(value2, value1);
    // Negates the copied pair in place before adding, e.g. 5 - 1x2 becomes -1x-2 + 5, giving 4x3.
    reinterpret_cast<NegateFn>(entry_of(type, registry::SLOT_NEGATE))(value1);
    return call_math(type, OP_ADD, value1, &number);
}

// Dispatches on the right operand's type; every path leaves its result in value1 and returns it.
Cell* math(int32_t op, Cell* value1, Cell* value2) {
    switch (uint32_t type = cell_type(value2)) {
    case TYPE_INTEGER:
    case TYPE_CHAR:
        do_math(get(value1), get(value2), op, value1);
        return value1;
    case TYPE_FLOAT:
    case TYPE_PERCENT:
    case TYPE_TIME:
        // The float kernel takes an integer on the left as its float, and
        // refuses the bitwise operations.
        return float_::math_op(value1, value2, op);
    case TYPE_MONEY:
        // money! has no bitwise actions.
        if (op > OP_REMAINDER) raise_invalid_type(type);
        return call_math(TYPE_MONEY, op, value1, value2);
    case TYPE_VECTOR: return vector::scalar_on_left(value1, value2, op);
    case TYPE_PAIR:
    case TYPE_POINT2D:
    case TYPE_POINT3D:
        // A remainder would be taken with the pair or point as dividend, and
        // points have no bitwise actions.
        if (op == OP_DIVIDE || op == OP_REMAINDER) raise_not_related(OPS[op].word, TYPE_INTEGER);
        // Pairs accept the bitwise operations, but points refuse them.
        if (type != TYPE_PAIR && op > OP_REMAINDER) raise_not_related(OPS[op].word, TYPE_INTEGER);
        if (op == OP_SUBTRACT) return swapped_subtract(value1, value2);
        return swapped_math(op, value1, value2);
    case TYPE_TUPLE:
        // Only subtract and divide are refused for tuples; the other operations run with the tuple
        // on the left.
        if (op == OP_SUBTRACT || op == OP_DIVIDE) raise_not_related(OPS[op].word, TYPE_INTEGER);
        return swapped_math(op, value1, value2);
    case TYPE_DATE:
        // Only date + integer is accepted, computed as the date plus the integer.
        if (op != OP_ADD) raise_not_related(OPS[op].word, TYPE_INTEGER);
        return swapped_math(op, value1, value2);
    default: raise_invalid_type(type);
    }
}

// The integer cell made a float! of the same value.
Cell* as_float(Cell* value) { return float_::make_at(value, double(get(value))); }

Cell* float_power(Cell* value, const Cell* exponent) {
    // The base is always taken as a double, so 2 ** -1 gives 0.5.
    double e = cell_type(exponent) == TYPE_FLOAT ? float_::get(exponent) : double(get(exponent));
    return float_::make_at(value, std::pow(double(get(value)), e));
}

// Exponentiation by squaring; false when an intermediate leaves the range.
bool exact_power(int32_t base, int32_t exponent, int32_t* result) {
    // Trace for base 3, exponent 5 (binary 101): product becomes 3 and base 9; the next bit is
    // clear and base becomes 81; the last bit gives product 243. The loop relies on a non-negative
    // exponent, which power checks before calling.
    int32_t product = 1;
    while (exponent != 0) {
        if ((exponent & 1) && !checked_multiply(product, base, &product)) return false;
        exponent >>= 1;
        // The last squaring is never used: its overflow does not count.
        if (!checked_multiply(base, base, &base) && exponent != 0) return false;
    }
    *result = product;
    return true;
}

// Integer of a number spec for to integer!, type-limit when it does not fit.
int32_t from_float_spec(double value) {
    if (float_out_of_range(value)) {
        Cell datatype = datatype_value(TYPE_INTEGER);
        fire(err::script::type_limit, &datatype);
    }
    // The conversion truncates toward zero, so 3.7 gives 3 and -3.7 gives -3.
    return int32_t(value);
}

// A time's seconds rounded to the nearest whole second, halves away from
// zero, alike for either sign; beyond the integer range, or NaN, is math
// overflow.
int32_t from_time_seconds(double seconds) {
    // For example, 2.5 gives 3, -2.5 gives -3 and 2.4 gives 2.
    double whole = std::copysign(std::trunc(std::fabs(seconds) + 0.5), seconds);
    if (!(whole >= double(INT32_MIN) && whole <= double(INT32_MAX))) fire(err::math::overflow);
    return int32_t(whole);
}

int32_t from_text(const Cell* spec_value) {
    TextFromHead text = read_text_from_head(spec_value);
    int32_t status;
    // Scans only from the series' current index to its tail; a nonzero status means the text is
    // not an integer and raises bad to-arg.
    int32_t value = lexer::scan_integer(text.first, text.count, text.unit, &status);
    if (status != 0) raise_bad_to_arg(TYPE_INTEGER, spec_value);
    return value;
}

int32_t from_spec(const Cell* spec_value) {
    // Checked before the switch because several string datatypes share this path.
    if (is_any_string(cell_type(spec_value))) return from_text(spec_value);
    switch (cell_type(spec_value)) {
    case TYPE_INTEGER:
    case TYPE_CHAR:
        return get(spec_value);
    case TYPE_FLOAT:
    case TYPE_PERCENT:
        return from_float_spec(float_::get(spec_value));
    case TYPE_TIME:
        return from_time_seconds(float_::get(spec_value));
    case TYPE_ISSUE:
        return from_issue(spec_value);
    case TYPE_BINARY:
        return from_binary(spec_value);
    case TYPE_DATE:
        return date::to_epoch(spec_value);
    case TYPE_MONEY:
        return money::to_integer(spec_value);
    default:
        raise_bad_to_arg(TYPE_INTEGER, spec_value);
    }
}

// Rounding of |value| to a multiple of |scale|, exactly, in 64 bits: the
// result is tested against the range only once it is known, so no rounding
// whose result fits reports an overflow.
int64_t rounded(int64_t value, int64_t s, Rounding how) {
    // Works on the magnitude a, where r is the distance down to a multiple of s and d is the
    // distance up. For value -7 and s 5: r is 2, d is 3, lower is 5 and upper is 10. Floor gives
    // -10 and ceiling gives -5. The values come from 32-bit integers, so negating them in 64 bits
    // cannot overflow.
    int64_t a = value < 0 ? -value : value;
    int64_t r = a % s;
    if (r == 0) return value;
    int64_t d = s - r;
    int64_t lower = a - r;  // toward zero
    int64_t upper = a + d;  // away from zero
    auto toward = [&] { return value < 0 ? -lower : lower; };
    auto away = [&] { return value < 0 ? -upper : upper; };
    auto up = [&] { return value < 0 ? -lower : upper; };  // toward +infinity
    switch (how) {
    case Rounding::down: return toward();
    case Rounding::floor: return value < 0 ? -upper : lower;
    case Rounding::ceiling: return up();
    default: break;
    }
    // A tie (r equal to d) happens only when s is even. For example, 15 with s 10 gives r = d = 5,
    // and half_even then takes away() because 15 / 10 is 1, which is odd, giving 20.
    if (r < d) return toward();
    if (r > d) return away();
    switch (how) {
    case Rounding::half_even: return (a / s) % 2 == 0 ? toward() : away();
    case Rounding::half_down: return toward();
    case Rounding::half_ceiling: return up();
    default: return away();
    }
}

// Strict equality and find compare an integer only with an integer, so a char or float is reported
// unequal (1) before any value is read.
bool equality_only(int32_t op) { return op == actions::COMP_STRICT_EQUAL || op == actions::COMP_FIND; }

}  // namespace

const char* op_word(int32_t op) { return OPS[op].word; }

// ---------------------------------------------------------------- errors of the number types

void raise_not_related(const Cell* word, uint32_t type) {
    Cell datatype = datatype_value(type);
    fire(err::script::not_related, word, &datatype);
}

void raise_not_related(const char* action, uint32_t type) {
    Cell word = word::unbound(TYPE_WORD, symbol::make(action));
    raise_not_related(&word, type);
}

void raise_invalid_type(uint32_t type) {
    Cell datatype = datatype_value(type);
    fire(err::script::invalid_type, &datatype);
}

void raise_bad_to_arg(uint32_t type, const Cell* spec_value) {
    Cell datatype = datatype_value(type);
    fire(err::script::bad_to_arg, &datatype, spec_value);
}

TextFromHead read_text_from_head(const Cell* string) {
    const SeriesBuffer* buffer = read_buffer(string);
    // The index is clamped to the buffer's length, so an index past the tail yields empty text
    // rather than reading beyond it.
    auto head = uint32_t(std::clamp<int64_t>(int32_t(series_index(string)), 0, buffer->length()));
    return {buffer->at(head), buffer->length() - head, buffer->unit()};
}

// ---------------------------------------------------------------- helpers

int32_t from_number_arg(const Cell* value) {
    // Values other than floats are read directly. Floats are truncated, and one outside the
    // integer range raises out-of-range with that value.
    if (cell_type(value) != TYPE_FLOAT) return get(value);
    double number = float_::get(value);
    if (float_out_of_range(number)) fire(err::script::out_of_range, value);
    return int32_t(number);
}

// Only ASCII digits count: a character beyond ASCII is invalid data,
// whatever its low bits.
int32_t from_issue(const Cell* issue) {
    // At most eight hex digits are accepted, so the result fits in 32 bits; #FFFFFFFF becomes -1
    // through the final signed conversion.
    const char* name = symbol::get_c_string(word::symbol(issue));
    size_t length = std::strlen(name);
    uint32_t result = 0;
    bool valid = length <= 8;
    for (size_t i = 0; valid && i < length; i++) {
        char c = name[i];
        uint32_t digit = c >= '0' && c <= '9'   ? c - '0'
                         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                         : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                : 16;
        valid = digit < 16;
        result = result * 16 + digit;
    }
    if (!valid) fire(err::script::invalid_data, issue);
    return int32_t(result);
}

// Takes the first four bytes of the binary and reinterprets them as a signed integer.
int32_t from_binary(const Cell* binary) { return int32_t(uint32_t(binary::leading_bytes(binary, 4))); }

// Writes the integer into a new cell allocated at the block's tail.
Cell* make_in(const Cell* block, int32_t value) { return make_at(block::alloc_tail(block), value); }

Cell* push(int32_t value) {
    Cell* cell = stack::push_cell();
    // The header is set to integer before make_at fills in the value.
    cell->header = TYPE_INTEGER;
    return make_at(cell, value);
}

// Writes the integer into stack::arguments, where get_result reads it back.
Cell* box(int32_t value) { return make_at(stack::arguments, value); }

int32_t get_result() { return get(stack::arguments); }

// Gives 0 when the argument cell holds anything other than an integer.
int32_t get_result_or_zero() { return cell_type(stack::arguments) == TYPE_INTEGER ? get_result() : 0; }

namespace {

// "00" to "99": the digits are written two at a time.
constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Taken as unsigned, so that MIN has one too.
uint32_t magnitude_of(int32_t value) { return value < 0 ? 0u - uint32_t(value) : uint32_t(value); }

uint32_t decimal_length(int32_t value) {
    uint32_t digits = 1;
    // For example, -1234 has 4 digits plus one for the sign, so its length is 5.
    for (uint32_t m = magnitude_of(value); m >= 10; m /= 10) digits++;
    return digits + (value < 0 ? 1 : 0);
}

// Writes the text backward so that it ends just before end.
void write_decimal(int32_t value, char* end) {
    uint32_t m = magnitude_of(value);
    while (m >= 100) {
        // Indexes the digit pair for the last two digits. For 1234 the pair index is 68, which
        // writes "34"; m becomes 12, and the branch below then writes "12".
        uint32_t pair = (m % 100) * 2;
        m /= 100;
        *--end = DIGIT_PAIRS[pair + 1];
        *--end = DIGIT_PAIRS[pair];
    }
    if (m >= 10) {
        *--end = DIGIT_PAIRS[m * 2 + 1];
        *--end = DIGIT_PAIRS[m * 2];
    } else {
        *--end = char('0' + m);
    }
    if (value < 0) *--end = '-';
}

}  // namespace

FixedText<12> to_decimal_text(int32_t value) {
    FixedText<12> text;
    // Ending the write at decimal_length makes the text start at the first char; 11 chars cover
    // the ten digits of MIN plus its sign.
    write_decimal(value, text.chars.data() + decimal_length(value));
    return text;
}

Cell* form_at(Cell* result, int32_t value) {
    uint32_t length = decimal_length(value);
    // The string is allocated at exactly the decimal length, the digits are written to end at that
    // length, and the tail is then set after them.
    string::rs_make_at(result, length);
    SeriesBuffer* b = series_buffer(result);
    write_decimal(value, reinterpret_cast<char*>(b->first()) + length);
    b->set_tail(b->offset + length);
    return result;
}

// With a null result, returns the bare integer value and ignores whether it fit. Otherwise it
// writes an integer into result, or a float of the exact value when add, subtract or multiply
// overflows or a division is inexact. For example, 7 / 2 gives the float 3.5 while 6 / 2 gives the
// integer 3, and the return is 0 whenever result became a float.
int32_t do_math(int32_t left, int32_t right, int32_t op, Cell* result) {
    int32_t value = 0;
    bool fits = true;
    double exact = 0;
    switch (op) {
    case OP_ADD:
        fits = checked_add(left, right, &value);
        exact = double(left) + double(right);
        break;
    case OP_SUBTRACT:
        fits = checked_subtract(left, right, &value);
        exact = double(left) - double(right);
        break;
    case OP_MULTIPLY:
        fits = checked_multiply(left, right, &value);
        exact = double(left) * double(right);
        break;
    case OP_DIVIDE:
        value = divide(left, right);
        fits = result == nullptr || left % right == 0;
        exact = double(left) / double(right);
        break;
    // Remainder and the bitwise operations keep fits true, since their results are always 32-bit
    // integers.
    case OP_REMAINDER: value = remainder(left, right); break;
    case OP_OR: value = left | right; break;
    case OP_AND: value = left & right; break;
    case OP_XOR: value = left ^ right; break;
    default: quit_with_status(ERROR_BAD_UNIT, 0);  // an unmatched multi-way branch
    }
    if (result == nullptr) return value;
    if (!fits) {
        float_::make_at(result, exact);
        return 0;
    }
    make_at(result, value);
    return value;
}

// ---------------------------------------------------------------- actions

namespace {

Cell* to(Cell* result, const Cell* spec_value, uint32_t);

Cell* make(Cell* result, const Cell* spec_value, uint32_t type) {
    // Only make accepts a logic value, as 1 or 0; to passes everything to from_spec, which has no
    // case for logic.
    if (cell_type(spec_value) == TYPE_LOGIC) return make_at(result, logic::get(spec_value) ? 1 : 0);
    return to(result, spec_value, type);
}

Cell* to(Cell* result, const Cell* spec_value, uint32_t) { return make_at(result, from_spec(spec_value)); }

Cell* random(Cell* value, bool seed, bool secure, bool) {
    // With seed set, the integer seeds the generator and the cell becomes unset; otherwise it is
    // replaced by a random integer drawn using the integer's value and the secure flag.
    if (seed) {
        random::seed(get(value));
        return set_type(value, TYPE_UNSET);
    }
    return make_at(value, random::integer(get(value), secure));
}

void form(const Cell* value, text::Sink& out) { out.append(to_decimal_text(get(value)).c_str()); }

void mold(const Cell* value, text::Sink& out, bool) { form(value, out); }

int32_t compare(const Cell* value1, const Cell* value2, int32_t op) {
    uint32_t type = cell_type(value2);
    // Otherwise, unrelated types return -2 from the default case.
    if (equality_only(op) && type != TYPE_INTEGER) return 1;
    switch (type) {
    case TYPE_INTEGER:
    case TYPE_CHAR:
        // Yields -1, 0 or 1 without subtraction, so it cannot overflow.
        return (get(value1) > get(value2)) - (get(value1) < get(value2));
    case TYPE_FLOAT:
    case TYPE_PERCENT:
    case TYPE_TIME: {
        // A copy of the integer is turned into a float so that float's compare handles the float,
        // percent and time cases without changing value1.
        Cell number = *value1;
        as_float(&number);
        return reinterpret_cast<actions::CompareFn>(entry_of(TYPE_FLOAT, registry::SLOT_COMPARE))(
            &number, value2, op);
    }
    case TYPE_MONEY: return money::compare_from_other(value1, value2, op);
    default: return -2;
    }
}

Cell* absolute(Cell* value) { return make_at(value, abs(get(value))); }

Cell* add(Cell* value1, Cell* value2) { return math(OP_ADD, value1, value2); }
Cell* divide(Cell* value1, Cell* value2) { return math(OP_DIVIDE, value1, value2); }
Cell* multiply(Cell* value1, Cell* value2) { return math(OP_MULTIPLY, value1, value2); }
// Two integers never come here: the action's entry computes their
// remainder itself.
Cell* remainder(Cell* value1, Cell* value2) { return math(OP_REMAINDER, value1, value2); }
Cell* subtract(Cell* value1, Cell* value2) { return math(OP_SUBTRACT, value1, value2); }
Cell* and_(Cell* value1, Cell* value2) { return math(OP_AND, value1, value2); }
Cell* or_(Cell* value1, Cell* value2) { return math(OP_OR, value1, value2); }
Cell* xor_(Cell* value1, Cell* value2) { return math(OP_XOR, value1, value2); }

Cell* negate(Cell* value) {
    // MIN has no positive counterpart in 32 bits.
    if (get(value) == MIN) fire(err::math::overflow);
    return make_at(value, -get(value));
}

Cell* power(Cell* value, Cell* exponent) {
    uint32_t type = cell_type(exponent);
    // The expect-arg error names argument 1, the exponent.
    if (type != TYPE_INTEGER && type != TYPE_FLOAT) error::raise_expect_arg(type, 1);
    int32_t result;
    // The exact path is taken only for non-negative integer exponents whose intermediates fit; 2
    // ** 31 overflows and becomes the float 2147483648.0.
    if (type == TYPE_INTEGER && get(exponent) >= 0 && exact_power(get(value), get(exponent), &result))
        return make_at(value, result);
    return float_power(value, exponent);
}

Cell* round(Cell* value, const actions::RoundArgs& args) {
    const Cell* scale = args.scale;
    // A money scale is refused, and the error names the word the current function was called
    // through.
    if (scale != nullptr && cell_type(scale) == TYPE_MONEY) {
        Cell word = *stack::current_function_word();
        raise_not_related(&word, TYPE_MONEY);
    }
    // MIN is returned unchanged, without rounding.
    if (get(value) == MIN) return value;
    // For any other non-integer scale, the value becomes a float and float's round does the work.
    if (scale != nullptr && cell_type(scale) != TYPE_INTEGER) {
        as_float(value);
        auto float_round = reinterpret_cast<actions::RoundFn>(entry_of(TYPE_FLOAT, registry::SLOT_ROUND));
        return float_round(value, args);
    }
    // The scale's sign is ignored, and without a scale it is 1, where rounded finds r equal to 0
    // and returns the value unchanged.
    int32_t s = scale != nullptr ? abs(get(scale)) : 1;
    if (s == 0) return value;
    int64_t result = rounded(get(value), s, args.mode);
    // For example, 2147483647 rounded up to a multiple of 10 gives 2147483650, which leaves the
    // range and raises overflow.
    if (result < MIN || result > MAX) fire(err::math::overflow);
    return make_at(value, int32_t(result));
}

// The low bit is tested directly, which holds for negatives in two's complement: -3 is odd.
bool even(const Cell* value) { return (get(value) & 1) == 0; }
bool odd(const Cell* value) { return (get(value) & 1) != 0; }

Cell* complement(Cell* value) { return make_at(value, ~get(value)); }

}  // namespace

void init() {
    using namespace registry;
    // Fills the integer! row of the registry; the entry_of lookups by other types find these
    // handlers there.
    register_type(TYPE_INTEGER, Row()
        .set<SLOT_MAKE>(make)
        .set<SLOT_RANDOM>(random)
        .set<SLOT_TO>(to)
        .set<SLOT_FORM>(form)
        .set<SLOT_MOLD>(mold)
        .set<SLOT_COMPARE>(compare)
        .set<SLOT_ABSOLUTE>(absolute)
        .set<SLOT_ADD>(add)
        .set<SLOT_DIVIDE>(divide)
        .set<SLOT_MULTIPLY>(multiply)
        .set<SLOT_NEGATE>(negate)
        .set<SLOT_POWER>(power)
        .set<SLOT_REMAINDER>(remainder)
        .set<SLOT_ROUND>(round)
        .set<SLOT_SUBTRACT>(subtract)
        .set<SLOT_EVEN>(even)
        .set<SLOT_ODD>(odd)
        .set<SLOT_AND>(and_)
        .set<SLOT_COMPLEMENT>(complement)
        .set<SLOT_OR>(or_)
        .set<SLOT_XOR>(xor_));
}

}  // namespace vek::integer
