// Text codecs for bytes in bases 2, 16, 58 and 64: pure functions over byte
// buffers, shared by the binary! literals of the lexer, the enbase and debase
// natives and binary!'s text form. The encoders write into a buffer that the
// caller has sized with encoded_size; the decoders read code units of 1, 2 or
// 4 bytes (host byte order) and write what they spell into a buffer sized
// with decoded_size_bound, or append it to a byte vector.
//
// The decoders skip blanks and ";" comments (to the end of the line). The
// rule sets differ in which blanks they skip and in what may follow the last
// whole group:
// - data (debase): bases 2 and 16 skip every code point up to 32, bases 58
//   and 64 skip backspace, tab, line feed, form feed, carriage return, space
//   and the apostrophe. In base 64 the padding that completes the last group
//   ("==" after two characters, "=" after three) ends the data.
// - hex_name (an issue's name read as bytes): as data, but a last lone
//   base-16 digit is dropped.
// - literal (source text): bases 2 and 16 skip only tab, line feed, carriage
//   return and space; base 64 skips the set above. Only blanks may follow the
//   padding.
// Otherwise every digit must belong to a whole byte: base 2 needs eight
// digits to every byte, base 16 two, and a base-64 group short of four its
// padding, since a shorter binary would drop what the text spells without a
// word. A code point of 128 or more is invalid, never read as a digit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vek::codecs {

// The value of a hexadecimal digit (either case), -1 for any other code point.
int32_t hex_digit(uint32_t c);

// Whether there is a codec for the base.
bool is_base(int base);

// Characters that encoding n bytes in the base may need, at most (exactly,
// but for base 58). 64-bit, so that no byte count a buffer holds wraps it.
uint64_t encoded_size(int base, uint64_t n);

// Writes the text of n bytes in the base (one of is_base) from out on and
// answers the end of what it wrote. Uppercase digits, no line breaks; base 64
// pads with "=". Base 58 writes a "1" for each leading 0 byte, then the rest
// of the bytes as one big-endian number.
uint8_t* encode_base(int base, uint8_t* out, const uint8_t* bytes, size_t n);

// Text to decode: count code units of width bytes each (1, 2 or 4).
struct Units {
    const void* data;  // the first code unit
    size_t count;      // number of code units
    unsigned width;    // bytes per code unit
};

enum class BaseRules : uint8_t {
    data,      // every blank skipped; see the header's paragraph
    hex_name,  // as data, a last lone base-16 digit dropped
    literal,   // fewer blanks, nothing but blanks after base 64's padding
};

struct Decoded {
    bool ok;     // the text was valid
    size_t bad;  // when not: the index of the code unit at fault
};

// The most bytes that count code units can spell in the base (one of
// is_base). Base 58 writes its number four bytes at a time before it drops
// the leading zeros, so it may need four more than it keeps.
size_t decoded_size_bound(int base, size_t count);

// Writes the bytes that the text spells in the base (one of is_base) from out
// on, which has room for decoded_size_bound of the text's count, and sets
// *written to how many it kept. On invalid text those are whatever was
// decoded before the fault.
Decoded decode_base(int base, Units text, BaseRules rules, uint8_t* out, size_t* written);

// Appends the bytes that the text spells in the base (one of is_base) to out.
// On invalid text out holds whatever was decoded before the fault.
Decoded decode_base(int base, Units text, BaseRules rules, std::vector<uint8_t>& out);

}  // namespace vek::codecs
