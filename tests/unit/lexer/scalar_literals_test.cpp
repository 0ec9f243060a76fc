// The text of the scalar datatypes that literals make (percent!, time!,
// date!, money!, tuple!, pair!, point2D!, point3D!), their comparisons and
// their registration.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "runtime/actions/dispatch.h"
#include "runtime/core/raise.h"
#include "runtime/core/registry.h"
#include "runtime/core/system.h"
#include "runtime/datatypes/block/array.h"
#include "runtime/datatypes/compound/date.h"
#include "runtime/datatypes/compound/pair.h"
#include "runtime/datatypes/compound/point.h"
#include "runtime/datatypes/compound/tuple.h"
#include "runtime/datatypes/number/float.h"
#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/number/money.h"
#include "runtime/datatypes/number/percent.h"
#include "runtime/datatypes/number/time.h"
#include "tests/unit/support/load_and_mold.h"
#include "tests/unit/support/string_cells.h"
#include "tests/unit/support/support.h"

namespace vek {
namespace {

// Builds one cell of each scalar type through its make_at helper and checks the text it gets from
// the action dispatch's form and mold. It also checks how those values compare through
// compare_values and what the registry holds for each type. Every text check goes through
// formed_within_limit or molded_within_limit, so each row also checks that the sink's limit falls
// by exactly the characters written. The round-trip test loads literal source with load_one before
// molding, so it exercises the lexer and the molders together. The date test that breaks the
// system month list restores the entry before any later formatting runs.
constexpr double INF64 = std::numeric_limits<double>::infinity();
constexpr float INF32 = std::numeric_limits<float>::infinity();
// Large enough that no expected text here is cut short, so the check of the sink's limit after
// each call is exact.
constexpr int32_t LIMIT = 1000;

using test::load_one;

// Through the action dispatch, so that the registered entries are the ones
// tested; the limit must come back lowered by the characters appended.
std::string formed_within_limit(const Cell& value) {
    Cell out = test::output_cell();
    text::Sink sink{.buffer = &out, .limit = LIMIT};
    actions::form(&value, sink);
    std::string text = test::utf8(out);
    // Every expected text in this file is ASCII, so the byte length of the UTF-8 copy equals the
    // number of characters the sink counted.
    EXPECT_EQ(sink.limit, LIMIT - int32_t(text.size())) << text;
    return text;
}

// The `all` flag passes straight into the sink. Only the money rows set it, and there it keeps
// five fraction digits instead of two.
std::string molded_within_limit(const Cell& value, bool all = false) {
    Cell out = test::output_cell();
    text::Sink sink{.buffer = &out, .limit = LIMIT, .all = all};
    actions::mold(&value, sink, false);
    std::string text = test::utf8(out);
    EXPECT_EQ(sink.limit, LIMIT - int32_t(text.size())) << text;
    return text;
}

Cell percent_cell(double fraction) {
    Cell cell{};
    return *percent::make_at(&cell, fraction);
}
Cell time_cell(double seconds) {
    Cell cell{};
    return *time::make_at(&cell, seconds);
}
// A negative seconds value means there is no time part: 0 seconds are passed and the last flag is
// false, so the date molds without "/time". The minutes take the sign of the hours, so (-3, 30)
// gives -210 minutes, shown as -03:30. A zone of hours 0 with negative minutes can't be built this
// way, so those cases call date::make_at directly.
Cell date_cell(int32_t year, int32_t month, int32_t day, double seconds = -1, int32_t zone_hours = 0,
               int32_t zone_minutes = 0) {
    Cell cell{};
    int32_t zone = zone_hours * 60 + (zone_hours < 0 ? -zone_minutes : zone_minutes);
    return *date::make_at(&cell, year, month, day, seconds < 0 ? 0 : seconds, zone, seconds >= 0);
}
Cell tuple_cell(std::initializer_list<uint8_t> bytes) {
    Cell cell{};
    return *tuple::make_at(&cell, bytes.begin(), uint32_t(bytes.size()));
}
Cell pair_cell(int32_t x, int32_t y) {
    Cell cell{};
    return *pair::make_at(&cell, x, y);
}
Cell point_cell(float x, float y) {
    Cell cell{};
    return *point2d::make_at(&cell, x, y);
}
Cell point3_cell(float x, float y, float z) {
    Cell cell{};
    return *point3d::make_at(&cell, x, y, z);
}

// integral and fraction go through strlen, so they must not be null. The currency code is passed
// on as given and may be null.
bool money_from_text(Cell* cell, bool negative, const char* code, const char* integral, const char* fraction) {
    return money::make_at_from_text(cell, negative, code, integral, std::strlen(integral), fraction,
                                    std::strlen(fraction));
}
Cell money_cell(bool negative, const char* code, const char* integral, const char* fraction) {
    Cell cell{};
    // On a failed parse the zeroed cell is still returned, and the failure shows only through this
    // expectation.
    EXPECT_TRUE(money_from_text(&cell, negative, code, integral, fraction)) << integral << "." << fraction;
    return cell;
}

// 1e-20 is 1e-18 percent, which shows as "0%", so tiny fractions round away instead of turning
// into exponent notation.
TEST(ScalarText, PercentShowsTheFractionTimesAHundred) {
    struct Row {
        double fraction;
        const char* text;
    } rows[] = {
        {0.5, "50%"}, {0.123, "12.3%"}, {1.0, "100%"}, {0.007, "0.7%"}, {-0.25, "-25%"}, {1e-20, "0%"},
    };
    for (const Row& row : rows) {
        Cell value = percent_cell(row.fraction);
        EXPECT_EQ(formed_within_limit(value), row.text);
        EXPECT_EQ(molded_within_limit(value), row.text);
    }
}

// The seconds are rounded: 3.14159265 becomes 03.14159, and 59.9999999 rounds up to a full minute
// that carries into the minutes field. Hours have no upper bound, so 1e20 seconds shows as a very
// large hour count. Infinity shows as "1.#INF" instead of a time.
TEST(ScalarText, TimeShowsHoursMinutesAndSixDigitSeconds) {
    struct Row {
        double seconds;
        const char* text;
    } rows[] = {
        {3723.5, "1:02:03.5"},
        {0, "0:00:00"},
        {-90, "-0:01:30"},
        {45296.25, "12:34:56.25"},
        {100 * 3600.0, "100:00:00"},
        {3.14159265, "0:00:03.14159"},
        {59.9999999, "0:01:00"},
        {0.5, "0:00:00.5"},
        {1e-7, "0:00:00"},
        {1e20, "27777777777777776:46:40"},
        {INF64, "1.#INF"},
    };
    for (const Row& row : rows) {
        Cell value = time_cell(row.seconds);
        EXPECT_EQ(formed_within_limit(value), row.text) << row.seconds;
        EXPECT_EQ(molded_within_limit(value), row.text) << row.seconds;
    }
}

// Years below 100 are padded to four digits ("0099"), while 100 is not. A negative year switches
// the separators to "/" and pads after the sign. The hour is never padded ("1:00:00"). A time
// without a zone, or with a zone of 0, molds with no zone suffix.
TEST(ScalarText, DateShowsDayMonthNameYearThenLocalTimeAndZone) {
    struct Row {
        Cell date;
        const char* text;
    } rows[] = {
        {date_cell(2024, 3, 15), "15-Mar-2024"},
        {date_cell(2024, 3, 15, 37800, 5, 30), "15-Mar-2024/10:30:00+05:30"},
        {date_cell(2024, 3, 15, 37800), "15-Mar-2024/10:30:00"},
        {date_cell(2024, 3, 15, 82800, -3, 30), "15-Mar-2024/23:00:00-03:30"},
        {date_cell(2024, 3, 15, 3600, 14, 45), "15-Mar-2024/1:00:00+14:45"},
        {date_cell(99, 1, 1), "1-Jan-0099"},
        {date_cell(100, 1, 1), "1-Jan-100"},
        {date_cell(-44, 3, 15), "15/Mar/-0044"},
        // Seconds past either end of the day carry into the date.
        {date_cell(2023, 12, 31, 25 * 3600.0), "1-Jan-2024/1:00:00"},
        {date_cell(2024, 3, 1, 0, 0, 0), "1-Mar-2024/0:00:00"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(formed_within_limit(row.date), row.text);
        EXPECT_EQ(molded_within_limit(row.date), row.text);
    }
    // Built with make_at directly, because date_cell would read -3600 as "no time". The negative
    // seconds carry back one day, and since 2024 is a leap year, 1 March becomes 29 February.
    Cell before_midnight{};
    date::make_at(&before_midnight, 2024, 3, 1, -3600, 0, true);
    EXPECT_EQ(formed_within_limit(before_midnight), "29-Feb-2024/23:00:00");
}

TEST(ScalarText, DateStoresUtcAndAZoneOfMinutesOnlyCanBeWest) {
    Cell east = date_cell(2024, 3, 15, 37800, 5, 30);
    // +05:30 is 330 minutes, or 19800 seconds, so local 10:30 (37800) is stored as 18000 seconds,
    // which is 05:00 UTC.
    EXPECT_EQ(cell_get_f64(&east), 37800 - 19800);
    // Local 1:00 at +5:00 is 20:00 UTC the day before: the local date stays,
    // the seconds are those into the UTC day.
    Cell early = date_cell(2024, 3, 15, 3600, 5, 0);
    // 3600 - 18000 = -14400 wraps to 86400 - 14400 = 72000 seconds, which is 20:00 UTC. The form
    // still shows the local 1:00.
    EXPECT_EQ(cell_get_f64(&early), 86400 + 3600 - 18000);
    EXPECT_EQ(formed_within_limit(early), "15-Mar-2024/1:00:00+05:00");

    Cell west{};
    // A zone of -30 minutes has no negative hour to carry its sign, so it is passed as total
    // minutes. The stored UTC time is 37800 + 1800 = 39600 seconds.
    date::make_at(&west, 2024, 3, 15, 37800, -30, true);
    EXPECT_EQ(formed_within_limit(west), "15-Mar-2024/10:30:00-00:30");
    EXPECT_EQ(cell_get_f64(&west), 37800 + 1800);

    Cell zone_zero{};
    date::make_at(&zone_zero, 2024, 3, 15, 37800, -10, true);  // no "-00:00"
    EXPECT_EQ(formed_within_limit(zone_zero), "15-Mar-2024/10:30:00");
}

TEST(ScalarText, DateNeedsAStringForItsMonthInTheSystemList) {
    // The month names come from a block in the system fields. Head + 2 is its third entry, the one
    // March dates read.
    Cell* march = block::rs_abs_at(system_fields::months(), series_index(system_fields::months()) + 2);
    Cell saved = *march;
    Cell not_a_name{};
    *march = *integer::make_at(&not_a_name, 3);
    Cell out = test::output_cell();
    Cell date = date_cell(2024, 3, 15);
    text::Sink sink{.buffer = &out, .limit = LIMIT};
    // test::raised runs the lambda and returns the code of the error it raised. The original entry
    // is put back right after, before any expectation, so the later formed_within_limit call sees
    // the real names.
    uint32_t code = test::raised([&] { actions::form(&date, sink); });
    *march = saved;
    EXPECT_EQ(code, error_code(err::script::invalid_months));
    EXPECT_EQ(formed_within_limit(date), "15-Mar-2024");
}

// Form groups the integral digits in threes with an apostrophe; mold does not. Only two fraction
// digits are shown unless `all` is set, and they are cut, not rounded: .99999 shows as .99. The
// currency code is upper-cased. An apostrophe in the integral text is accepted. Leading integral
// zeros are dropped, and fraction digits past five are lost ("1234567" keeps "12345").
TEST(ScalarText, MoneyFormGroupsMoldDoesNotAndAllKeepsFiveDigits) {
    struct Row {
        Cell money;
        const char* form;
        const char* mold;
        const char* mold_all;
    } rows[] = {
        {money_cell(true, "USD", "1234", "5"), "-USD$1'234.50", "-USD$1234.50", "-USD$1234.50000"},
        {money_cell(false, nullptr, "1234567", "891"), "$1'234'567.89", "$1234567.89", "$1234567.89100"},
        {money_cell(false, nullptr, "99999999999999999", "99999"), "$99'999'999'999'999'999.99",
         "$99999999999999999.99", "$99999999999999999.99999"},
        {money_cell(false, nullptr, "123", ""), "$123.00", "$123.00", "$123.00000"},
        {money_cell(false, nullptr, "0", ""), "$0.00", "$0.00", "$0.00000"},
        // A zero amount is never negative.
        {money_cell(true, nullptr, "0", "0"), "$0.00", "$0.00", "$0.00000"},
        {money_cell(false, "eur", "1'000", "33333"), "EUR$1'000.33", "EUR$1000.33", "EUR$1000.33333"},
        {money_cell(false, nullptr, "000000000000000000001", "1234567"), "$1.12", "$1.12", "$1.12345"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(formed_within_limit(row.money), row.form);
        EXPECT_EQ(molded_within_limit(row.money), row.mold);
        EXPECT_EQ(molded_within_limit(row.money, true), row.mold_all);
    }
}

TEST(ScalarText, MoneyFromTextRefusesWhatItCannotHoldAndWritesNothing) {
    struct Row {
        const char* code;
        const char* integral;
        const char* fraction;
    } rows[] = {
        {"XYZ", "1", "0"},                    // not in the currency list
        {nullptr, "123456789012345678", ""},  // an 18th integral digit
        {nullptr, "12a", ""},
        {nullptr, "1", "5x"},
    };
    // Each cell starts as a pair, so any partial write by a refused parse would show up as a
    // change of type.
    for (const Row& row : rows) {
        Cell cell = pair_cell(7, 8);
        EXPECT_FALSE(money_from_text(&cell, false, row.code, row.integral, row.fraction)) << row.integral;
        EXPECT_EQ(cell_type(&cell), TYPE_PAIR) << row.integral;
    }
    // A known code gives a positive index, whatever the case of its letters.
    EXPECT_GT(money::find_currency("usd"), 0);
    EXPECT_EQ(money::find_currency("usd"), money::find_currency("USD"));
}

// Tuples shorter than three parts are padded with zeros ("1.2" becomes "1.2.0"), and twelve parts
// are shown in full. Pairs join x and y with "x" and keep both signs, even at the int32 limits.
// Point coordinates print in the shortest form that gives back the float, such as 0.1f as "0.1";
// 1e-20f shows as "0" in a point3D, and infinities as "1.#INF".
TEST(ScalarText, TuplePairAndPointTexts) {
    struct Row {
        Cell value;
        const char* text;
    } rows[] = {
        {tuple_cell({1, 2, 3}), "1.2.3"},
        {tuple_cell({255, 0, 0, 128}), "255.0.0.128"},
        {tuple_cell({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), "1.2.3.4.5.6.7.8.9.10.11.12"},
        {tuple_cell({1, 2}), "1.2.0"},
        {pair_cell(10, 20), "10x20"},
        {pair_cell(-1, -2), "-1x-2"},
        {pair_cell(-2147483647 - 1, 2147483647), "-2147483648x2147483647"},
        {point_cell(1, 2.5f), "(1, 2.5)"},
        {point_cell(0.1f, 0.2f), "(0.1, 0.2)"},
        {point_cell(-3, 1e20f), "(-3, 1e20)"},
        {point_cell(INF32, -INF32), "(1.#INF, -1.#INF)"},
        {point3_cell(1, 2, 3), "(1, 2, 3)"},
        {point3_cell(0.5f, 1e-20f, 1234567.0f), "(0.5, 0, 1234567)"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(formed_within_limit(row.value), row.text);
        EXPECT_EQ(molded_within_limit(row.value), row.text);
    }
    Cell rgb{}, rgba{};
    // An alpha of -1 leaves the tuple at three bytes; any alpha from 0 up adds a fourth byte.
    EXPECT_EQ(formed_within_limit(*tuple::make_rgba(&rgb, 1, 2, 3, -1)), "1.2.3");
    EXPECT_EQ(formed_within_limit(*tuple::make_rgba(&rgba, 1, 2, 3, 4)), "1.2.3.4");
}

TEST(ScalarText, LiteralsMoldBackAsWritten) {
    const char* literals[] = {
        "50%", "12.5%", "0.7%", "1:02:03.5", "-0:01:30", "100:00:00", "15-Mar-2024",
        "15-Mar-2024/10:30:00+05:30", "1-Jan-2024/1:00:00-00:30", "1-Jan-0099", "15/Mar/-0044",
        "-USD$1234.50", "$0.00", "1.2.3", "1.2.3.4.5.6.7.8.9.10.11.12", "10x20", "-1x-2", "(1, 2.5)",
        "(0.1, 0.2)", "(1, 2, 3)", "(1.#INF, -1.#INF)",
    };
    // Each literal is loaded by the lexer and molded again. The west zone "-00:30" and the padded
    // years have to survive that trip unchanged.
    for (const char* literal : literals) EXPECT_EQ(molded_within_limit(load_one(literal)), literal);
}

// The results are -1, 0 or 1 for an order, and -2 when the two types cannot be compared at all.
// Tuples compare byte by byte as if padded with zeros, so the second byte decides "tuple longer"
// before length matters. Pairs compare x before y. Pair and point2D compare across types. Floats
// that are only near each other are equal but not strictly equal, and 0.0 and -0.0 are strictly
// equal but not the same. A date without a time equals the same date at 0 seconds.
TEST(ScalarCompare, TuplesPairsPointsAndDates) {
    using actions::CompareOp;
    struct Row {
        const char* name;
        Cell a, b;
        CompareOp op;
        int32_t result;
    } rows[] = {
        {"missing tuple bytes count as 0", tuple_cell({1, 2, 3}), tuple_cell({1, 2, 3, 0}), actions::COMP_STRICT_EQUAL, 0},
        {"tuple order", tuple_cell({1, 2, 3}), tuple_cell({1, 2, 4}), actions::COMP_LESSER, -1},
        {"tuple longer", tuple_cell({1, 3, 0}), tuple_cell({1, 2, 9, 9}), actions::COMP_LESSER, 1},
        {"tuple and integer", tuple_cell({1, 2, 3}), pair_cell(1, 2), actions::COMP_EQUAL, -2},
        {"pair by y", pair_cell(1, 2), pair_cell(1, 3), actions::COMP_LESSER, -1},
        {"pair by x first", pair_cell(2, 0), pair_cell(1, 9), actions::COMP_LESSER, 1},
        {"pair with point", pair_cell(1, 2), point_cell(1, 2), actions::COMP_EQUAL, 0},
        {"pair and tuple", pair_cell(1, 2), tuple_cell({1, 2, 3}), actions::COMP_EQUAL, -2},
        {"point with pair", point_cell(1, 2), pair_cell(1, 2), actions::COMP_EQUAL, 0},
        {"point order", point_cell(1, 2), point_cell(1, 3), actions::COMP_LESSER, -1},
        {"point near", point_cell(1.0000001f, 2), point_cell(1, 2), actions::COMP_EQUAL, 0},
        {"point not strictly", point_cell(1.0000001f, 2), point_cell(1, 2), actions::COMP_STRICT_EQUAL, 1},
        {"zeros strictly equal", point_cell(0.0f, 1), point_cell(-0.0f, 1), actions::COMP_STRICT_EQUAL, 0},
        {"zeros not the same", point_cell(0.0f, 1), point_cell(-0.0f, 1), actions::COMP_SAME, 1},
        {"point3D by z", point3_cell(1, 2, 3), point3_cell(1, 2, 4), actions::COMP_LESSER, -1},
        {"point3D and pair", point3_cell(1, 2, 0), pair_cell(1, 2), actions::COMP_EQUAL, -2},
        {"date order", date_cell(2024, 3, 15), date_cell(2024, 3, 16), actions::COMP_LESSER, -1},
        {"date years signed", date_cell(-44, 3, 15), date_cell(2024, 1, 1), actions::COMP_LESSER, -1},
        {"date then time", date_cell(2024, 3, 15, 60), date_cell(2024, 3, 15, 30), actions::COMP_LESSER, 1},
        {"date without time", date_cell(2024, 3, 15), date_cell(2024, 3, 15, 0), actions::COMP_EQUAL, 0},
        {"date and tuple", date_cell(2024, 3, 15), tuple_cell({1, 2, 3}), actions::COMP_EQUAL, -2},
    };
    for (const Row& row : rows) EXPECT_EQ(actions::compare_values(&row.a, &row.b, row.op), row.result) << row.name;
}

// Each type has its own name and its own form and mold entries, none of them float's form.
// percent! shares float's make, to, add, round, power and compare entries. time! shares only
// compare and leaves power unimplemented.
TEST(ScalarRegistration, NamesOwnTextAndWhatPercentAndTimeTakeFromFloat) {
    using registry::action;
    struct Row {
        uint32_t type;
        const char* name;
    } rows[] = {
        {TYPE_PAIR, "pair!"},   {TYPE_PERCENT, "percent!"}, {TYPE_TUPLE, "tuple!"},     {TYPE_TIME, "time!"},
        {TYPE_DATE, "date!"},   {TYPE_MONEY, "money!"},     {TYPE_POINT2D, "point2D!"}, {TYPE_POINT3D, "point3D!"},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(registry::name_table[row.type].name, row.name);
        EXPECT_TRUE(registry::implemented(action(row.type, registry::SLOT_FORM))) << row.name;
        EXPECT_TRUE(registry::implemented(action(row.type, registry::SLOT_MOLD))) << row.name;
        EXPECT_NE(action(row.type, registry::SLOT_FORM), action(TYPE_FLOAT, registry::SLOT_FORM)) << row.name;
    }
    for (uint32_t slot : {registry::SLOT_MAKE, registry::SLOT_TO, registry::SLOT_ADD, registry::SLOT_ROUND,
                          registry::SLOT_POWER, registry::SLOT_COMPARE})
        EXPECT_EQ(action(TYPE_PERCENT, slot), action(TYPE_FLOAT, slot)) << slot;
    EXPECT_EQ(action(TYPE_TIME, registry::SLOT_COMPARE), action(TYPE_FLOAT, registry::SLOT_COMPARE));
    EXPECT_FALSE(registry::implemented(action(TYPE_TIME, registry::SLOT_POWER)));
}

}  // namespace
}  // namespace vek
