// date!: a calendar date with an optional time of day and time zone. Word 1
// of the cell is the packed date, words 2-3 the time as float64 seconds.
//
// Packed date: year (signed) in bits 17-31, month 1-12 in bits 12-15, day
// 1-31 in bits 7-11, the time flag in bit 16 (the date carries a time and a
// zone), the zone in bits 0-6 as sign and magnitude: bit 6 set west of UTC,
// hours in bits 2-5, quarter hours in bits 0-1.
//
// The stored time is the seconds into the UTC day of the date's instant,
// from 0 to below 86400: one float for one instant, whichever zone shows it,
// so that = and the hash see the same bits. The packed word holds the local
// date; the UTC day is that day, or the day before or after it where the
// zone's offset moves the instant across midnight (local_day_shift), decided
// by exact comparisons with whole numbers. A date without the time flag has
// time 0.0 and no zone.
//
// The calendar arithmetic on day numbers is in date_helpers.h.
#pragma once

#include <cstdint>

#include "runtime/core/cell.h"
#include "runtime/datatypes/compound/date_helpers.h"

namespace vek::date {

constexpr uint32_t TIME_FLAG = 1u << 16;
constexpr uint32_t ZONE_BITS = 0x7Fu;
constexpr uint32_t ZONE_WEST = 1u << 6;

// Word 1, the packed date.
inline uint32_t packed_date(const Cell* date) {
    VEK_CHECK_LAYOUT(date, type_in<TYPE_DATE>);
    return date->data1;
}
inline void set_packed_date(Cell* date, uint32_t packed) {
    VEK_CHECK_LAYOUT(date, type_in<TYPE_DATE>);
    date->data1 = packed;
}

inline int32_t year(uint32_t packed) { return int32_t(packed) >> 17; }
inline int32_t month(uint32_t packed) { return int32_t(packed >> 12) & 0xF; }
inline int32_t day(uint32_t packed) { return int32_t(packed >> 7) & 0x1F; }
inline bool has_time(uint32_t packed) { return (packed & TIME_FLAG) != 0; }
// The zone offset of the zone bits in seconds, negative west of UTC.
int32_t zone_seconds(uint32_t packed);
// How many days the local date stands past the UTC day of the seconds into
// it, in a zone of that offset: 1 east of UTC once the seconds reach the
// local midnight (86400 less the offset), -1 west of UTC while they are
// before it (less than minus the offset), else 0.
inline int32_t local_day_shift(double seconds, int32_t offset) {
    if (offset > 0) return seconds >= 86400.0 - offset ? 1 : 0;
    return seconds < -offset ? -1 : 0;
}
// The local time of day of a date, from 0 to below 86400: where the sum of
// its seconds and its zone's offset rounds to the day's end, the float just
// below it.
double local_seconds(const Cell* date);

// The fields that paths, pick and now read, by number.
enum Field : int32_t {
    FIELD_DATE = 1, FIELD_YEAR, FIELD_MONTH, FIELD_DAY, FIELD_ZONE, FIELD_TIME, FIELD_HOUR,
    FIELD_MINUTE, FIELD_SECOND, FIELD_WEEKDAY, FIELD_YEARDAY, FIELD_TIMEZONE, FIELD_WEEK,
    FIELD_ISOWEEK, FIELD_COUNT = FIELD_ISOWEEK
};

// Writes field 1..FIELD_COUNT of the date into out and returns out: the date
// alone, integer!s of the calendar, time!s of the zone and the local time
// (none! for a date without time), the seconds as a float!.
Cell* field_at(Cell* out, const Cell* date, int32_t field);

// Writes a date! (the cell's flags kept): the local time of day in seconds,
// the zone as its offset in minutes, negative west of UTC (counted in
// quarter hours). Days and seconds past the day's end carry. Without the
// time flag the time and the zone are dropped.
Cell* make_at(Cell* cell, int32_t year, int32_t month, int32_t day, double seconds, int32_t zone_minutes,
              bool has_time);

// A time of day as a date literal spells it.
struct ClockText {
    int64_t whole = 0;              // the whole seconds of its hours and minutes
    const char* seconds = nullptr;  // the decimal text of its seconds (digits, an optional point and fraction)
    const char* end = nullptr;      // the end of that text; the text is empty when no seconds are given
};

// Writes a date! with the time flag (the cell's flags kept) at the local time
// of day the clock spells, in the zone of that offset in minutes (as
// make_at). The zone's offset and the whole days are taken off the clock's
// whole seconds before the fraction is added, in one rounding to the stored
// float, so that the text names one instant whatever its zone. Days past the
// day's end carry.
Cell* make_at_clock(Cell* cell, int32_t year, int32_t month, int32_t day, const ClockText& clock, int32_t zone_minutes);

// Writes a date! of the instant at the seconds (from 0 to below 86400) into
// the UTC day of that day number, shown in the zone of the bits (time flag
// and zone bits of a packed word). Raises math overflow when its local date
// is past the calendar's range.
Cell* at_instant(Cell* cell, int32_t utc_day, double seconds, uint32_t time_and_zone);

// A date's seconds as a file records them, and back. Files hold the seconds
// counted from the UTC start of the local date (below 0 east of UTC, from
// 86400 on west of it, where the local day is not the UTC day), which
// readers of every age read; where that count cannot hold a date's seconds
// exactly, the seconds into the UTC day, as dates hold them. The ranges tell
// the two apart, and where they meet they name one instant.
double recorded_seconds(const Cell* date);
// The stored seconds of a date of the packed word from recorded seconds, or
// NaN when they are in the range of neither form. A count from the local
// date's start rounds into the UTC day as an instant always did.
double stored_from_record(uint32_t packed, double recorded);

// Writes a date! with the time flag and zone 0 at h:m:s plus ns
// nanoseconds of that day (file times).
Cell* make_at_ymdhms(Cell* cell, int32_t year, int32_t month, int32_t day, int32_t hours, int32_t minutes,
                     int32_t seconds, int32_t nanoseconds);

// Adds (or subtracts) an integer! of days or a time! of seconds to the date
// in place; a date! subtracted gives the integer! of days from its instant
// to the date's, rounded down, whatever zones the two are shown in.
// Raises script not-related for a date added, invalid-type for another
// operand, math overflow past the calendar's range.
Cell* math(Cell* date, const Cell* operand, bool subtract);
// The time! from date2 to date1 written into result.
Cell* difference(Cell* result, const Cell* date1, const Cell* date2);
// Seconds from 1970-01-01 UTC to the date's instant; a date without time
// stands for the start of its day at UTC.
double epoch_seconds(const Cell* date);
// Unix time of the date, rounded to the nearest second (halves up); raises
// script type-limit (integer!) past the range of integer!.
int32_t to_epoch(const Cell* date);

// A date's instant as = and the orderings compare it and a date's hash takes
// it: the UTC day exactly, then the seconds into it (the stored float as it
// is), so that timestamps a microsecond apart stay apart. Whatever zone a
// date is shown in, and with or without the time flag (a date without a time
// is midnight UTC), one instant has one Instant.
struct Instant {
    double day;      // the day number (date_helpers.h) of the UTC day
    double seconds;  // UTC seconds into that day, from 0 to below 86400; never -0.0
};
Instant instant(const Cell* date);

// Registers date!.
void init();

}  // namespace vek::date
