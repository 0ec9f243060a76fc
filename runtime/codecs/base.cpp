// Base 58 treats the bytes as one big number, which costs time quadratic in
// its length: the arithmetic works on 32-bit limbs, four bytes or five digits
// at a time, to keep the constant small.
#include "runtime/codecs/base.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vek::codecs {

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
constexpr char BASE58_DIGITS[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr char BASE64_DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint64_t BASE58_5 = 58ull * 58 * 58 * 58 * 58;  // five digits to a limb

bool ascii_blank(uint32_t c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool control(uint32_t c) { return c <= ' '; }
bool wide_blank(uint32_t c) { return c == '\b' || c == '\f' || c == '\'' || ascii_blank(c); }

using Blank = bool (*)(uint32_t);

Blank blanks_of(int base, BaseRules rules) {
    if (base == 58 || base == 64) return wide_blank;
    return rules == BaseRules::literal ? ascii_blank : control;
}

// The code points of the text that are neither blanks nor in a comment.
class Reader {
public:
    Reader(Units text, Blank blank) : text_(text), blank_(blank) {}

    // The next code point and its index; false at the end of the text.
    bool next(uint32_t* c, size_t* at) {
        while (i_ < text_.count) {
            *at = i_;
            *c = unit(i_++);
            if (*c > '\'' && *c != ';') return true;  // above every blank
            if (*c == ';') {
                while (i_ < text_.count && unit(i_) != '\n') i_++;
            } else if (!blank_(*c)) {
                return true;
            }
        }
        return false;
    }
    // The code point just after the last one next() answered, unskipped.
    bool followed_by(uint32_t c) const { return i_ < text_.count && unit(i_) == c; }
    void step() { i_++; }
    // The bytes from the next code unit on, for text of one byte units
    // (else none), which the caller may read ahead in and skip() past.
    const uint8_t* rest(size_t* count) const {
        *count = text_.width == 1 ? text_.count - i_ : 0;
        return static_cast<const uint8_t*>(text_.data) + i_;
    }
    size_t index() const { return i_; }
    void skip(size_t n) { i_ += n; }

private:
    uint32_t unit(size_t i) const {
        const auto* p = static_cast<const uint8_t*>(text_.data) + i * text_.width;
        if (text_.width == 1) return *p;
        if (text_.width == 2) {
            uint16_t u;
            std::memcpy(&u, p, 2);
            return u;
        }
        uint32_t u;
        std::memcpy(&u, p, 4);
        return u;
    }

    Units text_;
    Blank blank_;
    size_t i_ = 0;
};

// Where a decoder writes: a buffer that the caller sized with
// decoded_size_bound.
struct Out {
    uint8_t* end;  // one past the last byte written
    void put(uint8_t byte) { *end++ = byte; }
};

constexpr Decoded valid{true, 0};
Decoded invalid(size_t at) { return {false, at}; }

// Each code point's value as a digit of the alphabet, -1 for none. The table
// covers every byte, so that a byte needs no range check.
struct DigitTable {
    int8_t value[256];
    explicit constexpr DigitTable(const char* digits) : value() {
        for (int8_t& v : value) v = -1;
        for (int8_t i = 0; digits[i]; i++) value[uint8_t(digits[i])] = i;
    }
    int32_t operator()(uint32_t c) const { return c < 256 ? value[c] : -1; }
};

constexpr DigitTable base58_value(BASE58_DIGITS);
constexpr DigitTable base64_value(BASE64_DIGITS);

// ---------------------------------------------------------------- bases 2 and 16

Decoded decode_base2(Reader& reader, Out& out) {
    uint32_t byte = 0, digits = 0;
    size_t group = 0;
    uint32_t c;
    for (size_t at; reader.next(&c, &at);) {
        if (c != '0' && c != '1') return invalid(at);
        if (digits == 0) group = at;
        byte = byte << 1 | (c - '0');
        if (++digits == 8) {
            out.put(uint8_t(byte));
            byte = digits = 0;
        }
    }
    return digits ? invalid(group) : valid;
}

Decoded decode_base16(Reader& reader, BaseRules rules, Out& out) {
    int32_t high = -1;
    size_t pending = 0;
    uint32_t c;
    for (size_t at; reader.next(&c, &at);) {
        int32_t digit = hex_digit(c);
        if (digit < 0) return invalid(at);
        if (high < 0) {
            high = digit;
            pending = at;
            continue;
        }
        out.put(uint8_t(high << 4 | digit));
        high = -1;
    }
    return high >= 0 && rules != BaseRules::hex_name ? invalid(pending) : valid;
}

// ---------------------------------------------------------------- base 64

// The two digits of every 12 bits, so that a group of three bytes takes two
// look-ups.
struct DigitPairs {
    std::array<uint8_t, 2> pair[4096];
    constexpr DigitPairs() : pair() {
        for (uint32_t bits = 0; bits < 4096; bits++)
            pair[bits] = {uint8_t(BASE64_DIGITS[bits >> 6]), uint8_t(BASE64_DIGITS[bits & 63])};
    }
};
constexpr DigitPairs base64_pairs;

uint8_t* encode_base64(uint8_t* out, const uint8_t* bytes, size_t n) {
    size_t i = 0;
    for (; i + 3 <= n; i += 3, out += 4) {
        uint32_t group = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        std::memcpy(out, base64_pairs.pair[group >> 12].data(), 2);
        std::memcpy(out + 2, base64_pairs.pair[group & 4095].data(), 2);
    }
    if (i == n) return out;
    bool two = n - i == 2;
    uint32_t group = uint32_t(bytes[i]) << 16 | (two ? uint32_t(bytes[i + 1]) << 8 : 0);
    *out++ = uint8_t(BASE64_DIGITS[group >> 18]);
    *out++ = uint8_t(BASE64_DIGITS[(group >> 12) & 63]);
    *out++ = two ? uint8_t(BASE64_DIGITS[(group >> 6) & 63]) : '=';
    *out++ = '=';
    return out;
}

// The bytes that "=" completes after pending characters of a group (2 or 3).
void put_padded(uint32_t bits, uint32_t pending, Out& out) {
    if (pending == 3) {
        out.put(uint8_t(bits >> 10));
        out.put(uint8_t(bits >> 2));
    } else {
        out.put(uint8_t(bits >> 4));
    }
}

// Reads the second "=" of "==": in data after any blanks, in a literal
// right after the first.
bool second_padding(Reader& reader, BaseRules rules) {
    uint32_t c;
    size_t at;
    if (rules != BaseRules::literal) return reader.next(&c, &at) && c == '=';
    if (!reader.followed_by('=')) return false;
    reader.step();
    return true;
}

// The padding completes the group: "==" after two characters, "=" after
// three. In data it ends the text; a literal allows nothing but blanks after
// it.
Decoded decode_padding(Reader& reader, BaseRules rules, size_t at, uint32_t bits, uint32_t pending, Out& out) {
    if (pending < 2 || (pending == 2 && !second_padding(reader, rules))) return invalid(at);
    put_padded(bits, pending, out);
    if (rules != BaseRules::literal) return valid;
    uint32_t c;
    return reader.next(&c, &at) ? invalid(at) : valid;
}

// Whole groups of four digits in a row, with no blank, comment or padding
// among them, from the start of the bytes: each becomes three bytes at once.
// Answers how many of the bytes it took.
size_t decode_plain_groups(const uint8_t* text, size_t count, Out& out) {
    uint8_t* written = out.end;
    size_t whole = count - count % 4;
    size_t i = 0;
    for (; i < whole; i += 4) {
        int32_t a = base64_value(text[i]), b = base64_value(text[i + 1]);
        int32_t c = base64_value(text[i + 2]), d = base64_value(text[i + 3]);
        if ((a | b | c | d) < 0) break;
        uint32_t bits = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
        written[0] = uint8_t(bits >> 16);
        written[1] = uint8_t(bits >> 8);
        written[2] = uint8_t(bits);
        written += 3;
    }
    out.end = written;
    return i;
}

Decoded decode_base64(Reader& reader, BaseRules rules, Out& out) {
    uint32_t bits = 0, pending = 0;
    size_t last = 0;
    uint32_t c;
    for (size_t at;;) {
        if (pending == 0) {
            size_t count;
            const uint8_t* rest = reader.rest(&count);
            size_t taken = decode_plain_groups(rest, count, out);
            if (taken) last = reader.index() + taken - 1;
            reader.skip(taken);
        }
        if (!reader.next(&c, &at)) break;
        if (c == '=') return decode_padding(reader, rules, at, bits, pending, out);
        int32_t value = base64_value(c);
        if (value < 0) return invalid(at);
        last = at;
        bits = bits << 6 | uint32_t(value);
        if (++pending == 4) {
            out.put(uint8_t(bits >> 16));
            out.put(uint8_t(bits >> 8));
            out.put(uint8_t(bits));
            bits = pending = 0;
        }
    }
    return pending ? invalid(last) : valid;
}

// ---------------------------------------------------------------- base 58

// Multiplies the number held in little-endian limbs of the given radix by
// factor and adds carry, growing it by the limbs the result needs.
void multiply_add(std::vector<uint32_t>& limbs, uint64_t radix, uint64_t factor, uint64_t carry) {
    for (uint32_t& limb : limbs) {
        uint64_t value = uint64_t(limb) * factor + carry;
        limb = uint32_t(value % radix);
        carry = value / radix;
    }
    for (; carry; carry /= radix) limbs.push_back(uint32_t(carry % radix));
}

uint8_t* encode_base58(uint8_t* out, const uint8_t* bytes, size_t n) {
    size_t zeros = 0;
    while (zeros < n && bytes[zeros] == 0) zeros++;
    out = std::fill_n(out, zeros, uint8_t('1'));
    std::vector<uint32_t> limbs;  // the number in base 58^5, least significant first
    size_t i = zeros;
    for (size_t odd = (n - zeros) % 4; odd; odd--) multiply_add(limbs, BASE58_5, 256, bytes[i++]);
    for (; i < n; i += 4) {
        uint32_t word = uint32_t(bytes[i]) << 24 | uint32_t(bytes[i + 1]) << 16 | uint32_t(bytes[i + 2]) << 8 | bytes[i + 3];
        multiply_add(limbs, BASE58_5, uint64_t(1) << 32, word);
    }
    // Every limb but the most significant is written with all five digits.
    uint8_t* start = out;
    for (size_t k = 0; k < limbs.size(); k++) {
        uint32_t limb = limbs[k];
        for (int d = 0; d < 5 && (limb || k + 1 < limbs.size()); d++, limb /= 58) *out++ = uint8_t(BASE58_DIGITS[limb % 58]);
    }
    std::reverse(start, out);
    return out;
}

// Writes the number's bytes, most significant first, without leading zeros.
void put_limbs(const std::vector<uint32_t>& limbs, Out& out) {
    uint8_t* start = out.end;
    for (uint32_t limb : limbs)
        for (int shift = 0; shift < 32; shift += 8) out.put(uint8_t(limb >> shift));
    while (out.end > start && out.end[-1] == 0) out.end--;
    std::reverse(start, out.end);
}

Decoded decode_base58(Reader& reader, Out& out) {
    std::vector<uint32_t> limbs;  // the number in base 2^32, least significant first
    bool leading = true;
    uint64_t group = 0, factor = 1;
    uint32_t c;
    for (size_t at; reader.next(&c, &at);) {
        int32_t value = base58_value(c);
        if (value < 0) return invalid(at);
        if (leading && value == 0) {
            out.put(0);
            continue;
        }
        leading = false;
        group = group * 58 + uint64_t(value);
        factor *= 58;
        if (factor == BASE58_5) {
            multiply_add(limbs, uint64_t(1) << 32, factor, group);
            group = 0;
            factor = 1;
        }
    }
    if (factor > 1) multiply_add(limbs, uint64_t(1) << 32, factor, group);
    put_limbs(limbs, out);
    return valid;
}

}  // namespace

int32_t hex_digit(uint32_t c) {
    if (c >= '0' && c <= '9') return int32_t(c - '0');
    if (c >= 'A' && c <= 'F') return int32_t(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return int32_t(c - 'a' + 10);
    return -1;
}

bool is_base(int base) { return base == 2 || base == 16 || base == 58 || base == 64; }

uint64_t encoded_size(int base, uint64_t n) {
    switch (base) {
        case 2: return n * 8;
        case 16: return n * 2;
        case 58: return n * 138 / 100 + 1;  // log(256) / log(58) is below 1.38
        default: return (n + 2) / 3 * 4;
    }
}

uint8_t* encode_base(int base, uint8_t* out, const uint8_t* bytes, size_t n) {
    switch (base) {
        case 2:
            for (size_t i = 0; i < n; i++)
                for (int bit = 7; bit >= 0; bit--) *out++ = uint8_t('0' + ((bytes[i] >> bit) & 1));
            return out;
        case 16:
            for (size_t i = 0; i < n; i++) {
                *out++ = uint8_t(HEX_DIGITS[bytes[i] >> 4]);
                *out++ = uint8_t(HEX_DIGITS[bytes[i] & 15]);
            }
            return out;
        case 58: return encode_base58(out, bytes, n);
        default: return encode_base64(out, bytes, n);
    }
}

size_t decoded_size_bound(int base, size_t count) {
    switch (base) {
        case 2: return count / 8;
        case 16: return count / 2;
        case 58: return count + 4;
        default: return count / 4 * 3 + 3;
    }
}

Decoded decode_base(int base, Units text, BaseRules rules, uint8_t* out, size_t* written) {
    Reader reader(text, blanks_of(base, rules));
    Out to{out};
    Decoded decoded = [&] {
        switch (base) {
            case 2: return decode_base2(reader, to);
            case 16: return decode_base16(reader, rules, to);
            case 58: return decode_base58(reader, to);
            default: return decode_base64(reader, rules, to);
        }
    }();
    *written = size_t(to.end - out);
    return decoded;
}

Decoded decode_base(int base, Units text, BaseRules rules, std::vector<uint8_t>& out) {
    size_t start = out.size();
    out.resize(start + decoded_size_bound(base, text.count));
    size_t written;
    Decoded decoded = decode_base(base, text, rules, out.data() + start, &written);
    out.resize(start + written);
    return decoded;
}

}  // namespace vek::codecs
