#include "runtime/datatypes/number/time.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "runtime/actions/dispatch.h"
#include "runtime/core/fixed_words.h"
#include "runtime/core/raise.h"
#include "runtime/core/registry.h"
#include "runtime/datatypes/block/array.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/number/float.h"
#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/object/events.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/lexer/lexer.h"
#include "runtime/tables/ownership.h"
#include "runtime/text/float_text.h"
#include "runtime/text/to_number.h"

namespace vek::time {

namespace {

// Seconds below this show as "00".
constexpr double SMALLEST_SHOWN = 1e-6;

// Floats from this on are whole numbers; below it every whole number is one.
constexpr double EXACT = 9007199254740992.0;  // 2^53

// Room for a sign and the hours of the largest finite float64 (305 digits).
constexpr size_t HOURS_ROOM = 310;
// The digits of a whole number below 2^64.
constexpr size_t WHOLE_DIGITS = 20;

// A run of characters of a seconds field: its digits, or its whole text.
struct FieldText {
    std::array<char, SECONDS_TEXT_MAX> chars;
    size_t length = 0;

    const char* begin() const { return chars.data(); }
    const char* end() const { return chars.data() + length; }
    void append(const char* text, size_t count) {
        std::memcpy(chars.data() + length, text, count);
        length += count;
    }
    void append_zeros(size_t count) {
        std::memset(chars.data() + length, '0', count);
        length += count;
    }
};

// A clock text's fields.
struct Clock {
    double hours = 0;     // whole hours: a float, the hours of a huge time do not fit an integer
    int32_t minutes = 0;  // 0 to 59
    FieldText seconds;    // two digits, then the point and the fraction when there is one
};

// Two digits, a "0" in front of one.
char* two_digits(char* out, int32_t value) {
    *out++ = char('0' + value / 10);
    *out++ = char('0' + value % 10);
    return out;
}

// The digits of the seconds past the minute: six significant ones.
float_text::FloatText seconds_digits(double seconds) {
    return float_text::format(seconds, float_text::FORMAT_SECONDS);
}

// The seconds field as the text shows it: six significant digits, and two
// digits before the point.
FieldText shown_seconds_field(double seconds) {
    FieldText field;
    if (seconds < SMALLEST_SHOWN) {
        field.length = size_t(two_digits(field.chars.data(), 0) - field.chars.data());
        return field;
    }
    float_text::FloatText text = seconds_digits(seconds);
    size_t length = std::strlen(text.c_str());
    if (length == 1 || text.chars[1] == '.') field.append("0", 1);
    field.append(text.c_str(), length);
    return field;
}

// The clock of a non-negative finite value as its text shows it. The hours
// are the exact whole float, so no integer conversion can overflow.
Clock shown_clock(double value) {
    Clock clock;
    clock.hours = std::floor(value / SECONDS_PER_HOUR);
    clock.minutes = int32_t(std::floor(std::fmod(value, SECONDS_PER_HOUR) / SECONDS_PER_MINUTE));
    clock.seconds = shown_seconds_field(std::fmod(value, SECONDS_PER_MINUTE));
    return clock;
}

// The fraction digits of 1 - 0.digits, in place. The last digit is not zero,
// so the subtraction borrows one from every digit before it and none past it.
void complement(char* first, char* last) {
    for (char* digit = first; digit < last; digit++) *digit = char('0' + '9' - *digit);
    last[-1] = char(last[-1] + 1);
}

// The float nearest to whole + 0.fraction (the fraction's digits alone),
// rounded once. A negative sum with a fraction is read as -(|whole| - 1 +
// (1 - 0.fraction)), whose digits the complement gives.
double nearest(int64_t whole, const char* fraction, size_t count) {
    while (count > 0 && fraction[count - 1] == '0') count--;
    bool borrow = whole < 0 && count > 0;
    uint64_t magnitude = whole < 0 ? uint64_t(0) - uint64_t(whole) - (borrow ? 1 : 0) : uint64_t(whole);
    std::array<char, WHOLE_DIGITS + 1 + SECONDS_TEXT_MAX> text;
    char* out = std::to_chars(text.data(), text.data() + WHOLE_DIGITS, magnitude).ptr;
    *out++ = '.';
    out = std::copy_n(fraction, count, out);
    if (borrow) complement(out - count, out);
    int32_t remaining;
    double value = dtoa::text_to_float(text.data(), out, 0, &remaining);
    return whole < 0 ? -value : value;
}

// The shortest decimal that reads back as a magnitude below 2^57: its whole
// seconds and the digits of its fraction (none for a whole number, and so
// none past 2^53, where the float is its own decimal).
struct Decimal {
    uint64_t whole = 0;
    FieldText fraction;
};

Decimal shortest_decimal(double magnitude) {
    Decimal decimal;
    if (magnitude >= EXACT) {
        decimal.whole = uint64_t(magnitude);
        return decimal;
    }
    float_text::Digits digits = float_text::float_to_digits(magnitude, 0, false);
    if (digits.count == 0) return decimal;  // zero
    int32_t whole_digits = std::max(digits.point, 0);
    for (int32_t i = 0; i < whole_digits; i++)
        decimal.whole = decimal.whole * 10 + uint64_t(i < digits.count ? digits.text[i] - '0' : 0);
    if (digits.point < 0) decimal.fraction.append_zeros(size_t(-digits.point));
    if (whole_digits < digits.count)
        decimal.fraction.append(digits.text + whole_digits, size_t(digits.count - whole_digits));
    return decimal;
}

// The clock of seconds + offset (below 2^57, not negative), exactly: the
// shortest decimal of the seconds moved by the whole seconds of the offset,
// which the lexer reads back as the seconds once it takes the offset off.
Clock exact_clock(double seconds, int32_t offset) {
    Decimal decimal = shortest_decimal(std::fabs(seconds));
    FieldText& fraction = decimal.fraction;
    int64_t whole = offset;
    if (seconds < 0.0) {
        // offset - (whole + 0.fraction) = (offset - whole - 1) + (1 - 0.fraction)
        whole -= int64_t(decimal.whole) + (fraction.length > 0 ? 1 : 0);
        if (fraction.length > 0) complement(fraction.chars.data(), fraction.chars.data() + fraction.length);
    } else {
        whole += int64_t(decimal.whole);
    }
    Clock clock;
    clock.hours = double(whole / 3600);
    clock.minutes = int32_t(whole % 3600 / 60);
    clock.seconds.length = size_t(two_digits(clock.seconds.chars.data(), int32_t(whole % 60)) - clock.seconds.begin());
    if (fraction.length > 0) {
        clock.seconds.append(".", 1);
        clock.seconds.append(fraction.begin(), fraction.length);
    }
    return clock;
}

// Whether the lexer reads the clock's text back as the very float seconds,
// once it takes the offset off.
bool reads_back(const Clock& clock, double seconds, int32_t offset) {
    if (!(clock.hours < LITERAL_LIMIT / SECONDS_PER_HOUR)) return false;
    int64_t whole = int64_t(clock.hours) * 3600 + clock.minutes * 60 - offset;
    double read = add_seconds_text(whole, clock.seconds.begin(), clock.seconds.end());
    return std::bit_cast<uint64_t>(read) == std::bit_cast<uint64_t>(seconds);
}

// h:mm:ss, with a "-" in front for a negative time.
void append_clock(const Clock& clock, bool negative, text::Sink& sink) {
    std::array<char, HOURS_ROOM + 4 + SECONDS_TEXT_MAX> text;
    char* out = text.data();
    if (negative) *out++ = '-';
    out = std::to_chars(out, text.data() + HOURS_ROOM, clock.hours, std::chars_format::fixed, 0).ptr;
    *out++ = ':';
    out = two_digits(out, clock.minutes);
    *out++ = ':';
    out = std::copy(clock.seconds.begin(), clock.seconds.end(), out);
    sink.append(text.data(), uint32_t(out - text.data()));
}

}  // namespace

Cell* make_at(Cell* cell, double seconds) { return set_type(float_::make_at(cell, seconds), TYPE_TIME); }
Cell* make_in(const Cell* block, double seconds) { return set_type(float_::make_in(block, seconds), TYPE_TIME); }
Cell* push(double seconds) { return set_type(float_::push(seconds), TYPE_TIME); }

double hours(double seconds) { return std::trunc(seconds / SECONDS_PER_HOUR); }

int32_t minutes(double seconds) {
    if (!std::isfinite(seconds)) return 0;
    return int32_t(std::floor(std::fmod(std::fabs(seconds), SECONDS_PER_HOUR) / SECONDS_PER_MINUTE));
}

double seconds_past_minute(double seconds) { return std::fmod(seconds, SECONDS_PER_MINUTE); }

double shown_seconds(double seconds) {
    double magnitude = std::fabs(seconds);
    double past_minute = std::fmod(magnitude, SECONDS_PER_MINUTE);
    // Digits of seconds below 60 read "60" only when they round up to it.
    bool rounds_up = std::isfinite(seconds) && past_minute >= SMALLEST_SHOWN &&
                     std::strcmp(seconds_digits(past_minute).c_str(), "60") == 0;
    if (!rounds_up) return seconds;
    // Exact: seconds that can round up have a fraction, so the magnitude is
    // below 2^53 and a whole number of minutes below it is a float.
    return std::copysign(magnitude - past_minute + SECONDS_PER_MINUTE, seconds);
}

double add_seconds_text(int64_t whole, const char* seconds, const char* end) {
    uint64_t integral = 0;
    for (; seconds < end && *seconds != '.'; seconds++)
        if (*seconds != '\'') integral = integral * 10 + uint64_t(*seconds - '0');
    // The fraction's digits, without the point and the separators.
    const char* fraction = seconds < end ? seconds + 1 : end;
    FieldText digits;
    size_t room = std::min(size_t(end - fraction), SECONDS_TEXT_MAX);
    digits.length = size_t(std::remove_copy(fraction, fraction + room, digits.chars.data(), '\'') - digits.begin());
    return nearest(whole + int64_t(integral), digits.begin(), digits.length);
}

double add_fields(double whole, double seconds) {
    if (seconds == 0.0 || !(std::fabs(whole) < EXACT && std::fabs(seconds) < EXACT)) return whole + seconds;
    if (seconds < 0.0) return -add_fields(-whole, -seconds);
    Decimal decimal = shortest_decimal(seconds);
    return nearest(int64_t(whole) + int64_t(decimal.whole), decimal.fraction.begin(), decimal.fraction.length);
}

Cell* get_field(double seconds, int32_t field, Cell* out) {
    switch (field) {
    case FIELD_HOUR: {
        double whole = hours(seconds);
        if (integer::float_out_of_range(whole)) fire(err::math::overflow);
        return integer::make_at(out, int32_t(whole));
    }
    case FIELD_MINUTE: return integer::make_at(out, minutes(seconds));
    default: return float_::make_at(out, seconds_past_minute(seconds));
    }
}

int32_t field_of_word(const Cell* word, const Cell* value) {
    using fixed_words::Sym;
    uint32_t name = symbol::resolve(word::symbol(word));
    constexpr Sym FIELDS[] = {Sym::hour, Sym::minute, Sym::second};
    for (int32_t i = 0; i < 3; i++)
        if (name == symbol::resolve(fixed_words::symbol(FIELDS[i]))) return i + 1;
    if (value != nullptr && cell_type(value) == TYPE_TIME) fire(err::script::cannot_use, word, value);
    return -1;
}

void form_text(double seconds, text::Sink& sink) {
    // An infinite or NaN time (a division by zero) has no clock reading: it
    // shows as the float it is.
    if (!std::isfinite(seconds)) {
        sink.append(float_text::format(seconds, float_text::FORMAT_FLOAT64).c_str());
        return;
    }
    seconds = shown_seconds(seconds);
    append_clock(shown_clock(std::fabs(seconds)), seconds < 0.0, sink);
}

void exact_text(double seconds, int32_t offset, text::Sink& sink) {
    double local = seconds + offset;
    if (!(std::fabs(seconds) < LITERAL_LIMIT)) return form_text(local, sink);
    // A negative time is read as its magnitude with a "-" in front. A whole
    // offset moves no float across zero, so the float sum has the exact
    // sum's sign.
    bool negative = local < 0.0;
    if (negative) {
        seconds = -seconds;
        offset = -offset;
    }
    Clock clock = shown_clock(std::fabs(shown_seconds(local)));
    if (!reads_back(clock, seconds, offset)) clock = exact_clock(seconds, offset);
    append_clock(clock, negative, sink);
}

namespace {

using integer::raise_bad_to_arg;
using integer::raise_not_related;

// ---------------------------------------------------------------- make and to

// [hours minutes seconds], any of them left out from the end. Only the hours
// may be negative, and their sign is the whole time's: [-1 30 0] is -1:30:00.
double from_block(const Cell* block) {
    uint32_t count = block::length_from_head(block);
    if (count > 3) raise_bad_to_arg(TYPE_TIME, block);
    double parts[3] = {0.0, 0.0, 0.0};
    for (uint32_t i = 0; i < count; i++) {
        const Cell* element = block::read_at(block, series_index(block) + i);
        uint32_t type = cell_type(element);
        bool seconds = i == 2;
        if (type != TYPE_INTEGER && !(seconds && type == TYPE_FLOAT)) raise_bad_to_arg(TYPE_TIME, element);
        parts[i] = type == TYPE_INTEGER ? double(integer::get(element)) : float_::get(element);
        // The hours take any sign; the others are counted within it.
        if (i > 0 && !(parts[i] >= 0.0 && std::isfinite(parts[i]))) raise_bad_to_arg(TYPE_TIME, element);
    }
    double magnitude = add_fields(std::fabs(parts[0]) * SECONDS_PER_HOUR + parts[1] * SECONDS_PER_MINUTE, parts[2]);
    return parts[0] < 0.0 ? -magnitude : magnitude;
}

// The text loaded as source; it must hold one time! and nothing else.
double from_text(const Cell* text) {
    Cell loaded{};
    if (lexer::scan_string(&loaded, text, -1, {.mode = lexer::Mode::scan}, nullptr, nullptr) == TYPE_ERROR)
        raise_bad_to_arg(TYPE_TIME, text);
    lexer::scan_string(&loaded, text, -1, {}, nullptr, nullptr);
    if (block::length_from_head(&loaded) != 1) raise_bad_to_arg(TYPE_TIME, text);
    const Cell* value = block::read_at(&loaded, series_index(&loaded));
    if (cell_type(value) != TYPE_TIME) raise_bad_to_arg(TYPE_TIME, text);
    return get(value);
}

double from_spec(const Cell* spec_value) {
    uint32_t type = cell_type(spec_value);
    if (is_any_list(type)) return from_block(spec_value);
    if (is_any_string(type)) return from_text(spec_value);
    switch (type) {
    case TYPE_INTEGER: return double(integer::get(spec_value));
    case TYPE_FLOAT:
    case TYPE_PERCENT:
    case TYPE_TIME: return float_::get(spec_value);
    default: raise_bad_to_arg(TYPE_TIME, spec_value);
    }
}

Cell* make(Cell* result, const Cell* spec_value, uint32_t) { return make_at(result, from_spec(spec_value)); }

// ---------------------------------------------------------------- form and mold

void form(const Cell* value, text::Sink& out) { form_text(get(value), out); }

// Text stored to be read back, or /all, keeps every digit the seconds need.
void mold(const Cell* value, text::Sink& out, bool) {
    if (out.all || out.exact) exact_text(get(value), 0, out);
    else form_text(get(value), out);
}

// ---------------------------------------------------------------- fields

// The field a path element selects: 1 to 3, or hour, minute, second.
int32_t path_field(const Cell* element, const Cell* path) {
    int32_t field = -1;
    if (cell_type(element) == TYPE_INTEGER) field = integer::get(element);
    else if (cell_type(element) == TYPE_WORD) field = field_of_word(element, nullptr);
    if (field < FIELD_HOUR || field > FIELD_SECOND)
        fire(err::script::invalid_path, path ? path : &none::constant, element);
    return field;
}

// The field replaced by the new value, the other fields kept as the getters
// show them: the hours and the seconds carry the time's sign, the minutes
// count within it. New seconds are added to the minutes as a literal's are.
double with_field(double seconds, int32_t field, const Cell* value) {
    uint32_t type = cell_type(value);
    bool fits = type == TYPE_INTEGER || (field == FIELD_SECOND && type == TYPE_FLOAT);
    if (!fits) fire(err::script::invalid_arg, value);
    double number = type == TYPE_INTEGER ? double(integer::get(value)) : float_::get(value);
    switch (field) {
    case FIELD_HOUR: return seconds - (hours(seconds) - number) * SECONDS_PER_HOUR;
    case FIELD_MINUTE: {
        double sign = seconds < 0.0 ? -1.0 : 1.0;
        return seconds - sign * (double(minutes(seconds)) - number) * SECONDS_PER_MINUTE;
    }
    default: return add_fields(seconds - seconds_past_minute(seconds), number);
    }
}

// A set changes the parent cell, the path walker's copy of the time: the
// walker stores it back into what held it, which tells that holder's
// handlers and owners.
Cell* eval_path(Cell* parent, const Cell* element, const actions::PathArgs& args) {
    int32_t field = path_field(element, args.path);
    if (args.value == nullptr) return get_field(get(parent), field, parent);
    float_::set(parent, with_field(get(parent), field, args.value));
    return parent;
}

// A field by word, or by an integer, char or logic index numbered by the
// pick dispatcher.
Cell* pick(Cell* value, int32_t index, const Cell* index_cell) {
    int32_t field = cell_type(index_cell) == TYPE_WORD ? field_of_word(index_cell, value) : index;
    if (cell_type(index_cell) != TYPE_WORD && !actions::is_numbered_index(index_cell))
        fire(err::script::invalid_arg, index_cell);
    if (field < FIELD_HOUR || field > FIELD_SECOND) fire(err::script::out_of_range, index_cell);
    return get_field(get(value), field, value);
}

// ---------------------------------------------------------------- arithmetic

// A date! on the right: the date's own addition, the operands swapped.
Cell* add(Cell* value1, Cell* value2) {
    if (cell_type(value2) != TYPE_DATE) return float_::math_op(value1, value2, integer::OP_ADD);
    std::swap(*value1, *value2);
    return actions::add(value1, value2);
}

Cell* subtract(Cell* value1, Cell* value2) {
    if (cell_type(value2) == TYPE_DATE) raise_not_related("subtract", TYPE_TIME);
    return float_::math_op(value1, value2, integer::OP_SUBTRACT);
}

Cell* multiply(Cell* value1, Cell* value2) {
    if (cell_type(value2) == TYPE_TIME) raise_not_related("multiply", TYPE_TIME);
    return float_::math_op(value1, value2, integer::OP_MULTIPLY);
}

// A time divided by a time is their ratio, a float!.
Cell* divide(Cell* value1, Cell* value2) {
    bool ratio = cell_type(value2) == TYPE_TIME;
    float_::math_op(value1, value2, integer::OP_DIVIDE);
    return ratio ? set_type(value1, TYPE_FLOAT) : value1;
}

// float!'s rounding in units of a second, the result always a time!. An
// integer! scale is taken as the float it is, so that the rounded time need
// not fit an integer!.
Cell* round(Cell* value, const actions::RoundArgs& args) {
    const Cell* scale = args.scale;
    if (scale != nullptr && cell_type(scale) == TYPE_MONEY) raise_not_related("round", TYPE_MONEY);
    Cell float_scale{};
    actions::RoundArgs float_args = args;
    if (scale != nullptr && cell_type(scale) == TYPE_INTEGER)
        float_args.scale = float_::make_at(&float_scale, double(integer::get(scale)));
    auto float_round = reinterpret_cast<actions::RoundFn>(registry::action(TYPE_FLOAT, registry::SLOT_ROUND));
    float_round(value, float_args);
    return set_type(value, TYPE_TIME);
}

// The whole seconds past the minute, nudged by a microsecond away from zero
// so that a value shown as a whole second counts as one.
int32_t whole_seconds(const Cell* value) {
    constexpr double NUDGE = 1e-6;
    double seconds = get(value);
    seconds += seconds >= 0.0 ? NUDGE : -NUDGE;
    return integer::truncate(seconds_past_minute(seconds));
}

bool even(const Cell* value) { return (whole_seconds(value) & 1) == 0; }
bool odd(const Cell* value) { return !even(value); }

}  // namespace

void init() {
    using namespace registry;
    register_type(TYPE_TIME, Row()
        .set<SLOT_MAKE>(make)
        .inherit<SLOT_RANDOM>()
        .set<SLOT_TO>(make)
        .set<SLOT_FORM>(form)
        .set<SLOT_MOLD>(mold)
        .set<SLOT_EVAL_PATH>(eval_path)
        .inherit<SLOT_COMPARE>()
        .inherit<SLOT_ABSOLUTE>()
        .set<SLOT_ADD>(add)
        .set<SLOT_DIVIDE>(divide)
        .set<SLOT_MULTIPLY>(multiply)
        .inherit<SLOT_NEGATE>()
        .inherit<SLOT_REMAINDER>()
        .set<SLOT_ROUND>(round)
        .set<SLOT_SUBTRACT>(subtract)
        .set<SLOT_EVEN>(even)
        .set<SLOT_ODD>(odd)
        .set<SLOT_PICK>(pick));
}

}  // namespace vek::time
