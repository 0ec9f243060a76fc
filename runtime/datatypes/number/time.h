// time!: a signed duration or time of day, held as float64 seconds in words
// 2-3 (negative for negative durations, no upper bound), laid out as float!,
// its parent. Its text is hours:minutes:seconds; the text writer and the
// field helpers also serve the time part of date!.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/cell.h"
#include "runtime/text/sink.h"

namespace vek::time {

constexpr double SECONDS_PER_HOUR = 3600.0;
constexpr double SECONDS_PER_MINUTE = 60.0;
constexpr double SECONDS_PER_DAY = 86400.0;

// The fields that path access and pick select (also on the time of a date!).
constexpr int32_t FIELD_HOUR = 1;
constexpr int32_t FIELD_MINUTE = 2;
constexpr int32_t FIELD_SECOND = 3;

// Writes a time! of that many seconds (the cell's flags kept) and returns the
// cell.
Cell* make_at(Cell* cell, double seconds);
// A new time! appended at the block's tail.
Cell* make_in(const Cell* block, double seconds);
// A new time! pushed on the argument stack.
Cell* push(double seconds);
inline double get(const Cell* cell) {
    VEK_CHECK_LAYOUT(cell, type_in<TYPE_TIME>);
    return cell_get_f64(cell);
}

// The whole hours, truncated toward zero (-1 for -1:30:15). A float: the
// hours of a huge time do not fit an integer.
double hours(double seconds);
// The whole minutes past the hour of the magnitude, 0 to 59 (0 for an
// infinite or NaN time).
int32_t minutes(double seconds);
// The seconds past the minute, with the value's sign (-15.0 for -1:30:15).
double seconds_past_minute(double seconds);

// The seconds as their text shows them: a time whose seconds round up to the
// next whole minute at six significant digits is that minute (59.9999999 is
// 60.0, -119.9999999 is -120.0), so that the carry reaches the minutes and
// the hours; any other time is returned as it is.
double shown_seconds(double seconds);

// A time literal holds less than this many seconds (2^57, about 40 thousand
// billion hours): below it the lexer reads a time's fields exactly, as whole
// numbers of seconds and the decimal text of the seconds.
constexpr double LITERAL_LIMIT = 144115188075855872.0;

// The longest text of a seconds field that add_seconds_text reads: two
// digits, the point and the 340 fraction digits that the smallest float's
// exact text needs, with room to spare.
constexpr size_t SECONDS_TEXT_MAX = 360;

// The seconds that a time's fields spell: the whole seconds of the hours and
// minutes (less a date's zone offset, so of either sign) plus the decimal
// text of the seconds (digits with "'" separators, an optional point and
// fraction, no sign, at most SECONDS_TEXT_MAX bytes), added exactly and
// rounded once to the nearest float. So every spelling of one time (0:01:38.433,
// 0:0:98.433) is the same float, the one to time! 98.433 makes. The whole
// and the seconds' whole part must stay below 2^62 in magnitude each.
double add_seconds_text(int64_t whole, const char* seconds, const char* end);
// As add_seconds_text, the seconds given as a float of either sign and taken
// as the shortest decimal that reads back as it (38.433, not its float's
// binary value), so that [0 1 38.433] makes 0:01:38.433; whole is a whole
// number of seconds. Fields past 2^53 are added as floats.
double add_fields(double whole, double seconds);

// Writes the field of the seconds into out and returns out: the hour and the
// minute as integer!, the second as float!. An hour beyond integer! raises
// math overflow.
Cell* get_field(double seconds, int32_t field, Cell* out);
// The field a word names: hour, minute or second, in any letter case. For
// another word -1, or, when a time! value is given, script cannot-use with
// the word and the value.
int32_t field_of_word(const Cell* word, const Cell* value);

// Appends the text of the seconds to the sink (1:02:03.5, -0:01:30,
// 0:00:03.14159: six significant digits of seconds; 0:59:59.9999999 reads
// 1:00:00, the nearest time the text can show).
void form_text(double seconds, text::Sink& sink);

// Appends the text of the time seconds + offset (offset: a date's zone, 0 for
// a time) that the lexer reads back, its offset taken off, as the very float
// seconds: form_text's text where it does, else the fewest digits of the
// seconds that do (0:00:59.9999995, 0:00:00.000000001). A time of
// LITERAL_LIMIT seconds or more, infinite or NaN has no such text: it gets
// form_text's.
void exact_text(double seconds, int32_t offset, text::Sink& sink);

// Registers time!; float! must be registered first.
void init();

}  // namespace vek::time
