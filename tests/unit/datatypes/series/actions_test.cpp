/*
 * Tests the series actions on blocks, strings, files, urls and binaries. Each action is called
 * through its dispatcher or its series entry, and the test reads back the head index, the picked
 * cell, or the molded or UTF-8 text of the whole buffer. Table rows trace head arithmetic,
 * clamping at both ends, /part given as a count or as a position, and buffers widening when wider
 * characters arrive. Failing rows check the raised error code and that the series text is
 * unchanged. The owner fixture records the reports each edit sends before and after changing an
 * owned block.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/actions/dispatch.h"
#include "runtime/core/fixed_words.h"
#include "runtime/core/raise.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/block/block.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/object/object.h"
#include "runtime/datatypes/series/actions.h"
#include "runtime/datatypes/string/buffer.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/tables/ownership.h"
#include "runtime/tables/random.h"
#include "tests/unit/support/block_builder.h"
#include "tests/unit/support/load_and_mold.h"
#include "tests/unit/support/owner_reports.h"
#include "tests/unit/support/stack_fixture.h"
#include "tests/unit/support/string_cells.h"
#include "tests/unit/support/support.h"
#include "tests/unit/support/value_cells.h"

namespace vek {
namespace {

using test::at_head;
using test::block_of;
using test::called_on_stack;
using test::char_cell;
using test::integer_cell;
using test::raised;
using test::text_cell;

// The zero-based index stored in the cell; the position rows compare it with their expected heads.
uint32_t head_of(const Cell& series) { return series_index(&series); }

// Blocks molded whole from their head, strings and binaries as their text.
std::string shown(const Cell& value) {
    // Anything not of a block kind, such as the taken strings and files, is read through utf8.
    if (!is_any_block(cell_type(&value))) return test::utf8(value);
    return test::molded(value);
}

// at_head repositions a copy at 0, so elements before the series' own head are shown too; rows use
// it to see the entire buffer after an edit.
std::string whole(const Cell& series) { return shown(at_head(series, 0)); }

// length? through its dispatcher, which writes the length over its operand.
int32_t length_of(Cell series) { return integer::get(actions::length_q(&series)); }

// pick and poke through their dispatchers, the index an integer!.
Cell* pick_at(Cell* series, int32_t index) {
    // Indexes count from the series' head, one-based forward and negative backward, as the pick
    // rows below trace.
    Cell position = integer_cell(index);
    return actions::pick(series, &position);
}
Cell* poke_at(Cell* series, int32_t index, Cell* value) {
    Cell position = integer_cell(index);
    return actions::poke(series, &position, value);
}

// Runs an action that changes the series, as a call whose frame the result
// is pushed into; answers what it pushed or returned, copied.
template <class F>
Cell framed(F action) {
    // The top is saved before the action so the push it makes can be dropped afterwards, leaving
    // the stack as it was between rows.
    Cell* saved_top = stack::top;
    // The cell is copied out before the top is reset, so the result no longer rests on the dropped
    // stack slot.
    Cell result = *action();
    stack::top = saved_top;
    return result;
}

// ---------------------------------------------------------------- positions

TEST(SeriesActions, AtAndSkipClampTheNewHead) {
    // action is at or skip, called on the series at head with n as its argument; expected is the
    // head index it answers.
    struct Row {
        void (*action)();
        uint32_t head;
        int32_t n;
        uint32_t expected;
    };
    // Both series hold five elements, so heads clamp to 0 and 5. at counts forward one-based: at 2
    // by 3 gives 2 + 3 - 1 = 4. An n of 0 or -1 counts from the head itself, giving 2 and 1. skip
    // adds n directly: skip 2 by 2 gives 4, and skip 0 by -3 clamps to 0.
    const Row rows[] = {
        {actions::at, 0, 1, 0},    {actions::at, 0, 0, 0},      {actions::at, 2, 1, 2},
        {actions::at, 2, 0, 2},    {actions::at, 2, -1, 1},     {actions::at, 2, 3, 4},
        {actions::at, 2, 100, 5},  {actions::at, 2, -100, 0},   {actions::skip, 2, 2, 4},
        {actions::skip, 2, 10, 5}, {actions::skip, 2, -1, 1},   {actions::skip, 0, -3, 0},
    };
    Cell block = block_of("1 2 3 4 5");
    // The text runs the same rows, so string heads are shown to move exactly as block heads do.
    Cell text = text_cell(U"abcde", 2);
    for (const Row& row : rows) {
        Cell n = integer_cell(row.n);
        EXPECT_EQ(head_of(called_on_stack(row.action, at_head(block, row.head), &n)), row.expected)
            << row.head << " by " << row.n;
        EXPECT_EQ(head_of(called_on_stack(row.action, at_head(text, row.head), &n)), row.expected);
    }
    // A block holding one word; its word cell is given to at below as a non-integer offset, which
    // raises invalid_arg.
    Cell word = block_of("w");
    EXPECT_EQ(raised([&] { called_on_stack(actions::at, block, block::rs_abs_at(&word, 0)); }), error_code(err::script::invalid_arg));
}

TEST(SeriesActions, NavigationAndQueriesStopAtTheEnds) {
    Cell block = block_of("a b c");
    Cell at_tail = at_head(block, 3);
    // next and back clamp rather than raise: next from the tail answers 3 again and back from the
    // head answers 0.
    EXPECT_EQ(head_of(called_on_stack(actions::next, block)), 1u);
    EXPECT_EQ(head_of(called_on_stack(actions::next, at_tail)), 3u);
    EXPECT_EQ(head_of(called_on_stack(actions::back, block)), 0u);
    EXPECT_EQ(head_of(called_on_stack(actions::back, at_tail)), 2u);
    EXPECT_EQ(head_of(called_on_stack(actions::head, at_tail)), 0u);
    EXPECT_EQ(head_of(called_on_stack(actions::tail, block)), 3u);
    // The four answers are copied in the order head? at head, head? at tail, tail? at tail, tail?
    // at head, matching the checks below.
    Cell answers[] = {called_on_stack(actions::head_q, block), called_on_stack(actions::head_q, at_tail),
                      called_on_stack(actions::tail_q, at_tail), called_on_stack(actions::tail_q, block)};
    EXPECT_TRUE(logic::get(&answers[0]));
    EXPECT_FALSE(logic::get(&answers[1]));
    EXPECT_TRUE(logic::get(&answers[2]));
    EXPECT_FALSE(logic::get(&answers[3]));
    // index? is one-based and answers an integer!: zero-based head 2 answers 3.
    Cell index = called_on_stack(actions::index_q, at_head(block, 2));
    EXPECT_EQ(cell_type(&index), uint32_t(TYPE_INTEGER));
    EXPECT_EQ(integer::get(&index), 3);
    EXPECT_EQ(length_of(block), 3);
    EXPECT_EQ(length_of(at_tail), 0);
}

TEST(SeriesActions, AHeadBeyondAShortenedTailHasNoLength) {
    // clear at early cuts the buffer to two characters while late still holds index 5, past the
    // new tail.
    Cell text = text_cell(U"abcdef");
    Cell late = at_head(text, 5);
    Cell early = at_head(text, 2);
    actions::clear(&early);
    EXPECT_EQ(length_of(late), 0);
    EXPECT_TRUE(series::rs_tail_q(&late));
    // With false clamp_length answers 0 and, as the next check shows, moves the index; called with
    // true afterwards it answers 2.
    EXPECT_EQ(series::clamp_length(&late, false), 0u);
    EXPECT_EQ(series_index(&late), 2u);  // pulled back to the tail
    EXPECT_EQ(series::clamp_length(&late, true), 2u);
}

// ---------------------------------------------------------------- pick and poke

TEST(SeriesActions, PickReadsAtEveryWidth) {
    struct Row {
        Cell series;
        int32_t index;
        std::string expected;  // molded block cell, or the code point's text
    };
    // The block's head is 1, so pick indexes count from the element 2.
    Cell block = at_head(block_of("1 2 3 4"), 1);
    // From head 1, index 1 is 2, 3 is 4 and -1 is 1. Index 0, index 4 past the tail and -2 before
    // the first element answer none rather than raising. The text rows cover characters below and
    // above U+FFFF: xyz at head 1 picks y, and the file picks U+1F600 one back from head 2.
    const Row rows[] = {
        {block, 1, "2"},   {block, 3, "4"}, {block, -1, "1"}, {block, 0, "none"}, {block, 4, "none"},
        {block, -2, "none"},
        {text_cell(U"xyz", 1, TYPE_STRING, 1), 1, "y"},
        {text_cell(U"x\u0101z", 2, TYPE_STRING, 1), 1, "\u0101"},
        {text_cell(U"x\U0001F600z", 4, TYPE_FILE, 2), -1, "\U0001F600"},
    };
    for (const Row& row : rows) {
        Cell series = row.series;
        Cell picked = *pick_at(&series, row.index);
        std::string text;
        if (cell_type(&picked) == TYPE_NONE) {
            text = "none";
        } else if (cell_type(&picked) == TYPE_CHAR) {
            // A char only ever comes from the string and file rows, never from the block.
            EXPECT_NE(cell_type(&row.series), uint32_t(TYPE_BLOCK));
            // The code point is turned back into a one-character text cell so its UTF-8 can be
            // compared with the row's expected string.
            text = test::utf8(text_cell(std::u32string(1, char32_t(char_::get(&picked))), 4));
        } else {
            // Any other value, here the block's integers, is molded inside a one-element block and
            // the brackets cut off, so 2 is read from [2] without its first and last character.
            Cell holder = block_of("");
            block::rs_append(&holder, &picked);
            text = shown(holder).substr(1, shown(holder).size() - 2);
        }
        EXPECT_EQ(text, row.expected) << row.index;
    }
    // A binary picks bytes as integer!, read unsigned: the second byte 0xFF answers 255.
    Cell bytes = test::binary_cell("\x01\xFF");
    Cell byte = *pick_at(&bytes, 2);
    EXPECT_EQ(cell_type(&byte), uint32_t(TYPE_INTEGER));
    EXPECT_EQ(integer::get(&byte), 255);
}

TEST(SeriesActions, PokeStoresByTypeAndChecksItsIndex) {
    // Head 1 plus index 2 lands on the third element, which the block [x] replaces; poke's answer
    // carries the stored value's type.
    Cell block = at_head(block_of("1 2 3"), 1);
    Cell value = block_of("[x]");
    Cell* poked = poke_at(&block, 2, block::rs_abs_at(&value, 0));
    EXPECT_EQ(cell_type(poked), uint32_t(TYPE_BLOCK));
    EXPECT_EQ(whole(block), "[1 2 [x]]");

    Cell text = text_cell(U"abc");
    Cell wide = char_cell(0x3B1);
    poke_at(&text, -1 + 3, &wide);  // index 2 from the head
    // Storing U+03B1 leaves the string's buffer at unit 2.
    EXPECT_EQ(series_buffer(&text)->unit(), 2u);
    EXPECT_EQ(test::utf8(text), "a\u03B1c");

    Cell bytes = test::binary_cell("ab");
    Cell big = integer_cell(0x141);
    // A binary keeps only the low byte of an integer: 0x141 stores 0x41, the A of Ab.
    poke_at(&bytes, 1, &big);
    EXPECT_EQ(test::utf8(bytes), "Ab");

    Cell one = integer_cell(1);
    struct Bad {
        Cell series;
        int32_t index;
        Cell value;
        uint32_t error;
    };
    // poke raises where pick answers none: from head 1, index 0 and index 3 past the tail raise
    // out_of_range, as does -1 before head 0. An integer into a string and a string into a binary
    // raise invalid_arg.
    const Bad bad[] = {
        {block, 0, one, error_code(err::script::out_of_range)},
        {block, 3, one, error_code(err::script::out_of_range)},
        {at_head(block, 0), -1, one, error_code(err::script::out_of_range)},
        {text, 1, one, error_code(err::script::invalid_arg)},
        {bytes, 1, text, error_code(err::script::invalid_arg)},
    };
    for (const Bad& row : bad) {
        Cell series = row.series;
        Cell value = row.value;
        // The text before each failure is kept so the row also shows the failed poke changed
        // nothing.
        std::string before = whole(series);
        EXPECT_EQ(raised([&] { poke_at(&series, row.index, &value); }), row.error) << before;
        EXPECT_EQ(whole(series), before);
    }
}

// ---------------------------------------------------------------- clear, remove, reverse

TEST(SeriesActions, ClearCutsFromTheHead) {
    Cell block = at_head(block_of("1 2 3 4"), 1);
    actions::clear(&block);
    EXPECT_EQ(whole(block), "[1]");
    // The string's head is 3, so clear keeps the first three characters, the wide one among them.
    Cell text = text_cell(U"\u0101bcd", 2, TYPE_STRING, 3);
    actions::clear(&text);
    EXPECT_EQ(test::utf8(at_head(text, 0)), "\u0101bc");
}

TEST(SeriesActions, RemoveWithPartAndKey) {
    struct Row {
        const char* block;
        uint32_t head;
        const char* part;  // notation of the /part argument; a number n >= 100 means position n - 100
        const char* key;
        const char* expected;  // whole block after; "none" when the result is none
    };
    // From head 1 a plain remove takes one element and part 2 takes two; part 9 stops at the tail,
    // and 0 or -1 take none. The position 103 is index 3, so 2 and 3 go. A key search starts at
    // the head: b takes b with its value 2, and a with part 2 takes a 1 b. A key before the head,
    // or one not present, answers none.
    const Row rows[] = {
        {"1 2 3 4", 1, nullptr, nullptr, "[1 3 4]"},
        {"1 2 3 4", 1, "2", nullptr, "[1 4]"},
        {"1 2 3 4", 1, "9", nullptr, "[1]"},
        {"1 2 3 4", 1, "0", nullptr, "[1 2 3 4]"},
        {"1 2 3 4", 1, "-1", nullptr, "[1 2 3 4]"},
        {"1 2 3 4", 1, "103", nullptr, "[1 4]"},
        {"1 2 3 4", 4, nullptr, nullptr, "[1 2 3 4]"},
        {"a 1 b 2 c 3", 0, nullptr, "b", "[a 1 c 3]"},
        {"a 1 b 2 c 3", 0, "2", "a", "[2 c 3]"},
        {"a 1 b 2 c 3", 3, nullptr, "a", "none"},
        {"a 1 b 2", 0, nullptr, "z", "none"},
    };
    for (const Row& row : rows) {
        Cell block = at_head(block_of(row.block), row.head);
        Cell part{};
        if (row.part) {
            int n = std::stoi(row.part);
            part = n >= 100 ? at_head(block, uint32_t(n - 100)) : integer_cell(n);
        }
        Cell keys = block_of(row.key ? row.key : "");
        Cell original = block;
        // The key is the first cell of a block built from its notation, so names such as b are
        // passed as words.
        actions::remove(&block, row.part ? &part : nullptr, row.key ? block::rs_abs_at(&keys, 0) : nullptr);
        // A failed key search writes none over the series argument itself; original keeps a copy
        // so the buffer can still be checked whole.
        std::string result = cell_type(&block) == TYPE_NONE ? "none" : whole(block);
        EXPECT_EQ(result, row.expected) << row.block << " " << (row.part ? row.part : "") << (row.key ? row.key : "");
        if (result == "none") {
            EXPECT_EQ(whole(original), std::string("[").append(row.block).append("]"));
        }
    }

    Cell text = text_cell(U"a=1;b=2", 1, TYPE_STRING);
    Cell key = text_cell(U"b=");
    // On a string the key matches as text and only those characters go: b= is cut and the 2 after
    // it stays.
    actions::remove(&text, nullptr, &key);
    EXPECT_EQ(test::utf8(text), "a=1;2");

    Cell block = block_of("1 2 3");
    Cell other = block_of("1 2 3");
    Cell path_over_block = block;
    set_type(&path_over_block, TYPE_PAREN);
    // A position in another buffer, or the same buffer retyped as paren!, is refused as /part; the
    // block stays whole after both.
    for (Cell* part : {&other, &path_over_block}) {
        EXPECT_EQ(raised([&] { actions::remove(&block, part, nullptr); }), error_code(err::script::invalid_refine_arg));
    }
    EXPECT_EQ(whole(block), "[1 2 3]");
}

TEST(SeriesActions, ReverseWithPartAndSkip) {
    struct Row {
        const char* block;
        int32_t part;  // 0: no /part
        int32_t skip;  // 0: no /skip
        const char* expected;
    };
    // Part 3 reverses the first three elements, and -2 at the head reverses nothing. Skip 2
    // reverses whole pairs, so 5 6 comes first. Part 4 with skip 2 swaps only the first two pairs.
    // Skip 4 over four elements is a single record and stays as it is.
    const Row rows[] = {
        {"1 2 3 4 5", 0, 0, "[5 4 3 2 1]"},
        {"1 2 3 4 5", 3, 0, "[3 2 1 4 5]"},
        {"1 2 3 4 5", -2, 0, "[1 2 3 4 5]"},
        {"1 2 3 4 5 6", 0, 2, "[5 6 3 4 1 2]"},
        {"1 2 3 4 5 6", 4, 2, "[3 4 1 2 5 6]"},
        {"1 2 3 4", 0, 4, "[1 2 3 4]"},
    };
    for (const Row& row : rows) {
        Cell block = block_of(row.block);
        Cell part = integer_cell(row.part);
        Cell skip = integer_cell(row.skip);
        actions::reverse(&block, row.part ? &part : nullptr, row.skip ? &skip : nullptr);
        EXPECT_EQ(whole(block), row.expected) << row.block << " " << row.part << " " << row.skip;
    }

    // Head 1 to the position 4 covers b, U+0101 and d, which reverse in place to d, U+0101, b
    // between the untouched a and e.
    Cell text = text_cell(U"ab\u0101de", 2, TYPE_STRING, 1);
    Cell end = at_head(text, 4);
    actions::reverse(&text, &end, nullptr);
    EXPECT_EQ(test::utf8(at_head(text, 0)), "ad\u0101be");

    struct Bad {
        int32_t skip;
        uint32_t error;
    };
    // Skip 4 and skip 7 do not divide six elements into whole records and raise
    // invalid_refine_arg, though skip 4 over four elements above is accepted. Zero and negative
    // skips raise out_of_range. The block stays as built each time.
    for (Bad row : {Bad{4, error_code(err::script::invalid_refine_arg)},
                    Bad{7, error_code(err::script::invalid_refine_arg)}, Bad{0, error_code(err::script::out_of_range)},
                    Bad{-2, error_code(err::script::out_of_range)}}) {
        Cell block = block_of("1 2 3 4 5 6");
        Cell skip = integer_cell(row.skip);
        EXPECT_EQ(raised([&] { actions::reverse(&block, nullptr, &skip); }), row.error) << row.skip;
        EXPECT_EQ(whole(block), "[1 2 3 4 5 6]");
    }
}

// ---------------------------------------------------------------- take

TEST(SeriesActions, TakeOneElementAndRanges) {
    struct Row {
        uint32_t head;
        const char* part;  // nullptr: no /part; "@n": the position n
        bool last;
        const char* taken;
        const char* left;
    };
    // Without /part one element goes, from the head or, with /last, from the tail, and counts
    // clamp at the tail. A position part covers the head up to it: @3 from head 1 takes 2 3, or
    // with /last takes 4 5 from the position on. A position at or before the head takes nothing. A
    // negative count takes before the head: -2 from head 3 takes 2 3, and -5 from head 1 stops at
    // 1.
    const Row rows[] = {
        {0, nullptr, false, "[1]", "[2 3 4 5]"},
        {0, nullptr, true, "[5]", "[1 2 3 4]"},
        {1, "2", false, "[2 3]", "[1 4 5]"},
        {1, "9", false, "[2 3 4 5]", "[1]"},
        {0, "2", true, "[4 5]", "[1 2 3]"},
        {0, "0", false, "[]", "[1 2 3 4 5]"},
        {2, "@2", false, "[]", "[1 2 3 4 5]"},
        {2, "@1", false, "[]", "[1 2 3 4 5]"},
        {1, "@3", false, "[2 3]", "[1 4 5]"},
        {1, "@3", true, "[4 5]", "[1 2 3]"},
        {3, "-2", false, "[2 3]", "[1 4 5]"},
        {1, "-5", false, "[1]", "[2 3 4 5]"},
        {0, "-1", false, "[]", "[1 2 3 4 5]"},
        {3, "-2", true, "[]", "[1 2 3 4 5]"},
    };
    for (const Row& row : rows) {
        Cell block = at_head(block_of("1 2 3 4 5"), row.head);
        Cell part{};
        if (row.part)
            part = row.part[0] == '@' ? at_head(block, uint32_t(row.part[1] - '0')) : integer_cell(std::stoi(row.part));
        // Each row's take answers a block!, even when it takes nothing.
        Cell taken = framed([&] { return series::take(&block, row.part ? &part : nullptr, false, row.last); });
        EXPECT_EQ(cell_type(&taken), uint32_t(TYPE_BLOCK));
        EXPECT_EQ(shown(taken), row.taken) << row.head << " " << (row.part ? row.part : "-") << " " << row.last;
        EXPECT_EQ(whole(block), row.left) << row.head << " " << (row.part ? row.part : "-") << " " << row.last;
    }

    Cell empty = at_head(block_of("1 2"), 2);
    // At the tail, take without /part answers none instead of an empty block.
    EXPECT_EQ(cell_type(series::take(&empty, nullptr, false, false)), uint32_t(TYPE_NONE));
    Cell paren = block_of("1 2");
    set_type(&paren, TYPE_PAREN);
    EXPECT_EQ(raised([&] { series::take(&empty, &paren, false, false); }), 0u);  // at its tail: none first
    // Away from the tail the same paren! part is checked and refused.
    Cell block = block_of("1 2");
    EXPECT_EQ(raised([&] { series::take(&block, &paren, false, false); }), error_code(err::script::invalid_refine_arg));
}

TEST(SeriesActions, TakeKeepsTheStringsWidthAndType) {
    Cell text = text_cell(U"\u0101bcd", 2, TYPE_FILE);
    // One element taken from a file answers a file! holding it, not a char.
    Cell one = framed([&] { return series::take(&text, nullptr, false, false); });
    EXPECT_EQ(cell_type(&one), uint32_t(TYPE_FILE));
    EXPECT_EQ(test::utf8(one), "\u0101");
    Cell two = integer_cell(2);
    // With /last and part 2 the final two go, and the taken copy keeps unit 2 though c and d are
    // ASCII; b alone is left.
    Cell last = framed([&] { return series::take(&text, &two, false, true); });
    EXPECT_EQ(cell_type(&last), uint32_t(TYPE_FILE));
    EXPECT_EQ(series_buffer(&last)->unit(), 2u);
    EXPECT_EQ(test::utf8(last), "cd");
    EXPECT_EQ(test::utf8(text), "b");
}

// ---------------------------------------------------------------- copy

TEST(SeriesActions, CopyPartRanges) {
    struct Row {
        uint32_t head;
        Cell part;  // unset!: no /part
        const char* expected;
    };
    Cell block = block_of("1 2 3 4 5");
    Cell none_given{};
    // Counts work as in take. A position on either side of the head copies the elements between: 4
    // from head 1 and 1 from head 4 both give 2 3 4. A pair whose second number is below its
    // first, 3 by 2, copies nothing, and a head past the tail copies an empty block.
    const Row rows[] = {
        {1, none_given, "[2 3 4 5]"},
        {1, integer_cell(2), "[2 3]"},
        {1, integer_cell(0), "[]"},
        {1, integer_cell(9), "[2 3 4 5]"},
        {3, integer_cell(-2), "[2 3]"},
        {1, integer_cell(-5), "[1]"},
        {1, at_head(block, 4), "[2 3 4]"},
        {4, at_head(block, 1), "[2 3 4]"},
        {1, Cell{TYPE_PAIR, 0, 2, 4}, "[3 4]"},
        {1, Cell{TYPE_PAIR, 0, uint32_t(-1), 1}, "[1 2]"},
        {1, Cell{TYPE_PAIR, 0, 3, 2}, "[]"},
        {6, none_given, "[]"},
    };
    for (const Row& row : rows) {
        Cell source = at_head(block, row.head);
        Cell result{};
        bool with_part = cell_type(&row.part) != 0;
        // Each copy goes to a fresh result cell; the check after the loop shows the source block
        // was never changed.
        series::copy_shallow(&source, &result, with_part ? &row.part : nullptr, false, nullptr);
        EXPECT_EQ(shown(result), row.expected) << row.head;
    }
    EXPECT_EQ(whole(block), "[1 2 3 4 5]");

    Cell flagged = text_cell(U"\u0101bc", 2, TYPE_URL, 1);
    // The url has head 1 and the new-line flag set; the copy keeps type and flag, starts at index
    // 0 and holds only bc, the text from the head on.
    flagged.header |= CELL_NEW_LINE;
    Cell result{};
    series::copy_shallow(&flagged, &result, nullptr, false, nullptr);
    EXPECT_EQ(result.header, uint32_t(TYPE_URL) | CELL_NEW_LINE);
    EXPECT_EQ(series_index(&result), 0u);
    EXPECT_EQ(test::utf8(result), "bc");
    Cell other = text_cell(U"bc");
    // A position from another buffer is refused as /part here too.
    EXPECT_EQ(raised([&] { series::copy_shallow(&flagged, &result, &other, false, nullptr); }), error_code(err::script::invalid_refine_arg));
}

// ---------------------------------------------------------------- move

TEST(SeriesActions, MoveWithinOneBuffer) {
    struct Row {
        uint32_t from;
        uint32_t to;
        int32_t part;  // 0: no /part
        const char* expected;
    };
    const Row rows[] = {
        {0, 5, 0, "[2 3 4 5 1]"},   // to the tail: the last one
        {0, 5, 2, "[3 4 5 1 2]"},
        {1, 5, 9, "[1 2 3 4 5]"},   // all of 2 3 4 5 to the tail
        {3, 1, 0, "[1 4 2 3 5]"},   // backward
        {3, 0, 2, "[4 5 1 2 3]"},
        {0, 2, 2, "[3 4 1 2 5]"},   // forward: the first moved ends at 2
        {0, 4, 2, "[1 2 3 4 5]"},   // fewer than 2 after the destination
        {0, 3, 2, "[3 4 5 1 2]"},
        {2, 2, 1, "[1 2 3 4 5]"},
    };
    for (const Row& row : rows) {
        Cell block = block_of("1 2 3 4 5");
        Cell origin = at_head(block, row.from);
        Cell target = at_head(block, row.to);
        Cell part = integer_cell(row.part);
        // Each row starts from a fresh block, with origin and target as two positions in it; a
        // count part moves that many from origin, clamped at the tail.
        Cell* result = actions::move(&origin, &target, row.part ? &part : nullptr);
        // move answers its target argument itself, the same pointer that was passed in.
        EXPECT_EQ(result, &target);
        EXPECT_EQ(whole(block), row.expected) << row.from << " -> " << row.to << " /part " << row.part;
    }
    Cell text = text_cell(U"abcd", 1, TYPE_STRING);
    Cell end = at_head(text, 4);
    // One character from head 0 of the text goes to its tail, giving bcda.
    actions::move(&text, &end, nullptr);
    EXPECT_EQ(test::utf8(text), "bcda");
}

TEST(SeriesActions, MoveBetweenBuffers) {
    Cell origin = at_head(block_of("1 2 3 4"), 1);
    Cell target = at_head(block_of("a b"), 1);
    Cell two = integer_cell(2);
    // Two elements from head 1 go to head 1 of the other block, in order, and the origin closes
    // the gap.
    actions::move(&origin, &target, &two);
    EXPECT_EQ(whole(origin), "[1 4]");
    EXPECT_EQ(whole(target), "[a 2 3 b]");

    Cell narrow = text_cell(U"xy");
    Cell wide = text_cell(U"\u0101\u0102", 2, TYPE_STRING, 1);
    // A narrow character moves into the wide string at its head, between the two wide ones, and
    // the narrow string keeps y.
    actions::move(&narrow, &wide, nullptr);
    EXPECT_EQ(test::utf8(narrow), "y");
    EXPECT_EQ(test::utf8(at_head(wide, 0)), "\u0101x\u0102");
    Cell back_again = at_head(wide, 0);
    // Moving U+0101 back the other way leaves narrow's buffer at unit 2 to hold it.
    actions::move(&back_again, &narrow, nullptr);
    EXPECT_EQ(series_buffer(&narrow)->unit(), 2u);
    EXPECT_EQ(test::utf8(narrow), "\u0101y");

    Cell block = block_of("1 2");
    Cell text = text_cell(U"ab");
    Cell bytes = test::binary_cell("ab");
    Cell wide_text = text_cell(U"ab", 2);
    Cell integer = integer_cell(1);
    struct Bad {
        Cell* origin;
        Cell* target;
        uint32_t error;
    };
    // A block into a string or a string into a block, and a binary into a string, raise move_bad;
    // a target that is no series raises expect_arg.
    for (Bad row : {Bad{&block, &text, error_code(err::script::move_bad)}, Bad{&text, &block, error_code(err::script::move_bad)},
                    Bad{&bytes, &wide_text, error_code(err::script::move_bad)}, Bad{&block, &integer, error_code(err::script::expect_arg)}}) {
        EXPECT_EQ(raised([&] { actions::move(row.origin, row.target, nullptr); }), row.error);
    }
    // Neither source was changed by the failed moves.
    EXPECT_EQ(whole(block), "[1 2]");
    EXPECT_EQ(test::utf8(text), "ab");
}

// ---------------------------------------------------------------- random

std::vector<int32_t> draws(int n) {
    // Each draw takes the next value from the shared generator, so equal seeds must give equal
    // sequences.
    std::vector<int32_t> out;
    for (int i = 0; i < n; i++) out.push_back(random::integer(1000000, false));
    return out;
}

TEST(SeriesActions, RandomSeedOnlyAndShuffle) {
    Cell text = text_cell(U"seed text", 1, TYPE_STRING, 2);
    Cell seed = text;
    // With the second argument set, random seeds the generator and answers unset!; the text before
    // head 2 takes no part in the seed.
    EXPECT_EQ(cell_type(actions::random(&seed, true, false, false)), uint32_t(TYPE_UNSET));
    std::vector<int32_t> first = draws(4);
    seed = text_cell(U"xxed text", 1, TYPE_STRING, 2);  // the same from the head
    actions::random(&seed, true, false, false);
    EXPECT_EQ(draws(4), first);

    Cell block = block_of("1 2 3 4 5 6 7 8");
    for (int i = 0; i < 20; i++) {
        // With the last flag, random writes one element from the head on over its argument: head 6
        // allows only 7 or 8.
        Cell pick = at_head(block, 6);
        actions::random(&pick, false, false, true);
        ASSERT_EQ(cell_type(&pick), uint32_t(TYPE_INTEGER));
        EXPECT_GE(integer::get(&pick), 7);
    }
    // An empty series answers none, and a one-character string answers its char.
    Cell empty = at_head(block, 8);
    EXPECT_EQ(cell_type(actions::random(&empty, false, false, true)), uint32_t(TYPE_NONE));
    Cell one_char = text_cell(U"\u0101", 2);
    EXPECT_EQ(char_::get(actions::random(&one_char, false, false, true)), 0x101u);

    Cell tail_part = at_head(block, 2);
    // With every flag clear random shuffles in place from the head on, so 1 and 2 keep their
    // places.
    actions::random(&tail_part, false, false, false);
    std::string shuffled = whole(block);
    EXPECT_EQ(shuffled.substr(0, 4), "[1 2");
    // Sorting the characters of both molded texts checks that the same digits and spaces remain,
    // whatever order the shuffle chose.
    std::sort(shuffled.begin(), shuffled.end());
    std::string sorted = "[1 2 3 4 5 6 7 8]";
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(shuffled, sorted);
}

// ---------------------------------------------------------------- owner reports

namespace reports_of = test::owner_reports;
using reports_of::own;
using reports_of::reports;

using OwnedSeries = reports_of::ReportsTest<whole>;

TEST_F(OwnedSeries, EditsReportBeforeAndAfter) {
    struct Row {
        const char* name;
        void (*edit)(Cell* block);
        const char* before;
        const char* after;
        int32_t index, part;
    };
    // index is the zero-based first cell each edit names before changing, and part is the cell
    // count. Clear from head 1 reports 1 and 3, remove by 2 reports 1 and 2, and poke at 2 from
    // head 1 reports 2 and 1. Take or move of one element reports 1 and 1.
    const Row rows[] = {
        {"clear", [](Cell* b) { actions::clear(b); }, "clear", "cleared", 1, 3},
        {"remove", [](Cell* b) { Cell two = integer_cell(2); actions::remove(b, &two, nullptr); }, "remove", "removed", 1, 2},
        {"poke", [](Cell* b) { Cell v = integer_cell(9); poke_at(b, 2, &v); }, "poke", "poked", 2, 1},
        {"reverse", [](Cell* b) { actions::reverse(b, nullptr, nullptr); }, "reverse", "reversed", 1, 3},
        {"take", [](Cell* b) { framed([&] { return series::take(b, nullptr, false, false); }); }, "take", "taken", 1, 1},
        {"random", [](Cell* b) { actions::random(b, false, false, false); }, "random", "randomized", 1, 3},
        {"move", [](Cell* b) { Cell end = at_head(*b, 4); actions::move(b, &end, nullptr); }, "move", "moved", 1, 1},
    };
    for (const Row& row : rows) {
        Cell block = at_head(block_of("1 2 3 4"), 1);
        // own gives the block an owner so its edits send reports; reports is cleared after it so
        // only the edit's own reports are counted.
        own(&block);
        reports.clear();
        row.edit(&block);
        // Each edit sends exactly two reports, the before one and the after one.
        ASSERT_EQ(reports.size(), 2u) << row.name;
        EXPECT_EQ(reports[0].action, row.before);
        EXPECT_EQ(reports[1].action, row.after);
        EXPECT_EQ(reports[0].seen, "[1 2 3 4]") << row.name;  // told before the change
        EXPECT_EQ(reports[0].index, row.index) << row.name;
        EXPECT_EQ(reports[0].part, row.part) << row.name;
    }
    Cell free_block = block_of("1 2");
    reports.clear();
    // A block with no owner sends nothing: notify_before answers false and clear adds no report.
    EXPECT_FALSE(series::notify_before(&free_block, series::Edit::append, nullptr, 0, 1));
    actions::clear(&free_block);
    EXPECT_TRUE(reports.empty());
}

TEST_F(OwnedSeries, ReflectAndModifyTheOwner) {
    Cell block = block_of("1 2");
    uint32_t owned = fixed_words::symbol(fixed_words::Sym::owned);
    // reflect writes its answer over the cell it is given, so a copy of block is passed each time.
    Cell seen = block;
    actions::reflect(&seen, owned);
    EXPECT_EQ(cell_type(&seen), uint32_t(TYPE_NONE));

    // The owner is a fresh object context; the spec block pairs it with a field word, and modify
    // answers the block cell it was given.
    Cell owner{TYPE_OBJECT, uint32_t(context::create(1, {}, nullptr, context::KIND_OBJECT)), 0, 0};
    Cell field{};
    word::make_at(symbol::make("w2a-owner"), &field);
    Cell spec = block_of("");
    block::rs_append(&spec, &owner);
    block::rs_append(&spec, &field);
    Cell owned_word{};
    word::make_at(owned, &owned_word);
    EXPECT_EQ(actions::modify(&block, &owned_word, &spec, false), &block);
    seen = block;
    actions::reflect(&seen, owned);
    EXPECT_EQ(cell_type(&seen), uint32_t(TYPE_OBJECT));
    EXPECT_EQ(object::context_node(&seen), object::context_node(&owner));

    // Modifying owned with none takes the owner away again, so reflect answers none once more.
    actions::modify(&block, &owned_word, &none::constant, false);
    seen = block;
    actions::reflect(&seen, owned);
    EXPECT_EQ(cell_type(&seen), uint32_t(TYPE_NONE));
    seen = block;
    // Only owned is reflected here; spec raises not_done.
    EXPECT_EQ(raised([&] { actions::reflect(&seen, fixed_words::symbol(fixed_words::Sym::spec)); }),
              error_code(err::internal::not_done));
}

}  // namespace
}  // namespace vek
