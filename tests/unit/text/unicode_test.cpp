// Display widths, case mapping and the UTF-8 / UTF-16 conversions.
#include "runtime/text/unicode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/raise.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/object/error.h"
#include "runtime/datatypes/string/buffer.h"
#include "runtime/memory/manager.h"
#include "tests/unit/support/string_cells.h"
#include "tests/unit/support/support.h"

namespace vek {
namespace {

using namespace unicode;
using namespace std::string_literals;
using test::text_cell;

// ------------------------------------------------------------------ helpers

const uint8_t* u8(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// The code points of a buffer, read at its unit.
std::u32string text_of(Node node) {
    // Each element is copied into a zeroed 32-bit value using only `unit` bytes.
    SeriesBuffer* b = node_buffer(node);
    std::u32string out;
    for (uint32_t i = 0; i < b->length(); ++i) {
        uint32_t v = 0;
        std::memcpy(&v, b->at(i), b->unit());
        out.push_back(char32_t(v));
    }
    return out;
}

// What a body raised, with its first argument split by type. Fields the argument does not fill
// keep their defaults.
struct Raised {
    uint32_t code = 0;       // the error's code, 0 when nothing was raised
    std::vector<uint8_t> bytes;  // a binary! argument's bytes
    int64_t integer = -1;        // an integer! argument
};

// Runs body under a try frame and reports the error it raised with its
// first argument.
Raised catch_raised(const std::function<void()>& body) {
    // `stack::top` is saved so it can be put back on both paths. The thrown error is left on the
    // stack and the try frame is consumed by the throw.
    Raised r;
    Cell* saved_top = stack::top;
    Cell word{TYPE_WORD, 0, 1, 0};
    stack::mark_try(&word);
    try {
        body();
        // Only reached when the body returned normally, which leaves the try frame to pop here.
        stack::pop_frame();
    } catch (VekThrow& t) {
        EXPECT_EQ(t.code, CODE_ERROR);
        // The raised error is the cell just below the top after the throw.
        Cell* error = stack::top - 1;
        r.code = test::code_of(error);
        const Cell* arg = error::field(error, error::FIELD_ARG1);
        if (cell_type(arg) == TYPE_INTEGER) r.integer = integer::get(arg);
        if (cell_type(arg) == TYPE_BINARY) {
            SeriesBuffer* b = series_buffer(arg);
            r.bytes.assign(reinterpret_cast<uint8_t*>(b->first()),
                           reinterpret_cast<uint8_t*>(b->last()));
        }
    }
    stack::top = saved_top;
    return r;
}

// Expected codes are computed at compile time from the same `error_code` the runtime uses.
constexpr uint32_t INVALID_UTF8 = error_code(err::access::invalid_utf8);
constexpr uint32_t INVALID_CHAR = error_code(err::script::invalid_char);

// ------------------------------------------------------------------ widths

TEST(UnicodeWidth, Columns) {
    struct Case {
        uint32_t cp;
        int width, cjk;
    };
    const Case cases[] = {
        {0x0000, 0, 0}, {0x0007, 1, 1},  {0x0085, 1, 1},   {0x0041, 1, 1},
        {0x0301, 0, 2}, {0x4E00, 2, 2},  {0x1F600, 2, 2},  {0x00A1, 1, 2},
        {0x3000, 2, 2}, {0xFF01, 2, 2},  {0x231A, 2, 2},   {0x1F3FB, 2, 2},
        {0x1160, 0, 0}, {0xD7FB, 0, 0},  {0xE01EF, 0, 2},  {0x3FFFD, 2, 2},
        // Format characters keep their column. Ambiguous characters are wide
        // for the CJK variant even when they combine (U+0301, U+E01EF).
        {0x00AD, 1, 2}, {0x200B, 1, 1},  {0x200D, 1, 1},   {0x10FFFD, 1, 2},
    };
    // Each code point is checked against both the plain and the CJK width function. `std::hex`
    // prints the failing code point.
    for (const Case& c : cases) {
        EXPECT_EQ(char_width(c.cp), c.width) << std::hex << c.cp;
        EXPECT_EQ(char_width_cjk(c.cp), c.cjk) << std::hex << c.cp;
    }
}

TEST(UnicodeWidth, RangeLookupAtTheBounds) {
    // Six entries give three inclusive ranges: 10–20, 30–30 and 40–50. So 10 and 20 are inside, 21
    // is not, and a single-point range still matches its one value.
    const uint32_t bounds[] = {10, 20, 30, 30, 40, 50};
    const std::pair<uint32_t, bool> cases[] = {{9, false},  {10, true}, {20, true}, {21, false},
                                               {30, true},  {31, false}, {50, true}, {51, false}};
    for (auto [cp, inside] : cases) EXPECT_EQ(in_ranges(cp, bounds, 6), inside) << cp;
    // A count of zero matches nothing, even a value that would otherwise be a bound.
    EXPECT_FALSE(in_ranges(10, bounds, 0));
}

// ------------------------------------------------------------------ case

TEST(UnicodeCase, PairListsHaveTheirFixedSizes) {
    // Pins the sizes of the four pair tables, so any edit to the tables shows up here.
    EXPECT_EQ(to_upper_bmp.pair_count, 1175u);
    EXPECT_EQ(to_lower_bmp.pair_count, 1158u);
    EXPECT_EQ(to_upper_above_bmp.pair_count, 225u);
    EXPECT_EQ(to_lower_above_bmp.pair_count, 225u);
}

TEST(UnicodeCase, OneCodePointAlwaysComesBack) {
    struct Case {
        uint32_t cp, upper, lower;
    };
    // A character whose mapping is not a single code point comes back unchanged: U+00DF upper is
    // U+00DF and U+0149 stays U+0149. Mappings that are single code points cross scripts freely,
    // such as U+0130 lower to 'i' and U+1E9E lower to U+00DF.
    const Case cases[] = {
        {0x0000, 0x0000, 0x0000},  {0x0061, 0x0041, 0x0061},  {0x0041, 0x0041, 0x0061},
        {0x00DF, 0x00DF, 0x00DF},  {0x0130, 0x0130, 0x0069},  {0x0149, 0x0149, 0x0149},
        {0x1E96, 0x1E96, 0x1E96},  {0x1E9E, 0x1E9E, 0x00DF},  {0x00FF, 0x0178, 0x00FF},
        {0xFF5A, 0xFF3A, 0xFF5A},
        {0x10428, 0x10400, 0x10428}, {0x10400, 0x10400, 0x10428},
        {0x1E943, 0x1E921, 0x1E943}, {0x1F600, 0x1F600, 0x1F600}, {0x10FFFF, 0x10FFFF, 0x10FFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(change_char_case(c.cp, true), c.upper) << std::hex << c.cp;
        // `to_upper` must agree with `change_char_case` in upper mode.
        EXPECT_EQ(to_upper(c.cp), c.upper) << std::hex << c.cp;
        EXPECT_EQ(change_char_case(c.cp, false), c.lower) << std::hex << c.cp;
    }
}

TEST(UnicodeCase, AdlamRanges) {
    // 0x22 pairs: lower U+1E922+i maps to upper U+1E900+i. For example, i = 0x21 maps U+1E943 to
    // U+1E921, matching the case in the table above.
    for (uint32_t i = 0; i < 0x22; ++i) {
        EXPECT_EQ(change_char_case(0x1E922 + i, true), 0x1E900 + i);
        EXPECT_EQ(change_char_case(0x1E900 + i, false), 0x1E922 + i);
    }
}

TEST(UnicodeCase, Toggle) {
    // Letters flip in either direction and a digit is returned as is.
    EXPECT_EQ(toggle_case('a'), uint32_t('A'));
    EXPECT_EQ(toggle_case('A'), uint32_t('a'));
    EXPECT_EQ(toggle_case('1'), uint32_t('1'));
    EXPECT_EQ(toggle_case(0x1E900), 0x1E922u);
}

// ------------------------------------------------------------------ decoding

TEST(UnicodeDecode, FastDecoder) {
    struct Case {
        const char* bytes;  // NUL-terminated, as the decoder's callers guarantee
        int32_t cp;
        int consumed;
    };
    // A valid sequence consumes its full length. On a bad byte the decoder sets -1 and returns
    // just past the byte that exposed the error. That is 1 for a bad lead byte and 2 when the
    // second byte is out of range. In the last case the NUL terminator is that byte, so 3 bytes
    // are consumed.
    const Case cases[] = {
        {"A", 0x41, 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xC0\x80", -1, 1},          // overlong lead rejected at once
        {"\x80", -1, 1},              // stray continuation byte
        {"\xE0\x80\x80", -1, 2},      // overlong three-byte form
        {"\xED\xA0\x80", -1, 2},      // surrogate
        {"\xF4\x90\x80\x80", -1, 2},  // above U+10FFFF
        {"\xE2\x82", -1, 3},          // the terminator ends the sequence
    };
    for (const Case& c : cases) {
        int32_t cp = 0;
        const uint8_t* after = fast_decode_utf8_char(u8(c.bytes), &cp);
        EXPECT_EQ(cp, c.cp) << c.bytes;
        EXPECT_EQ(after - u8(c.bytes), c.consumed) << c.bytes;
    }
}

TEST(UnicodeDecode, CountAndSkipStayWithinTheRange) {
    // Byte offsets: 'a' at 0, é at 1, € at 3 and the emoji at 6. Skipping 2 characters lands at
    // offset 3, and skipping 99 stops at the end.
    const char* s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // 4 characters in 10 bytes
    EXPECT_EQ(count_utf8_chars(u8(s), u8(s) + 10), 4u);
    EXPECT_EQ(skip_utf8_chars(u8(s), u8(s) + 10, 2), u8(s) + 3);
    EXPECT_EQ(skip_utf8_chars(u8(s), u8(s) + 10, 99), u8(s) + 10);
    // A sequence cut by the end counts once and is not stepped past.
    EXPECT_EQ(count_utf8_chars(u8(s), u8(s) + 8), 4u);
    EXPECT_EQ(skip_utf8_chars(u8(s), u8(s) + 8, 4), u8(s) + 8);
}

TEST(UnicodeDecode, CheckedDecoder) {
    struct Case {
        const char* bytes;
        int32_t code_point;
    };
    // `count` goes in as the bytes available and comes back as the length of the sequence decoded.
    const Case cases[] = {
        {"\xC3\xA9", 0xE9},
        {"\xEF\xBF\xBE", 0xFFFE},  // noncharacters are text too
        {"\xEF\xBF\xBF", 0xFFFF},
        {"\xF4\x8F\xBF\xBE", 0x10FFFE},
    };
    for (const Case& c : cases) {
        uint32_t count = uint32_t(std::strlen(c.bytes));
        EXPECT_EQ(decode_utf8_char_checked(u8(c.bytes), &count), c.code_point) << c.bytes;
        EXPECT_EQ(count, std::strlen(c.bytes)) << c.bytes;
    }
    uint32_t count = 2;
    // A sequence that runs past `count` returns -1 without raising and leaves `count` as given.
    EXPECT_EQ(decode_utf8_char_checked(u8("\xE2\x82"), &count), -1);  // needs one more byte
    EXPECT_EQ(count, 2u);
}

TEST(UnicodeDecode, MalformedInputRaisesWithTheBytesThatExist) {
    struct Case {
        const char* bytes;
        uint32_t length;
        std::vector<uint8_t> argument;
    };
    // The error argument starts at the bad byte and takes at most four bytes, never more than the
    // input holds. So "\x80zzzz" gives four bytes, and a lone 0xF8 gives one.
    const Case cases[] = {
        {"\x80zzzz", 5, {0x80, 'z', 'z', 'z'}},
        {"\xF8", 1, {0xF8}},                          // never more than the input
        {"\xC3\x41", 2, {0xC3, 0x41}},                // bad continuation
        {"\xED\xB0\x80", 3, {0xED, 0xB0, 0x80}},      // U+DC00
        {"\xF4\x90\x80\x80", 4, {0xF4, 0x90, 0x80, 0x80}},  // U+110000
        {"\xC0\x80", 2, {0xC0, 0x80}},                          // overlong forms
        {"\xE0\x80\xAF", 3, {0xE0, 0x80, 0xAF}},
        {"\xF0\x80\x80\x80", 4, {0xF0, 0x80, 0x80, 0x80}},
        {"\xED\xA0", 2, {0xED, 0xA0}},                          // a surrogate, cut short
    };
    for (const Case& c : cases) {
        Raised r = catch_raised([&] {
            uint32_t count = c.length;
            (void)decode_utf8_char_checked(u8(c.bytes), &count);
        });
        EXPECT_EQ(r.code, INVALID_UTF8) << c.bytes;
        EXPECT_EQ(r.bytes, c.argument) << c.bytes;
    }
}

// ------------------------------------------------------------------ loading

TEST(UnicodeLoad, WidensWhileLoadingAndKeepsEarlierCharacters) {
    struct Case {
        std::string utf8;
        uint32_t unit;
        std::u32string text;
    };
    const std::string as(100, 'a');
    // The buffer starts at unit 1 and widens only when a character needs it. The result is the
    // smallest unit that holds every character, and earlier characters survive each widening.
    // Empty input gives unit 1.
    const Case cases[] = {
        {"a\xC3\xA9", 1, U"a\u00E9"},
        {"a\xC3\xA9\xE2\x82\xAC", 2, U"a\u00E9\u20AC"},
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 4, U"a\u00E9\u20AC\U0001F600"},
        {"a\xC3\xA9\xF0\x9F\x98\x80", 4, U"a\u00E9\U0001F600"},
        // A wide character late in mostly narrow text: the buffer must grow.
        {"aaaaaaaaaa\xE2\x82\xAC" + as, 2, U"aaaaaaaaaa\u20AC" + std::u32string(100, U'a')},
        {"aaaaaaaaaa\xF0\x9F\x98\x80" + as, 4, U"aaaaaaaaaa\U0001F600" + std::u32string(100, U'a')},
        {"", 1, U""},
    };
    for (const Case& c : cases) {
        Node node = load_utf8_new(u8(c.utf8.c_str()), uint32_t(c.utf8.size()));
        EXPECT_EQ(node_buffer(node)->unit(), c.unit) << c.utf8;
        EXPECT_EQ(text_of(node), c.text) << c.utf8;
    }
}

TEST(UnicodeLoad, IncompleteEndReportsTheBytesLeft) {
    int32_t left = 77;
    // Three of the emoji's four bytes are present. The load stops after "ab" and reports 3 bytes
    // left.
    Node node = load_utf8(u8("ab\xF0\x9F\x98"), 5, Node::none, &left, false);
    EXPECT_EQ(text_of(node), U"ab");
    EXPECT_EQ(left, 3);

    left = 77;
    node = load_utf8(u8("ab"), 2, Node::none, &left, false);
    EXPECT_EQ(left, 77);  // a complete load leaves it alone

    // A UTF-8 byte order mark is skipped, so it alone yields empty text, with `left` set to 0.
    node = load_utf8(u8("\xEF\xBB\xBF"), 3, Node::none, &left, false);
    EXPECT_EQ(text_of(node), U"");
    EXPECT_EQ(left, 0);
    EXPECT_EQ(text_of(load_utf8_new(u8("\xEF\xBB\xBFx"), 4)), U"x");
}

TEST(UnicodeLoad, NewlineMode) {
    const char* input = "a\r\n\rb\r";
    // In newline mode both CRLF and a lone CR become LF: "a\r\n\rb\r" becomes "a\n\nb\n".
    EXPECT_EQ(text_of(load_utf8(u8(input), 6, Node::none, nullptr, true)), U"a\n\nb\n");
    EXPECT_EQ(text_of(load_utf8(u8(input), 6, Node::none, nullptr, false)), U"a\r\n\rb\r");
}

TEST(UnicodeLoad, IntoATargetReplacesItsTextAndKeepsItsUnit) {
    Cell target = text_cell(U"\u20ACold text", 2);
    // The target's node is reused and keeps unit 2, even though "new" would fit in unit 1.
    Node node = load_utf8_into(u8("new"), 3, &target, nullptr);
    EXPECT_EQ(node, series_node(&target));
    EXPECT_EQ(node_buffer(node)->unit(), 2u);
    EXPECT_EQ(text_of(node), U"new");
}

TEST(UnicodeLoad, MalformedTextRaises) {
    Raised r = catch_raised([] { (void)load_utf8_new(u8("ok\xFFok"), 5); });
    EXPECT_EQ(r.code, INVALID_UTF8);
    // The argument holds the bytes from 0xFF to the end.
    EXPECT_EQ(r.bytes, (std::vector<uint8_t>{0xFF, 'o', 'k'}));
}

TEST(UnicodeLoad, Utf16PicksTheNarrowestUnit) {
    struct Case {
        std::vector<uint16_t> units;
        bool drop_cr;
        uint32_t unit;
        std::u32string text;
    };
    // With `drop_cr`, CR is removed whether or not LF follows it. A surrogate pair decodes to one
    // code point and needs unit 4. A lone low surrogate is kept as a code point and also forces
    // unit 4.
    const Case cases[] = {
        {{'A', '\r', '\n', 0xE9}, false, 1, U"A\r\n\u00E9"},
        {{'A', '\r', '\n', 0xE9}, true, 1, U"A\n\u00E9"},
        {{'A', '\r', 0x20AC}, true, 2, U"A\u20AC"},
        {{'A', 0xD83D, 0xDE00, '\r', 'B'}, true, 4, U"A\U0001F600B"},
        {{0xDC00, 'x'}, false, 4, U"\xDC00x"},  // a lone low surrogate is kept
        {{}, false, 1, U""},
    };
    for (const Case& c : cases) {
        Node node = load_utf16(c.units.data(), uint32_t(c.units.size()), nullptr, c.drop_cr);
        SeriesBuffer* b = node_buffer(node);
        EXPECT_EQ(b->unit(), c.unit);
        // Every UTF-16 load marks its buffer with `BUF_FROM_UTF16`.
        EXPECT_TRUE(b->flags & BUF_FROM_UTF16);
        EXPECT_EQ(text_of(node), c.text);
    }
}

TEST(UnicodeLoad, BrokenSurrogateRaisesInsteadOfEndingTheProcess) {
    const std::vector<uint16_t> followed = {'a', 0xD83D, 'b'};
    // A high surrogate followed by a non-surrogate raises. The argument holds the raw bytes of the
    // remaining units, low byte first. A high surrogate at the very end gives only its own two
    // bytes.
    Raised r = catch_raised([&] { (void)load_utf16(followed.data(), 3, nullptr, false); });
    EXPECT_EQ(r.code, INVALID_UTF8);
    EXPECT_EQ(r.bytes, (std::vector<uint8_t>{0x3D, 0xD8, 'b', 0}));

    const std::vector<uint16_t> last = {'a', 0xD83D};
    r = catch_raised([&] { (void)load_utf16(last.data(), 2, nullptr, false); });
    EXPECT_EQ(r.code, INVALID_UTF8);
    EXPECT_EQ(r.bytes, (std::vector<uint8_t>{0x3D, 0xD8}));
}

// ------------------------------------------------------------------ encoding

TEST(UnicodeEncode, Utf8) {
    struct Case {
        uint32_t cp;
        std::vector<uint8_t> bytes;
    };
    // Each case sits on a boundary between encoded lengths. `utf8_char_size` must predict the byte
    // count `encode_utf8_char` writes.
    const Case cases[] = {
        {0x00, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0xC2, 0x80}},
        {0x7FF, {0xDF, 0xBF}},
        {0x800, {0xE0, 0xA0, 0x80}},
        {0xFFFF, {0xEF, 0xBF, 0xBF}},
        {0x10000, {0xF0, 0x90, 0x80, 0x80}},
        {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
    };
    for (const Case& c : cases) {
        uint8_t out[4] = {};
        int n = encode_utf8_char(c.cp, out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << std::hex << c.cp;
        EXPECT_EQ(utf8_char_size(c.cp), n);
    }
    uint8_t out[4] = {};
    // With room for 2 bytes the euro sign's first two bytes are written and 2 is returned. The
    // third byte stays zero.
    EXPECT_EQ(encode_utf8_char_bounded(0x20AC, out, 2), 2);
    EXPECT_EQ(out[0], 0xE2);
    EXPECT_EQ(out[1], 0x82);
    EXPECT_EQ(out[2], 0x00);
}

// A surrogate has no UTF-8 either: text written with it would not read back.
TEST(UnicodeEncode, SurrogatesAndCodePointsAboveTheLastRaise) {
    for (auto encode : {+[] { uint8_t out[4]; (void)encode_utf8_char(0x110000, out); },
                        +[] { (void)utf8_char_size(0x110000); }}) {
        Raised r = catch_raised(encode);
        EXPECT_EQ(r.code, INVALID_CHAR);
        EXPECT_EQ(r.integer, 0x110000);
    }
    for (uint32_t surrogate : {0xD800u, 0xDFFFu}) {
        Raised r = catch_raised([surrogate] { (void)utf8_char_size(surrogate); });
        EXPECT_EQ(r.code, INVALID_CHAR);
        EXPECT_EQ(r.integer, int32_t(surrogate));
    }
    uint16_t units[2] = {};
    // The UTF-16 encoder returns 0 units instead of raising.
    EXPECT_EQ(encode_utf16_char(0x110000, units), 0);
}

TEST(UnicodeEncode, SizeOfRange) {
    // Four-byte units; 1 + 2 + 3 + 4 = 10 UTF-8 bytes.
    static const uint32_t text[] = {'a', 0xE9, 0x20AC, 0x1F600};
    auto start = reinterpret_cast<const std::byte*>(text);
    EXPECT_EQ(utf8_size_of_range(start, start + sizeof text, 4), 10u);
}

TEST(UnicodeConvert, Utf16WithPairsAndLineEnds) {
    Cell s = text_cell(U"\U00010000", 4);
    int32_t length = -1;
    // U+10000 becomes the pair D800 DC00. `length` comes back as 2 units, and a terminating zero
    // follows them.
    const uint16_t* out = to_utf16_buffer(&s, &length, false);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out), 3), u"\xD800\xDC00\0"s);

    Cell lines = text_cell(U"a\nb", 1);
    // The C-string form turns LF into CRLF.
    out = to_utf16_cstring(&lines);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out)), u"a\r\nb");

    // Unit 2 without line-end conversion is copied whole; the limit counts
    // code points.
    Cell wide = text_cell(U"\u20ACxyz", 2);
    length = 2;
    out = to_utf16_buffer(&wide, &length, false);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out)), u"\u20ACx");

    Cell invalid = text_cell(std::u32string{U'a', char32_t(0x110000)}, 4);
    length = -1;
    // A value above U+10FFFF has no UTF-16 form, so no buffer is returned.
    EXPECT_EQ(to_utf16_buffer(&invalid, &length, false), nullptr);
}

TEST(UnicodeConvert, Utf8CStringFromTheHead) {
    // Unit 2, head at 1, so conversion starts at 'a'. With the flag true the LF becomes CRLF,
    // giving 7 bytes.
    Cell s = text_cell(U"xa\nb\u20AC", 2, TYPE_STRING, 1);
    int32_t length = -1;
    const uint8_t* out = to_utf8_cstring_part(&s, &length, true);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out)), "a\r\nb\xE2\x82\xAC");
    EXPECT_EQ(length, 7);
    Node cache = string::cache_node(&s);
    EXPECT_NE(cache, Node::none);

    length = 2;
    // A limit of 2 keeps "a\n", and the earlier cache node is used again instead of a new one.
    out = to_utf8_cstring(&s, &length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out)), "a\n");
    EXPECT_EQ(length, 2);
    EXPECT_EQ(string::cache_node(&s), cache);  // the cache is reused

    uint8_t buffer[8];
    // Six bytes plus a terminator fit the 8-byte buffer. With this call's flag true the LF is not
    // expanded.
    EXPECT_EQ(string_to_utf8(&s, buffer, -1, true), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), "a\nb\xE2\x82\xAC");
    // Within 5 bytes and a terminator, the euro sign does not fit whole.
    EXPECT_EQ(string_to_utf8_bounded(&s, buffer, 5, -1, true), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), "a\nb");
}

// ------------------------------------------------------------------ widening

TEST(UnicodeWiden, FullBuffersMoveAndKeepTheirText) {
    struct Case {
        uint32_t from, to;
        SeriesBuffer* (*widen)(SeriesBuffer*);
    };
    const Case cases[] = {{1, 2, widen_ucs1_to_ucs2}, {1, 4, widen_ucs1_to_ucs4},
                          {2, 4, widen_ucs2_to_ucs4}};
    std::u32string text;
    for (uint32_t i = 0; i < 16; ++i) text.push_back(char32_t(0xF0 + i));
    for (const Case& c : cases) {
        Cell s = text_cell(text, c.from);  // 16 units: capacity full for unit 1
        Node node = series_node(&s);
        SeriesBuffer* widened = c.widen(node_buffer(node));
        EXPECT_EQ(widened, node_buffer(node));
        EXPECT_EQ(widened->unit(), c.to);
        EXPECT_EQ(text_of(node), text);
    }
}

TEST(UnicodeDeath, BadUnitStopsTheRuntime) {
    // A unit size of 3 ends the process with code 101. The threadsafe style runs the death test in
    // a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::byte bytes[3] = {};
    EXPECT_EXIT((void)utf8_size_of_range(bytes, bytes + 3, 3), testing::ExitedWithCode(101), "");
}

}  // namespace
}  // namespace vek
