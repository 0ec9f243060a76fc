/*
 * Tests console output: how output::write turns text held in 1-, 2- or 4-byte units into UTF-8,
 * how the number and string printers format, how the print hook list grows and shrinks, and how
 * the typed print helpers space their items. Each test captures stdout through captured. Text
 * comes from units, and a string series when one is needed comes from string_value. Hook tests
 * remove what they add, because print_hooks::print_list is shared and the growth test expects only
 * the console to remain. The sockets text UI hooks are saved and restored around the one test that
 * replaces them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/sockets.h"
#include "runtime/memory/manager.h"
#include "runtime/memory/series.h"
#include "runtime/output/print_hooks.h"
#include "runtime/output/stdout_writer.h"

namespace vek {
namespace {

// Starts gtest's stdout capture before print runs and ends it after, so only print's output comes
// back.
template <class F>
std::string captured(F&& print) {
    testing::internal::CaptureStdout();
    print();
    return testing::internal::GetCapturedStdout();
}

// Code points laid out as units of the given width.
std::vector<std::byte> units(const std::vector<uint32_t>& code_points, uint32_t unit) {
    std::vector<std::byte> bytes(code_points.size() * unit);
    for (size_t i = 0; i < code_points.size(); i++) {
        // The narrowing casts keep the low bits: 0x20AC becomes 0xAC in u1 and stays 0x20AC in u2.
        // Only the variable that matches unit is copied.
        uint8_t u1 = uint8_t(code_points[i]);
        uint16_t u2 = uint16_t(code_points[i]);
        const void* source = unit == 1 ? static_cast<const void*>(&u1)
                           : unit == 2 ? static_cast<const void*>(&u2)
                                       : static_cast<const void*>(&code_points[i]);
        // Copies unit bytes from the start of the chosen variable, so each unit lands in memory in
        // the host's byte order.
        std::memcpy(bytes.data() + i * unit, source, unit);
    }
    return bytes;
}

// Returns exactly what output::write prints for the code points at that width; newline adds the
// line end.
std::string written(const std::vector<uint32_t>& code_points, uint32_t unit, bool newline = false) {
    auto bytes = units(code_points, unit);
    return captured([&] { output::write(bytes.data(), uint32_t(bytes.size()), unit, newline); });
}

TEST(ConsoleWrite, EncodesEveryUnitWidthAsUtf8) {
    struct Case { uint32_t unit; std::vector<uint32_t> text; std::string utf8; };
    // A lone surrogate (0xD800) and a value past Unicode (0x110000) each become U+FFFD, EF BF BD.
    // 0x10FFFF, the top code point, encodes normally.
    const Case cases[] = {
        {1, {'a', 0xE9}, "a\xC3\xA9"},
        {2, {0x20AC, 'x'}, "\xE2\x82\xAC" "x"},
        {2, {0xD800}, "\xEF\xBF\xBD"},  // a lone surrogate
        {4, {0x1F600}, "\xF0\x9F\x98\x80"},
        {4, {0x10FFFF}, "\xF4\x8F\xBF\xBF"},
        {4, {0x110000, 0xDFFF}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {1, {0x1B, '[', '3', '1', 'm', 'X'}, "\x1B[31mX"},  // escapes pass through
    };
    for (const Case& c : cases) EXPECT_EQ(written(c.text, c.unit), c.utf8) << "unit " << c.unit;
}

TEST(ConsoleWrite, LineEndIsLfAlone) {
    EXPECT_EQ(written({'o', 'k'}, 2, true), "ok\n");
    // Empty text with newline set still prints the line end alone.
    EXPECT_EQ(written({}, 1, true), "\n");
}

TEST(ConsoleWrite, TextLongerThanTheBufferArrivesIntact) {
    // Three- and four-byte sequences do not divide the 1,024-byte buffer, so
    // a sequence straddles each boundary.
    for (auto [code_point, utf8] : {std::pair<uint32_t, std::string>{0x20AC, "\xE2\x82\xAC"},
                                    {0x1F600, "\xF0\x9F\x98\x80"}}) {
        // A thousand euro signs make 3,000 bytes of UTF-8. Since 1,024 = 341 × 3 + 1, the 342nd
        // sign's bytes cross the first buffer boundary.
        std::vector<uint32_t> text(1000, code_point);
        std::string expected;
        for (size_t i = 0; i < text.size(); i++) expected += utf8;
        EXPECT_EQ(written(text, 4, true), expected + "\n");
    }
}

TEST(ConsoleWrite, PartialTrailingUnitIsIgnored) {
    // Read as 2-byte units, these three bytes hold one whole unit, 'a' and 0, plus one leftover
    // byte. The leftover 'b' is dropped, so only "a" prints.
    const uint8_t text[] = {'a', 0, 'b'};
    EXPECT_EQ(captured([&] { output::write(text, 3, 2, false); }), "a");
}

TEST(ConsoleWriteDeathTest, UnknownUnitQuitsWith101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A unit width of 3 makes the writer exit with code 101. The check runs in a child process
    // under the threadsafe death-test style.
    EXPECT_EXIT(output::write("abc", 3, 3, false), testing::ExitedWithCode(101), "");
}

TEST(ConsolePrint, NumberFormats) {
    struct Case { void (*print)(); std::string text; };
    // print_hex pads to eight upper-case digits and print_hex_byte to two. print_float drops a
    // trailing ".0" and switches to an exponent at 1e21. print_float32 prints 3.14159265f with six
    // decimals, and print_cstring passes control characters through unchanged.
    const Case cases[] = {
        {[] { output::print_integer(-42); }, "-42"},
        {[] { output::print_integer(INT32_MIN); }, "-2147483648"},
        {[] { output::print_hex_byte(0x0A); }, "0A"},
        {[] { output::print_hex(0xBEEF); }, "0000BEEF"},
        {[] { output::print_hex(0xFFFFFFFF); }, "FFFFFFFF"},
        {[] { output::print_float(0.1); }, "0.1"},
        {[] { output::print_float(1.0 / 3); }, "0.3333333333333333"},
        {[] { output::print_float(100.0); }, "100"},
        {[] { output::print_float(1e21); }, "1e+21"},
        {[] { output::print_float(-2.5e-7); }, "-2.5e-07"},
        {[] { output::print_float32(0.1f); }, "0.1"},
        {[] { output::print_float32(3.14159265f); }, "3.141593"},
        {[] { output::print_cstring("as is\r\n\x1B"); }, "as is\r\n\x1B"},
    };
    for (const Case& c : cases) EXPECT_EQ(captured(c.print), c.text);
}

std::string observed;
// Logs each observed write as its text, a slash, the result and a semicolon.
void observe(const char* text, uint32_t length, int32_t result) {
    observed += std::string(text, length) + "/" + std::to_string(result) + ";";
}

TEST(WriteObservers, SeeEveryByteAndNumberWrite) {
    observed.clear();
    // The observer goes in add's second slot, with a null print hook, so it sees raw writes rather
    // than values.
    print_hooks::add(nullptr, observe);
    captured([] {
        output::print_cstring("n=");
        output::print_integer(7);
        output::print_hex_byte(0xFF);
    });
    print_hooks::remove(nullptr, observe);
    // Each printer reports its text to the observer in one call with result 1, and numbers arrive
    // already formatted.
    EXPECT_EQ(observed, "n=/1;7/1;FF/1;");
}

// A string value over a fresh buffer holding the code points from index 0,
// with the head at the given index.
Cell string_value(const std::vector<uint32_t>& code_points, uint32_t unit, uint32_t head) {
    auto bytes = units(code_points, unit);
    Node node = memory::alloc_units(uint32_t(code_points.size()), unit);
    SeriesBuffer* buffer = node_buffer(node);
    std::memcpy(buffer->first(), bytes.data(), bytes.size());
    // Sets the tail to offset plus the byte count, so the series length covers every code point.
    buffer->set_tail(buffer->offset + uint32_t(bytes.size()));
    // The cell holds the string type, the head index and the node, so printing starts at head
    // rather than at index 0.
    return Cell{TYPE_STRING, head, uint32_t(node), 0};
}

TEST(PrintHooks, ConsolePrintsFromTheHeadInTheStringsUnit) {
    struct Case { uint32_t unit; std::vector<uint32_t> text; bool new_line; std::string out; };
    const Case cases[] = {
        {1, {'x', 'h', 0xE9}, false, "h\xC3\xA9"},
        {2, {'x', 0x20AC, 'y'}, true, "\xE2\x82\xAC" "y\n"},
        {4, {'x', 0x1F600}, true, "\xF0\x9F\x98\x80\n"},
        {1, {'x'}, true, "\n"},  // head at the tail
    };
    // Every case uses head 1, which skips the leading 'x'. In the last case the head sits at the
    // tail, so only the line end prints.
    for (const Case& c : cases) {
        Cell value = string_value(c.text, c.unit, 1);
        EXPECT_EQ(captured([&] { print_hooks::console(&value, c.new_line); }), c.out) << "unit " << c.unit;
    }
}

TEST(PrintHooks, UnknownUnitIsReported) {
    Cell value = string_value({'a', 'b', 'c'}, 1, 0);
    SeriesBuffer* buffer = series_buffer(&value);
    // Replaces the unit bits with 3. The console prints an error line for this, where
    // output::write would quit.
    buffer->flags = (buffer->flags & ~BUF_UNIT_MASK) | 3;
    EXPECT_EQ(captured([&] { print_hooks::console(&value, true); }), "Error: unknown string encoding: 3\n");
}

const Cell* seen_value;
bool seen_flag;
// Records its arguments in globals and prints a marker, so the test can see both what it received
// and when it ran.
void marking_hook(const Cell* value, bool new_line) {
    seen_value = value;
    seen_flag = new_line;
    output::print_cstring("[hook]");
}

TEST(PrintHooks, LaterHooksRunAfterTheConsoleWithTheSameArguments) {
    Cell value = string_value({'h', 'i'}, 1, 0);
    print_hooks::add(marking_hook, nullptr);
    std::string out = captured([&] { print_hooks::call_all(&value, true); });
    print_hooks::remove(marking_hook, nullptr);
    // The console's "hi\n" comes before the marker, and the hook received the same cell pointer
    // and flag.
    EXPECT_EQ(out, "hi\n[hook]");
    EXPECT_EQ(seen_value, &value);
    EXPECT_TRUE(seen_flag);
}

void hook_a(const Cell*, bool) {}
void hook_b(const Cell*, bool) {}

TEST(PrintHooks, ListGrowsByFiveAndRemovalTakesTheFirstMatch) {
    const auto& list = print_hooks::print_list;
    ASSERT_EQ(list.count, 1u);  // the console
    // Starts at 5, so on a first run the sixth hook is the one that grows it.
    const uint32_t full = list.capacity;
    while (list.count < full) print_hooks::add(hook_a, nullptr);
    EXPECT_EQ(list.capacity, full);
    print_hooks::add(hook_b, nullptr);
    EXPECT_EQ(list.count, full + 1);
    EXPECT_EQ(list.capacity, full + 5);
    EXPECT_EQ(list.items[0], print_hooks::PrintHook(print_hooks::console));
    EXPECT_EQ(list.items[full], print_hooks::PrintHook(hook_b));

    print_hooks::add(hook_a, nullptr);
    print_hooks::add(hook_b, nullptr);  // console a ... a b a b
    // The list ends a b a b, and remove takes the first hook_b, at index full. The a and b after
    // it each shift down one slot.
    print_hooks::remove(hook_b, nullptr);
    EXPECT_EQ(list.count, full + 2);
    EXPECT_EQ(list.items[full], print_hooks::PrintHook(hook_a));
    EXPECT_EQ(list.items[full + 1], print_hooks::PrintHook(hook_b));
    print_hooks::remove(hook_b, nullptr);
    while (list.count > 1) print_hooks::remove(hook_a, nullptr);
    EXPECT_EQ(list.items[0], print_hooks::PrintHook(print_hooks::console));
}

TEST(TypedPrint, ItemsAndSpacing) {
    struct Case { std::vector<TypedItem> items; bool spacing; std::string out; };
    // With spacing on, exactly one space goes between items, even after an empty string (" 1").
    // With it off, none does. Whitespace inside strings passes through as is.
    const Case cases[] = {
        {{"total: ", 5}, true, "total: 5"},
        {{"a", 5, 'c'}, true, "a 5 c"},
        {{"tab\t", "nl\n", "cr\r", ' ', 'x', -3}, true, "tab\tnl\ncr\r x -3"},
        {{true, false}, true, "true false"},
        {{TypedItem::hex(0xAB), 1.5, TypedItem::float32(0.25f)}, true, "000000AB 1.5 0.25"},
        {{"a", 5, 'c'}, false, "a5c"},
        {{"", 1}, true, " 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(captured([&] { print_typed_list(c.items, c.spacing); }), c.out);
    // print_line joins its items without spaces and appends "\n".
    EXPECT_EQ(captured([] { print_line({"x=", 1}); }), "x=1\n");
    EXPECT_EQ(captured([] { print_char('Z'); }), "Z");
}

int before_calls, after_calls;
TEST(TypedPrint, TextUiHooksSurroundTheOutput) {
    sockets::OutputFn saved_before = sockets::before_print, saved_after = sockets::after_print;
    before_calls = after_calls = 0;
    // Captureless lambdas convert to the OutputFn function pointer, which is why the counters are
    // globals.
    sockets::before_print = [] { before_calls++; };
    sockets::after_print = [] { after_calls++; };
    Cell value = string_value({'a'}, 1, 0);
    captured([&] {
        print_typed({"a"});
        print_hooks::console(&value, false);
    });
    sockets::before_print = saved_before;
    sockets::after_print = saved_after;
    // print_typed and the console each call both text UI hooks once, giving two calls apiece.
    EXPECT_EQ(before_calls, 2);
    EXPECT_EQ(after_calls, 2);
}

}  // namespace
}  // namespace vek
