/*
 * Turns float64 values into text along two paths. float_to_digits takes the decimal digits and
 * point position from std::to_chars scientific output, and lay_out arranges them as plain or
 * scientific text for float_to_text and percent_to_text. format instead takes "%g"-style text at a
 * mode's precision and scans it for its "e" and ".". While pretty_print is on, it remakes the text
 * once at a lower precision when the tail shows representation error. finish then rewrites the
 * exponent and adds ".0" or "%".
 */
#include "runtime/text/float_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace vek::float_text {

// Read only by format, where it turns on both the near-zero shortcut and the second-precision
// retry.
bool pretty_print = true;
bool full_support = false;

namespace {

// An absolute bound, not a relative one: under pretty_print 1e-17 and -1e-17 both format as "0.0".
constexpr double EPSILON = std::numeric_limits<double>::epsilon();  // 2.220446049250313e-16
constexpr int32_t MAX_DIGITS = 30;

const char* not_finite_text(double value) {
    if (std::isnan(value)) return "1.#NaN";
    return std::signbit(value) ? "-1.#INF" : "1.#INF";
}

void copy_text(char* out, const char* text) { std::memcpy(out, text, std::strlen(text) + 1); }

// Appends the decimal text of n; returns the new end.
char* put_int(char* p, int32_t n) { return std::to_chars(p, p + 12, n).ptr; }

char* put_zeros(char* p, int32_t n) {
    // A negative count writes nothing and leaves p where it is.
    std::memset(p, '0', size_t(std::max(n, 0)));
    return p + std::max(n, 0);
}

char* put(char* p, const char* text, size_t n) {
    std::memcpy(p, text, n);
    return p + n;
}

// ---------------------------------------------------------------- format

bool percent_mode(int32_t mode) { return mode == FORMAT_PERCENT32 || mode == FORMAT_PERCENT64; }

int32_t first_precision(int32_t mode) {
    switch (mode) {
    case FORMAT_FLOAT32:
    case FORMAT_PERCENT32:
    case FORMAT_COORDINATE: return 7;
    case FORMAT_PERCENT64: return 13;
    default: return 16;
    }
}

int32_t retry_precision(int32_t mode) {
    // FLOAT32, SECONDS and COORDINATE retry at 5 digits; every other mode retries at 14.
    return mode == FORMAT_FLOAT32 || mode == FORMAT_SECONDS || mode == FORMAT_COORDINATE ? 5 : 14;
}

// "%.<precision>g" of the value; returns its length.
size_t general_text(char* out, size_t size, double value, int32_t precision) {
    return size_t(std::to_chars(out, out + size, value, std::chars_format::general, precision).ptr - out);
}

size_t first_text(char* out, size_t size, double value, int32_t mode) {
    // SECONDS text comes from float_to_text, so it is already in lay_out's form (no "+" in the
    // exponent) before finish scans it.
    if (mode != FORMAT_SECONDS) return general_text(out, size, value, first_precision(mode));
    FloatText text = float_to_text(value, 6, false);
    copy_text(out, text.c_str());
    return std::strlen(text.c_str());
}

struct Layout {
    size_t length;
    size_t exponent;  // position of "e", or length when there is none
    bool point;       // a "." before the exponent
};

Layout scan(const char* text, size_t length) {
    const char* e = std::find(text, text + length, 'e');
    size_t exponent = size_t(e - text);
    // Only a "." before the "e" counts, so "1e+20" has no point.
    return {length, exponent, std::find(text, e, '.') != e};
}

// Past 16 significant characters the last two digits show the binary
// representation's error (…01, …99) rather than the value.
bool shows_representation_error(const char* text, const Layout& layout) {
    size_t end;
    if (layout.exponent < layout.length) {
        // In exponent form the check applies past 16 characters of mantissa, e.g.
        // "1.2345678901234501e+20" ends its mantissa in "01".
        if (layout.exponent <= 16) return false;
        end = layout.exponent;
    } else {
        const char* digits = text[0] == '-' ? text + 1 : text;
        // A leading zero does not count, so "0.1000000000000001" (18 characters) passes the 17
        // limit and ends in "01".
        size_t limit = digits[0] == '0' ? 17 : 16;
        if (layout.length <= limit) return false;
        end = layout.length;
    }
    return (text[end - 2] == '0' && text[end - 1] == '1') || (text[end - 2] == '9' && text[end - 1] == '9');
}

// The text with its exponent rewritten ("e+20" as "e20", "e-05" as "e-5"),
// ".0" given to whole numbers of the modes that show it, "%" to percents.
FloatText finish(const char* text, const Layout& layout, int32_t mode) {
    FloatText out;
    char* p = put(out.chars.data(), text, layout.exponent);
    // Only FLOAT32 and FLOAT64 add ".0".
    bool marks_whole = !percent_mode(mode) && mode != FORMAT_SECONDS && mode != FORMAT_COORDINATE;
    // The ".0" goes before the exponent, so "1e+20" becomes "1.0e20".
    if (marks_whole && !layout.point) p = put(p, ".0", 2);
    if (layout.exponent < layout.length) {
        const char* q = text + layout.exponent + 1;
        const char* end = text + layout.length;
        // The loop below skips every character below '1' ("+", "-", "0"), so "e-05" keeps only its
        // "-" and then "5".
        bool negative = *q == '-';
        while (q < end && *q < '1') q++;
        *p++ = 'e';
        if (negative) *p++ = '-';
        p = put(p, q, size_t(end - q));
    }
    if (percent_mode(mode)) *p++ = '%';
    *p = '\0';
    return out;
}

}  // namespace

// ---------------------------------------------------------------- digits

Digits float_to_digits(double value, int32_t ndigits, bool point_zero) {
    Digits d{};
    // A NaN is never negative, whatever its sign bit.
    d.negative = std::signbit(value) && !std::isnan(value);
    if (!std::isfinite(value)) {
        d.point = POINT_NOT_FINITE;
        copy_text(d.text, not_finite_text(value));
        return d;
    }
    if (value == 0.0) {
        d.point = POINT_ZERO;
        // A zero of either sign returns a special text with count 0.
        copy_text(d.text, d.negative ? (point_zero ? "-0.0" : "-0") : (point_zero ? "0.0" : "0"));
        return d;
    }
    // to_chars gives the digits as "d.ddde±x"; its shortest form reads back
    // exactly, its fixed precision is correctly rounded (half-even on ties).
    char sci[64];
    double magnitude = std::fabs(value);
    // With ndigits above 0 the precision counts digits after the point, hence ndigits - 1; it is
    // capped at MAX_DIGITS significant digits.
    auto result = ndigits <= 0
                      ? std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific)
                      : std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific,
                                      std::min(ndigits, MAX_DIGITS) - 1);
    const char* end = result.ptr;
    const char* e = std::find(static_cast<const char*>(sci), end, 'e');
    int32_t count = 0;
    for (const char* p = sci; p < e; p++)
        if (*p != '.') d.text[count++] = *p;
    while (count > 1 && d.text[count - 1] == '0') count--;
    // At least one digit is kept, so a value of "1.000e+00" keeps "1".
    d.text[count] = '\0';
    d.count = count;
    int32_t exponent = 0;
    // The exponent is parsed without its sign, which is applied below.
    const char* digits = e + 1 + (e[1] == '+' || e[1] == '-');
    std::from_chars(digits, end, exponent);
    // Point is the exponent plus one: "1.5e+02" gives digits "15" and point 3, i.e. 0.15 x 10^3.
    d.point = (e[1] == '-' ? -exponent : exponent) + 1;
    return d;
}

namespace {

// The float text of digits from float_to_digits, laid out as float_to_text
// says; returns the end of the text written.
char* lay_out(const Digits& d, bool point_zero, char* out) {
    // A special text is copied whole with its own sign, so negative is not applied again.
    if (d.count == 0) return put(out, d.text, std::strlen(d.text));
    const char* digits = d.text;
    int32_t n = d.count;
    int32_t k = d.point;
    char* p = out;
    if (d.negative) *p++ = '-';
    // The exponent shown is k - 1: digits "15" with k 301 give "1.5e300".
    if (k > 17 || k < -6) {
        *p++ = digits[0];
        if (n > 1) {
            *p++ = '.';
            p = put(p, digits + 1, size_t(n - 1));
        } else if (point_zero) {
            p = put(p, ".0", 2);
        }
        *p++ = 'e';
        p = put_int(p, k - 1);
    } else if (k >= 1) {
        if (k >= n) {
            p = put(p, digits, size_t(n));
            // Digits "15" with k 4 give "1500", then ".0" under point_zero.
            p = put_zeros(p, k - n);
            if (point_zero) p = put(p, ".0", 2);
        } else {
            p = put(p, digits, size_t(k));
            *p++ = '.';
            p = put(p, digits + k, size_t(n - k));
        }
    } else {
        // Digits "15" with k -2 give "0.0015".
        p = put(p, "0.", 2);
        p = put_zeros(p, -k);
        p = put(p, digits, size_t(n));
    }
    return p;
}

}  // namespace

FloatText float_to_text(double value, int32_t ndigits, bool point_zero) {
    FloatText out;
    *lay_out(float_to_digits(value, ndigits, point_zero), point_zero, out.chars.data()) = '\0';
    return out;
}

FloatText percent_to_text(double fraction, int32_t ndigits) {
    Digits d = float_to_digits(fraction, ndigits, true);
    if (d.point == POINT_NOT_FINITE) return FloatText::of(d.text);
    // 0.125 has digits "125" and point 0; moving the point to 2 lays out "12.5". A zero keeps its
    // special text, so the result is "0.0%" or "-0.0%".
    if (d.count > 0) d.point += 2;  // the same digits, read as hundredths
    FloatText out;
    // point_zero is off here, so 0.5 gives "50%", not "50.0%".
    char* p = lay_out(d, false, out.chars.data());
    *p++ = '%';
    *p = '\0';
    return out;
}

// ---------------------------------------------------------------- format

FloatText format(double value, int32_t mode) {
    if (!std::isfinite(value)) return FloatText::of(not_finite_text(value));
    // The check is on the magnitude, so a small negative value also reads as zero.
    if (pretty_print && std::fabs(value) < EPSILON)
        return FloatText::of(percent_mode(mode) ? "0%" : mode == FORMAT_COORDINATE ? "0" : "0.0");
    char text[48];
    Layout layout = scan(text, first_text(text, sizeof text - 1, value, mode));
    if (pretty_print && shows_representation_error(text, layout))
        layout = scan(text, general_text(text, sizeof text - 1, value, retry_precision(mode)));
    return finish(text, layout, mode);
}

}  // namespace vek::float_text
