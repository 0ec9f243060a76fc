#include "runtime/datatypes/compound/date.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "runtime/actions/dispatch.h"
#include "runtime/core/fixed_words.h"
#include "runtime/core/raise.h"
#include "runtime/core/registry.h"
#include "runtime/core/stack.h"
#include "runtime/core/system.h"
#include "runtime/datatypes/block/array.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/number/float.h"
#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/number/time.h"
#include "runtime/datatypes/string/buffer.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/memory/series.h"
#include "runtime/tables/random.h"

namespace vek::date {

namespace {

constexpr uint32_t ZONE_MAGNITUDE = 0x3Fu;  // hours in bits 2-5, quarter hours in bits 0-1
constexpr uint32_t MONTH_NAME_LENGTH = 3;

uint32_t pack(int32_t year, int32_t month, int32_t day) {
    return uint32_t(year) << 17 | uint32_t(month) << 12 | uint32_t(day) << 7;
}

// Sign and magnitude: the whole quarter hours of the offset, west of UTC for
// a negative offset.
uint32_t zone_bits(int32_t minutes) {
    uint32_t magnitude = (uint32_t(std::abs(minutes)) / 15) & ZONE_MAGNITUDE;
    return minutes < 0 && magnitude != 0 ? ZONE_WEST | magnitude : magnitude;
}

using time::SECONDS_PER_DAY;

// The latest local time of day a date shows: the float just below the day's
// end (86400 has an ulp of 2^-36).
constexpr double LAST_OF_DAY = SECONDS_PER_DAY - 0x1p-36;

// The whole days in the seconds taken out of them, so that they end in
// [0, 86400): a sliver below zero that rounds to the day's end once a day is
// added to it is 0:00 of the next day. The quotient may round up across a
// day's end, which the first check sets right.
double carry_whole_days(double* seconds) {
    if (!std::isfinite(*seconds)) fire(err::math::overflow);
    double days = std::floor(*seconds / SECONDS_PER_DAY);
    double rest = *seconds - days * SECONDS_PER_DAY;
    if (rest < 0.0) {
        rest += SECONDS_PER_DAY;
        days--;
    }
    if (rest >= SECONDS_PER_DAY) {
        rest -= SECONDS_PER_DAY;
        days++;
    }
    *seconds = rest + 0.0;  // never -0.0, which = finds equal and must hash alike
    return days;
}

// Seconds into a day from whole seconds (a whole number) and what
// rounded_sum(whole) adds to them, rounded once: the whole days are taken out
// of the whole seconds before the sum is rounded, so that the fraction lands
// on the grid of the seconds into the day and not on that of a longer sum.
// The days taken are added to *day.
template <class RoundedSum>
double seconds_into_day(double whole, RoundedSum rounded_sum, double* day) {
    double days = std::floor(whole / SECONDS_PER_DAY);
    double seconds = rounded_sum(whole - days * SECONDS_PER_DAY);
    if (!(seconds >= 0.0 && seconds < SECONDS_PER_DAY)) {
        // The part past the whole seconds leaves the day too: take its days
        // as well and round again. Rounding to the day's end from below
        // comes back here, and the carry below makes it the next day's 0:00.
        if (!std::isfinite(seconds)) fire(err::math::overflow);
        days += std::floor(seconds / SECONDS_PER_DAY);
        seconds = rounded_sum(whole - days * SECONDS_PER_DAY);
        if (seconds < 0.0) seconds = rounded_sum(whole - --days * SECONDS_PER_DAY);
    }
    *day += days + carry_whole_days(&seconds);
    return seconds;
}

// Stores an instant in the date: the day number of its UTC day and the
// seconds into that day, from 0 to below 86400. The packed word gets the
// local date of that instant in the zone of the bits (time flag and zone).
// Raises math overflow when the local date is past the calendar's range.
void store(Cell* date, double utc_day, double seconds, uint32_t time_and_zone) {
    int32_t local_day = checked_day(utc_day + local_day_shift(seconds, zone_seconds(time_and_zone)));
    set_type(date, TYPE_DATE);
    set_packed_date(date, from_day_number(local_day, time_and_zone));
    cell_set_f64(date, seconds + 0.0);
}

// Stores in the date the local time of day spelled as whole seconds (a whole
// number) plus what rounded_sum adds to whole seconds, on the local day of
// that day number, in the zone of the bits: the zone's offset is taken off
// the whole seconds before the one rounding.
template <class RoundedSum>
void store_local(Cell* date, double local_day, double whole, RoundedSum rounded_sum, uint32_t time_and_zone) {
    double day = local_day;
    double seconds = seconds_into_day(whole - zone_seconds(time_and_zone), rounded_sum, &day);
    store(date, day, seconds, time_and_zone);
}

// store_local of a local time of day as a float: its whole seconds move, its
// fraction is added once.
void store_local_seconds(Cell* date, double local_day, double local, uint32_t time_and_zone) {
    if (!std::isfinite(local)) fire(err::math::overflow);
    double whole = std::floor(local);
    double fraction = local - whole;
    store_local(date, local_day, whole, [fraction](double at) { return at + fraction; }, time_and_zone);
}

// The day number of a date's UTC day.
double utc_day(const Cell* date) {
    uint32_t packed = packed_date(date);
    return day_number(packed) - local_day_shift(cell_get_f64(date), zone_seconds(packed));
}

// The whole seconds from the start of a date's UTC day to the start of its
// local day's clock: the zone's offset, less a day where the local date is
// the next day.
int32_t local_offset(const Cell* date) {
    double seconds = cell_get_f64(date);
    int32_t offset = zone_seconds(packed_date(date));
    return offset - local_day_shift(seconds, offset) * int32_t(SECONDS_PER_DAY);
}

// The seconds counted from the UTC start of the date's local day: below 0 or
// from 86400 on where the local day is not the UTC day.
double seconds_from_local_day(const Cell* date) {
    double seconds = cell_get_f64(date);
    return seconds - local_day_shift(seconds, zone_seconds(packed_date(date))) * SECONDS_PER_DAY;
}

// A date's instant as date minus date counts from it. A date without a time
// is a day of the calendar, which starts at midnight in the zone of the date
// it meets, so that now minus a day counts the days of the user's own
// calendar.
Instant counted_instant(const Cell* date, const Cell* met) {
    Instant at = instant(date);
    if (has_time(packed_date(date)) || !has_time(packed_date(met))) return at;
    int32_t offset = zone_seconds(packed_date(met));
    if (offset > 0) return {at.day - 1, SECONDS_PER_DAY - offset};
    return {at.day, double(-offset)};
}

Cell* init_cell(Cell* cell, uint32_t packed, double seconds) {
    cell->header = TYPE_DATE;
    set_packed_date(cell, packed);
    cell_set_f64(cell, seconds);
    return cell;
}

// ---------------------------------------------------------------- text

char* decimal(char* out, uint32_t value, int width) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (; n < width; width--) *out++ = '0';
    while (n > 0) *out++ = digits[--n];
    return out;
}

void append(const Cell* buffer, const char* text, char* end) {
    string::append_c_string_part(buffer, text, uint32_t(end - text));
}

// The first three characters of the month's name in the system's list.
void append_month_name(const Cell* buffer, int32_t month) {
    const Cell* list = system_fields::months();
    if (month < 1 || uint32_t(month) > block::length_from_head(list)) fire(err::script::invalid_months);
    // A copy on the C++ stack: appending may move the list's buffer.
    Cell name = *block::read_at(list, series_index(list) + uint32_t(month) - 1);
    if (cell_type(&name) != TYPE_STRING) fire(err::script::invalid_months);
    uint32_t length = string::rs_length(&name);
    for (uint32_t i = 0; i < length && i < MONTH_NAME_LENGTH; i++) {
        const SeriesBuffer* letters = read_buffer(&name);
        uint32_t letter = string::get_char(letters->at(series_index(&name) + i), letters->unit());
        string::append_char(series_buffer(buffer), letter);
    }
}

// "+05:30", "-03:30"; nothing for zone 0.
char* zone_text(char* out, uint32_t packed) {
    uint32_t magnitude = packed & ZONE_MAGNITUDE;
    if (magnitude == 0) return out;
    *out++ = packed & ZONE_WEST ? '-' : '+';
    out = decimal(out, magnitude >> 2, 2);
    *out++ = ':';
    return decimal(out, (magnitude & 3) * 15, 2);
}

// The day, the month and the year; "/" separates them when the year is
// negative, so that the year's "-" reads as its sign.
void append_calendar_date(const Cell* buffer, uint32_t packed) {
    int32_t y = year(packed);
    char separator = y < 0 ? '/' : '-';
    char text[16];
    char* out = decimal(text, uint32_t(day(packed)), 1);
    *out++ = separator;
    append(buffer, text, out);
    append_month_name(buffer, month(packed));
    out = text;
    *out++ = separator;
    if (y < 0) *out++ = '-';
    // Two-digit years stay four digits wide: read back, "99" would mean 1999.
    auto magnitude = uint32_t(std::abs(y));
    out = decimal(out, magnitude, magnitude <= 99 ? 4 : 1);
    append(buffer, text, out);
}

// A date's day and local time of day as its text shows them.
struct ShownTime {
    uint32_t packed;  // the packed date whose day is written
    double local;     // the local time of day written after it
};

// The latest time of day whose text stays within the day: 23:59:59.9999.
constexpr double LATEST_SHOWN = time::SECONDS_PER_DAY - 1e-4;

bool last_calendar_day(uint32_t packed) {
    return year(packed) == MAX_YEAR && month(packed) == 12 && day(packed) == 31;
}

// A time of day that its text rounds up to midnight shows as the start of
// the next day, which loads back as the nearest value the text can show
// ("24:00:00" is no time of day). The calendar's last day has no next day:
// there the time shows as the latest text of the day.
ShownTime shown_time(uint32_t packed, double local) {
    double shown = time::shown_seconds(local);
    if (shown < time::SECONDS_PER_DAY) return {packed, shown};
    if (last_calendar_day(packed)) return {packed, LATEST_SHOWN};
    uint32_t next_day = from_day_number(day_number(packed) + 1, packed & (TIME_FLAG | ZONE_BITS));
    return {next_day, shown - time::SECONDS_PER_DAY};
}

}  // namespace

int32_t zone_seconds(uint32_t packed) {
    auto seconds = int32_t(((packed >> 2) & 0xF) * 3600 + (packed & 3) * 900);
    return packed & ZONE_WEST ? -seconds : seconds;
}

// ---------------------------------------------------------------- cells

Cell* make_at(Cell* cell, int32_t year, int32_t month, int32_t day, double seconds, int32_t zone_minutes,
              bool has_time) {
    uint32_t packed = pack(year, month, day);
    if (has_time) {
        store_local_seconds(cell, day_number(packed), seconds, TIME_FLAG | zone_bits(zone_minutes));
    } else {
        set_type(cell, TYPE_DATE);
        set_packed_date(cell, packed);
        cell_set_f64(cell, 0.0);
    }
    return cell;
}

Cell* make_at_clock(Cell* cell, int32_t year, int32_t month, int32_t day, const ClockText& clock,
                    int32_t zone_minutes) {
    auto seconds_text = [&clock](double whole) {
        return time::add_seconds_text(int64_t(whole), clock.seconds, clock.end);
    };
    uint32_t bits = TIME_FLAG | zone_bits(zone_minutes);
    store_local(cell, day_number(pack(year, month, day)), double(clock.whole), seconds_text, bits);
    return cell;
}

Cell* at_instant(Cell* cell, int32_t utc_day, double seconds, uint32_t time_and_zone) {
    store(cell, utc_day, seconds, time_and_zone);
    return cell;
}

Cell* make_at_ymdhms(Cell* cell, int32_t year, int32_t month, int32_t day, int32_t hours, int32_t minutes,
                     int32_t seconds, int32_t nanoseconds) {
    double whole = hours * time::SECONDS_PER_HOUR + minutes * time::SECONDS_PER_MINUTE + seconds;
    double fraction = 1e-9 * nanoseconds;
    store_local(cell, day_number(pack(year, month, day)), whole, [fraction](double at) { return at + fraction; },
                TIME_FLAG);
    return cell;
}

double local_seconds(const Cell* date) {
    double local = cell_get_f64(date) + local_offset(date);
    return local < SECONDS_PER_DAY ? local : LAST_OF_DAY;
}

double stored_from_record(uint32_t packed, double recorded) {
    int32_t offset = zone_seconds(packed);
    if (recorded >= 0.0 && recorded < SECONDS_PER_DAY) return recorded + 0.0;
    if (recorded < 0.0 && recorded >= -offset) {
        // East of UTC, before UTC midnight: the sum rounds as an instant's
        // always did, to the day's end for a sliver, which is the next UTC
        // day's 0:00 on the same local day.
        double seconds = recorded + SECONDS_PER_DAY;
        return seconds < SECONDS_PER_DAY ? seconds : 0.0;
    }
    if (recorded >= SECONDS_PER_DAY && recorded < SECONDS_PER_DAY - offset) return recorded - SECONDS_PER_DAY;  // exact
    return std::numeric_limits<double>::quiet_NaN();
}

double recorded_seconds(const Cell* date) {
    double counted = seconds_from_local_day(date);
    return stored_from_record(packed_date(date), counted) == cell_get_f64(date) ? counted : cell_get_f64(date);
}

// ---------------------------------------------------------------- fields

namespace {

double hours_of(double seconds) { return std::trunc(seconds / time::SECONDS_PER_HOUR); }
double minutes_of(double seconds) {
    return std::floor(std::fmod(std::fabs(seconds), time::SECONDS_PER_HOUR) / time::SECONDS_PER_MINUTE);
}

Cell* time_or_none(Cell* out, bool given, double seconds) {
    return given ? time::make_at(out, seconds) : copy_cell(&none::constant, out);
}

bool same_symbol(const Cell* word, fixed_words::Sym name) {
    return symbol::resolve(word::symbol(word)) == symbol::resolve(fixed_words::symbol(name));
}

// The field of a word, or -1.
int32_t field_of_word(const Cell* word) {
    using fixed_words::Sym;
    static constexpr struct {
        Sym name;
        int32_t field;
    } names[] = {
        {Sym::date, FIELD_DATE},       {Sym::year, FIELD_YEAR},       {Sym::month, FIELD_MONTH},
        {Sym::day, FIELD_DAY},         {Sym::zone, FIELD_ZONE},       {Sym::time, FIELD_TIME},
        {Sym::hour, FIELD_HOUR},       {Sym::minute, FIELD_MINUTE},   {Sym::second, FIELD_SECOND},
        {Sym::weekday, FIELD_WEEKDAY}, {Sym::yearday, FIELD_YEARDAY}, {Sym::julian, FIELD_YEARDAY},
        {Sym::timezone, FIELD_TIMEZONE}, {Sym::week, FIELD_WEEK},     {Sym::isoweek, FIELD_ISOWEEK},
    };
    for (const auto& entry : names)
        if (same_symbol(word, entry.name)) return entry.field;
    return -1;
}

// The field a path element selects; another element raises script
// invalid-path.
int32_t field_of_element(const Cell* path, const Cell* element) {
    int32_t field = -1;
    if (cell_type(element) == TYPE_INTEGER) field = integer::get(element);
    else if (cell_type(element) == TYPE_WORD) field = field_of_word(element);
    if (field < 1 || field > FIELD_COUNT) fire(err::script::invalid_path, path ? path : &none::constant, element);
    return field;
}

}  // namespace

Cell* field_at(Cell* out, const Cell* date, int32_t field) {
    uint32_t packed = packed_date(date);
    double local = local_seconds(date);
    switch (field) {
    case FIELD_DATE: return init_cell(out, packed & ~(TIME_FLAG | ZONE_BITS), 0.0);
    case FIELD_YEAR: return integer::make_at(out, year(packed));
    case FIELD_MONTH: return integer::make_at(out, month(packed));
    case FIELD_DAY: return integer::make_at(out, day(packed));
    case FIELD_ZONE:
    case FIELD_TIMEZONE: return time_or_none(out, has_time(packed), zone_seconds(packed));
    case FIELD_TIME: return time_or_none(out, has_time(packed), local);
    case FIELD_HOUR: return integer::make_at(out, int32_t(hours_of(local)));
    case FIELD_MINUTE: return integer::make_at(out, int32_t(minutes_of(local)));
    case FIELD_SECOND: return float_::make_at(out, std::fmod(local, time::SECONDS_PER_MINUTE));
    case FIELD_WEEKDAY: return integer::make_at(out, weekday(day_number(packed)));
    case FIELD_YEARDAY: return integer::make_at(out, yearday(packed));
    case FIELD_WEEK: return integer::make_at(out, week(packed));
    default: return integer::make_at(out, isoweek(packed));
    }
}

// ---------------------------------------------------------------- setting fields

namespace {

int32_t integer_value(const Cell* value) {
    if (cell_type(value) != TYPE_INTEGER) fire(err::script::invalid_arg, value);
    return integer::get(value);
}

// The date moved to the day number, its time flag, zone and time kept.
void move_to_day(Cell* date, int32_t day_number) {
    set_packed_date(date, from_day_number(day_number, packed_date(date) & (TIME_FLAG | ZONE_BITS)));
}

// The zone bits of an offset: an integer! of whole hours, a time! of hours
// and quarter hours; both taken modulo 16 hours, the sign kept.
uint32_t zone_bits_of(const Cell* value) {
    double seconds;
    if (cell_type(value) == TYPE_INTEGER) seconds = (integer::get(value) % 16) * time::SECONDS_PER_HOUR;
    else if (cell_type(value) == TYPE_TIME) seconds = std::fmod(time::get(value), 16 * time::SECONDS_PER_HOUR);
    else fire(err::script::invalid_arg, value);
    if (!std::isfinite(seconds)) fire(err::script::invalid_arg, value);
    auto quarters = uint32_t(std::fabs(seconds) / 900.0);
    return seconds < 0.0 && quarters != 0 ? ZONE_WEST | quarters : quarters;
}

// The zone replaced; keep_local says the local time of day stays (the instant
// moves), else the instant stays, its seconds untouched, and the local date
// follows.
void set_zone(Cell* date, const Cell* value, bool keep_local) {
    uint32_t bits = TIME_FLAG | zone_bits_of(value);
    uint32_t packed = packed_date(date);
    if (keep_local) {
        double local = has_time(packed) ? local_seconds(date) : 0.0;
        store_local_seconds(date, day_number(packed), local, bits);
    } else {
        store(date, utc_day(date), cell_get_f64(date), bits);
    }
}

// The local time of day with one clock field replaced, as time! paths set
// it; the date follows when it leaves the day. The hour and the minute move
// the whole seconds and keep the fraction; new seconds are added to the
// minute as a date literal's are.
void set_clock_field(Cell* date, int32_t field, const Cell* value) {
    uint32_t packed = packed_date(date);
    double local = has_time(packed) ? local_seconds(date) : 0.0;
    double whole = std::floor(local);
    double fraction = local - whole;
    auto plus_fraction = [fraction](double at) { return at + fraction; };
    uint32_t bits = TIME_FLAG | (packed & ZONE_BITS);
    double day = day_number(packed);
    if (field == FIELD_HOUR) {
        whole -= (std::floor(local / time::SECONDS_PER_HOUR) - integer_value(value)) * time::SECONDS_PER_HOUR;
        store_local(date, day, whole, plus_fraction, bits);
    } else if (field == FIELD_MINUTE) {
        double minutes = std::floor(std::fmod(local, time::SECONDS_PER_HOUR) / time::SECONDS_PER_MINUTE);
        whole -= (minutes - integer_value(value)) * time::SECONDS_PER_MINUTE;
        store_local(date, day, whole, plus_fraction, bits);
    } else {
        double seconds;
        if (cell_type(value) == TYPE_INTEGER) seconds = integer::get(value);
        else if (cell_type(value) == TYPE_FLOAT) seconds = float_::get(value);
        else fire(err::script::invalid_arg, value);
        double minute = whole - std::fmod(whole, time::SECONDS_PER_MINUTE);
        store_local(date, day, minute, [seconds](double at) { return time::add_fields(at, seconds); }, bits);
    }
}

void set_time(Cell* date, const Cell* value) {
    uint32_t packed = packed_date(date);
    if (cell_type(value) == TYPE_NONE) {
        init_cell(date, packed & ~(TIME_FLAG | ZONE_BITS), 0.0);
        return;
    }
    if (cell_type(value) != TYPE_TIME) fire(err::script::invalid_arg, value);
    double seconds = time::get(value);
    uint32_t bits = TIME_FLAG | (packed & ZONE_BITS);
    store_local(date, day_number(packed), 0.0, [seconds](double at) { return time::add_fields(at, seconds); }, bits);
}

void set_field(Cell* date, int32_t field, const Cell* value) {
    uint32_t packed = packed_date(date);
    switch (field) {
    case FIELD_DATE:
        // Only the calendar date: the time flag, zone and time stay this
        // date's own, so that a date without time keeps time 0.
        if (cell_type(value) != TYPE_DATE) fire(err::script::invalid_arg, value);
        move_to_day(date, day_number(packed_date(value)));
        return;
    case FIELD_YEAR: move_to_day(date, day_number_of(integer_value(value), month(packed), day(packed))); return;
    case FIELD_MONTH: move_to_day(date, day_number_of(year(packed), integer_value(value), day(packed))); return;
    case FIELD_DAY: move_to_day(date, day_number_of(year(packed), month(packed), integer_value(value))); return;
    case FIELD_ZONE: set_zone(date, value, true); return;
    case FIELD_TIMEZONE: set_zone(date, value, false); return;
    case FIELD_TIME: set_time(date, value); return;
    case FIELD_HOUR:
    case FIELD_MINUTE:
    case FIELD_SECOND: set_clock_field(date, field, value); return;
    case FIELD_WEEKDAY: set_weekday(date, integer_value(value)); return;
    case FIELD_YEARDAY: set_yearday(date, integer_value(value)); return;
    case FIELD_WEEK: set_sunday_week(date, integer_value(value)); return;
    default: set_week(date, integer_value(value)); return;
    }
}

}  // namespace

// ---------------------------------------------------------------- arithmetic

Cell* math(Cell* date, const Cell* operand, bool subtract) {
    uint32_t packed = packed_date(date);
    double sign = subtract ? -1.0 : 1.0;
    switch (cell_type(operand)) {
    case TYPE_INTEGER: {
        int32_t day = checked_day(day_number(packed) + sign * integer::get(operand));
        return init_cell(date, from_day_number(day, packed & (TIME_FLAG | ZONE_BITS)), cell_get_f64(date));
    }
    case TYPE_TIME: {
        double seconds = cell_get_f64(date) + sign * time::get(operand);
        double day = utc_day(date) + carry_whole_days(&seconds);
        store(date, day, seconds, TIME_FLAG | (packed & ZONE_BITS));
        return date;
    }
    case TYPE_DATE: {
        if (!subtract) integer::raise_not_related("add", TYPE_DATE);
        // Whole days from the operand's instant to the date's, rounded down:
        // the days between the UTC days, one less when the date's seconds
        // are still before the operand's. A count of days, not a day: any
        // two dates are less than 2^24 days apart, which an integer! holds.
        Instant to = counted_instant(date, operand), from = counted_instant(operand, date);
        return integer::make_at(date, int32_t(to.day - from.day) - (to.seconds < from.seconds ? 1 : 0));
    }
    default: integer::raise_invalid_type(cell_type(operand));
    }
}

Cell* difference(Cell* result, const Cell* date1, const Cell* date2) {
    Instant to = instant(date1), from = instant(date2);
    return time::make_at(result, (to.day - from.day) * SECONDS_PER_DAY + (to.seconds - from.seconds));
}

double epoch_seconds(const Cell* date) {
    Instant at = instant(date);
    return (at.day - UNIX_EPOCH_DAY) * SECONDS_PER_DAY + at.seconds;
}

int32_t to_epoch(const Cell* date) {
    // Rounded to the nearest second, halves up, before 1970 as after it.
    double seconds = std::floor(epoch_seconds(date) + 0.5);
    if (!(seconds >= INT32_MIN && seconds <= INT32_MAX)) {
        Cell datatype = integer::datatype_value(TYPE_INTEGER);
        fire(err::script::type_limit, &datatype);
    }
    return int32_t(seconds);
}

// ---------------------------------------------------------------- make and to

namespace {

// The slots of the block a date is made from, in the order the values come.
enum Slot { DAY, MONTH, YEAR, HOUR, MINUTE, SECONDS, TIME, ZONE_HOURS, ZONE_MINUTES, ZONE_TIME, SLOTS };

struct Step {
    int8_t next;  // -1: the value is refused
    int8_t slot;
};

// Per state: the step an integer!, a time! and a float! take.
constexpr Step STEPS[14][3] = {
    {{1, DAY}, {-1, 0}, {-1, 0}},            {{2, MONTH}, {-1, 0}, {-1, 0}},
    {{3, YEAR}, {-1, 0}, {-1, 0}},           {{8, HOUR}, {4, TIME}, {-1, 0}},
    {{6, ZONE_HOURS}, {5, ZONE_TIME}, {-1, 0}}, {{-1, 0}, {-1, 0}, {-1, 0}},
    {{7, ZONE_MINUTES}, {-1, 0}, {-1, 0}},   {{-1, 0}, {-1, 0}, {-1, 0}},
    {{9, MINUTE}, {-1, 0}, {-1, 0}},         {{10, SECONDS}, {-1, 0}, {10, SECONDS}},
    {{12, ZONE_HOURS}, {11, ZONE_TIME}, {-1, 0}}, {{-1, 0}, {-1, 0}, {-1, 0}},
    {{13, ZONE_MINUTES}, {-1, 0}, {-1, 0}},  {{-1, 0}, {-1, 0}, {-1, 0}},
};

struct BlockSpec {
    double values[SLOTS] = {};
    bool given[SLOTS] = {};
    uint32_t count = 0;
};

int32_t days_in_month(int32_t y, int32_t m) {
    static constexpr int32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap_year(y) ? 29 : days[m - 1];
}

[[noreturn]] void bad_spec(const Cell* spec_value) { integer::raise_bad_to_arg(TYPE_DATE, spec_value); }

BlockSpec read_block(const Cell* block) {
    BlockSpec spec_value;
    int32_t state = 0;
    uint32_t length = block::length_from_head(block);
    for (uint32_t i = 0; i < length; i++) {
        const Cell* value = block::read_at(block, series_index(block) + i);
        int column;
        double number;
        switch (cell_type(value)) {
        case TYPE_INTEGER: column = 0, number = integer::get(value); break;
        case TYPE_TIME: column = 1, number = time::get(value); break;
        case TYPE_FLOAT: column = 2, number = float_::get(value); break;
        default: bad_spec(block);
        }
        Step step = STEPS[state][column];
        if (step.next < 0 || !std::isfinite(number)) bad_spec(block);
        spec_value.values[step.slot] = number;
        spec_value.given[step.slot] = true;
        state = step.next;
    }
    spec_value.count = length;
    if (length < 3) bad_spec(block);
    return spec_value;
}

// The zone bits of the given zone, refused beyond 15:45 either way.
uint32_t spec_zone_bits(const BlockSpec& spec_value, const Cell* block) {
    double seconds = spec_value.given[ZONE_TIME]
        ? spec_value.values[ZONE_TIME]
        : spec_value.values[ZONE_HOURS] * time::SECONDS_PER_HOUR +
              std::copysign(spec_value.values[ZONE_MINUTES] * time::SECONDS_PER_MINUTE, spec_value.values[ZONE_HOURS]);
    if (spec_value.values[ZONE_MINUTES] < 0.0) bad_spec(block);
    auto quarters = std::fabs(seconds) / 900.0;
    if (quarters >= 64.0) bad_spec(block);
    auto magnitude = uint32_t(quarters);
    return seconds < 0.0 && magnitude != 0 ? ZONE_WEST | magnitude : magnitude;
}

// The time a block gives: whole seconds of its hours and minutes, and the
// seconds (or the whole time) added to them as their shortest decimal, as a
// time literal's fields are.
struct SpecClock {
    double whole;    // hours x 3600 + minutes x 60, or 0 for a time given whole
    double seconds;  // the seconds field, or the time
};

SpecClock spec_clock(const BlockSpec& spec_value) {
    const double* values = spec_value.values;
    if (spec_value.given[TIME]) return {0.0, values[TIME]};
    return {values[HOUR] * time::SECONDS_PER_HOUR + values[MINUTE] * time::SECONDS_PER_MINUTE, values[SECONDS]};
}

// A date! from a block of day, month and year (or year, month and day), a
// time (or hour, minute and seconds) and a zone (or zone hours and
// minutes). strict refuses values that would carry; otherwise they carry.
Cell* from_block(Cell* result, const Cell* block, bool strict) {
    BlockSpec spec_value = read_block(block);
    if (spec_value.values[DAY] > 99 && spec_value.values[DAY] > spec_value.values[YEAR]) std::swap(spec_value.values[DAY], spec_value.values[YEAR]);
    double y = spec_value.values[YEAR], m = spec_value.values[MONTH], d = spec_value.values[DAY];
    SpecClock clock = spec_clock(spec_value);
    if (strict) {
        double seconds = time::add_fields(clock.whole, clock.seconds);
        bool calendar = y >= MIN_YEAR && y <= MAX_YEAR && m >= 1 && m <= 12 && d >= 1 &&
                        d <= days_in_month(int32_t(y), int32_t(m));
        bool in_day = seconds >= 0.0 && seconds < time::SECONDS_PER_DAY &&
                      (!spec_value.given[HOUR] || (hours_of(seconds) == spec_value.values[HOUR] &&
                                                   minutes_of(seconds) == spec_value.values[MINUTE]));
        if (!calendar || !in_day) bad_spec(block);
    }
    bool timed = spec_value.count > 3;
    uint32_t bits = timed ? TIME_FLAG | spec_zone_bits(spec_value, block) : 0;
    int32_t n = day_number_of(int64_t(y), int64_t(m), int64_t(d));
    if (!timed) return init_cell(result, from_day_number(n, 0), 0.0);
    double seconds = clock.seconds;
    store_local(result, n, clock.whole, [seconds](double at) { return time::add_fields(at, seconds); }, bits);
    return result;
}

// Unix time: whole days from 1 January 1970 and the seconds left, UTC.
Cell* from_epoch(Cell* result, int32_t seconds) {
    return at_instant(result, UNIX_EPOCH_DAY + floor_div(seconds, 86400), floor_mod(seconds, 86400), TIME_FLAG);
}

Cell* make(Cell* result, const Cell* spec_value, uint32_t) {
    switch (cell_type(spec_value)) {
    case TYPE_DATE: return copy_cell(spec_value, result);
    case TYPE_BLOCK:
    case TYPE_PAREN:
    case TYPE_HASH: return from_block(result, spec_value, true);
    default: bad_spec(spec_value);
    }
}

Cell* to(Cell* result, const Cell* spec_value, uint32_t) {
    switch (cell_type(spec_value)) {
    case TYPE_DATE: return copy_cell(spec_value, result);
    case TYPE_BLOCK:
    case TYPE_PAREN:
    case TYPE_HASH: return from_block(result, spec_value, false);
    case TYPE_INTEGER: return from_epoch(result, integer::get(spec_value));
    default: bad_spec(spec_value);
    }
}

}  // namespace

// ---------------------------------------------------------------- actions

namespace {

// 15-Mar-2024, 15-Mar-2024/10:30:00+05:30: the month's name from the
// system's month list. exact writes a time that reads back as the very
// stored seconds, on the date's own day, where the shown text would cut
// digits off.
void write_text(const Cell* value, text::Sink& out, bool exact) {
    const Cell* buffer = out.buffer;
    uint32_t packed = packed_date(value);
    uint32_t before = string::buffer_length(buffer);
    ShownTime shown = has_time(packed) && !exact ? shown_time(packed, local_seconds(value)) : ShownTime{packed, 0.0};
    append_calendar_date(buffer, shown.packed);
    if (has_time(packed)) {
        string::append_c_string(buffer, "/");
        // A sink of its own: the whole date is charged to the limit below.
        text::Sink clock{.buffer = buffer};
        if (exact) time::exact_text(cell_get_f64(value), local_offset(value), clock);
        else time::form_text(shown.local, clock);
        char text[8];
        append(buffer, text, zone_text(text, packed));
    }
    out.limit -= int32_t(string::buffer_length(buffer) - before);
}

void form(const Cell* value, text::Sink& out) { write_text(value, out, false); }

// Text stored to be read back, or /all, keeps every digit of the time; else
// mold gives form's text.
void mold(const Cell* value, text::Sink& out, bool) { write_text(value, out, out.all || out.exact); }

// Dates compare by their instants: the UTC day exactly, then the seconds
// into it, near-equal for = and find. strict-equal? asks for the same instant
// exactly, zone and time flag too; same? for the same packed word and time
// bits. Another datatype is not comparable.
int32_t compare(const Cell* value1, const Cell* value2, int32_t op) {
    if (cell_type(value2) != TYPE_DATE) return -2;
    if (op == actions::COMP_SAME) return same_payload(value1, value2) ? 0 : 1;
    Instant a = instant(value1), b = instant(value2);
    bool same_day = a.day == b.day;
    switch (op) {
    case actions::COMP_STRICT_EQUAL: {
        uint32_t shown = TIME_FLAG | ZONE_BITS;
        bool same_shown = (packed_date(value1) & shown) == (packed_date(value2) & shown);
        return same_day && a.seconds == b.seconds && same_shown ? 0 : 1;
    }
    case actions::COMP_EQUAL:
    case actions::COMP_NOT_EQUAL:
    case actions::COMP_FIND: return same_day && float_::near_equal(a.seconds, b.seconds) ? 0 : 1;
    default: break;
    }
    if (!same_day) return a.day < b.day ? -1 : 1;
    return (a.seconds > b.seconds) - (a.seconds < b.seconds);
}

}  // namespace

// The seconds are held into the UTC day already: only the day moves from
// the local date's to the UTC day's.
Instant instant(const Cell* date) { return {utc_day(date), cell_get_f64(date)}; }

namespace {

// A random day number from 0 to the date's own less one; with a time, also a
// random zone and a random time of day in steps of 24 seconds.
Cell* random(Cell* value, bool seed, bool secure, bool) {
    uint32_t packed = packed_date(value);
    if (seed) {
        // The seconds as counted from the local day, as seeds were always taken.
        random::seed(int32_t(packed + uint32_t(int64_t(std::trunc(seconds_from_local_day(value))))));
        return set_type(value, TYPE_UNSET);
    }
    int32_t n = checked_day(double(random::integer(day_number(packed), secure)) - 1);
    if (!has_time(packed)) return init_cell(value, from_day_number(n, 0), 0.0);
    uint32_t zone = uint32_t(secure ? random::next_secure() : random::next()) & ZONE_BITS;
    if ((zone & ZONE_MAGNITUDE) == 0) zone = 0;
    double r = random::fraction(secure);
    store_local(value, n, std::floor(r * 3600) * 24, [](double at) { return at; }, TIME_FLAG | zone);
    return value;
}

Cell* add(Cell* value1, Cell* value2) { return math(value1, value2, false); }
Cell* subtract(Cell* value1, Cell* value2) { return math(value1, value2, true); }

// A field by word, or by an integer, char or logic index numbered by the
// pick dispatcher: an unknown word raises script cannot-use, a number
// outside the fields out-of-range.
Cell* pick(Cell* date, int32_t number, const Cell* index) {
    int32_t field;
    if (actions::is_numbered_index(index)) {
        field = number;
        if (field < 1 || field > FIELD_COUNT) fire(err::script::out_of_range, index);
    } else if (cell_type(index) == TYPE_WORD) {
        field = field_of_word(index);
        if (field < 0) fire(err::script::cannot_use, index, date);
    } else {
        fire(err::script::invalid_arg, index);
    }
    return field_at(stack::push_cell(), date, field);
}

// Reads a field, or sets it in the date in place and answers the value set.
Cell* eval_path(Cell* parent, const Cell* element, const actions::PathArgs& args) {
    int32_t field = field_of_element(args.path, element);
    if (!args.value) return field_at(stack::push_cell(), parent, field);
    set_field(parent, field, args.value);
    return const_cast<Cell*>(args.value);
}

}  // namespace

void init() {
    using namespace registry;
    register_type(TYPE_DATE, Row()
        .set<SLOT_MAKE>(make)
        .set<SLOT_RANDOM>(random)
        .set<SLOT_TO>(to)
        .set<SLOT_FORM>(form)
        .set<SLOT_MOLD>(mold)
        .set<SLOT_EVAL_PATH>(eval_path)
        .set<SLOT_COMPARE>(compare)
        .set<SLOT_ADD>(add)
        .set<SLOT_SUBTRACT>(subtract)
        .set<SLOT_PICK>(pick));
}

}  // namespace vek::date
