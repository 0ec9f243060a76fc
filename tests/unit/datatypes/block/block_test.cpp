/*
 * Checks the block datatype from end to end: molding and forming with new-line flags, options and
 * a length limit, cycle markers and the nesting guard, comparison under each code, make and to,
 * head and lookup helpers, insertion and cloning. Most tests load source text with block_of, run
 * one action and compare the molded or formed text, so a change in layout rules shows up as a text
 * mismatch. Each test runs under the cycle-guard fixture. The nesting test also checks that
 * raising out of deep recursion leaves the guard at depth zero.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/actions/dispatch.h"
#include "runtime/core/raise.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/block/block.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/string/buffer.h"
#include "runtime/datatypes/typeset.h"
#include "runtime/tables/cycles.h"
#include "tests/unit/support/block_builder.h"
#include "tests/unit/support/cycle_guard_fixture.h"
#include "tests/unit/support/dispatch.h"
#include "tests/unit/support/load_and_mold.h"
#include "tests/unit/support/support.h"

namespace vek {
namespace {

using test::block_of;
using test::first_of;
using test::formed;
using test::molded;
using test::nested_block;
using test::text_of;

// A block whose last value is the block itself.
Cell self_containing(const char* values) {
    Cell block = block_of(values);
    // Appending the cell to its own series makes the block reach itself, so the cycle tests can
    // check that mold, form, compare and clone stop instead of recursing.
    block::rs_append(&block, &block);
    return block;
}

using Block = test::CycleGuardTest;

TEST_F(Block, MoldLaysOutNewLineFlagsAndIndentation) {
    // Each row molds the loaded source with the given options: only drops the outer delimiters,
    // and flat drops every line break and indent.
    struct Row {
        const char* source;
        test::MoldOptions flags;
        const char* expected;
    };
    // Worked case: in "\n1 [\n2\n] 3" the flag on 1 opens a level four spaces in and the flag on 2
    // opens another at eight. Each closing bracket sits on its own line at its parent's indent,
    // and 3 stays on the ] line because it has no flag.
    const Row rows[] = {
        {"1 2 3", {}, "[1 2 3]"},
        {"1 2 3", {.only = true}, "1 2 3"},
        {"", {}, "[]"},
        // Only later values flagged: new lines at the outer level, no closing break.
        {"1\n2 3", {}, "[1\n2 3]"},
        // The first value flagged opens a level, closed on a line of its own.
        {"\n1\n2\n", {}, "[\n    1\n    2\n]"},
        {"\n1 [\n2\n] 3", {}, "[\n    1 [\n        2\n    ] 3\n]"},
        {"\n1 [\n2\n] 3", {.flat = true}, "[1 [2] 3]"},
        // Under only the first value starts no line and opens no level.
        {"\n1\n2", {.only = true}, "1\n2"},
        {"\n[\n(\na)]", {}, "[\n    [\n        (\n            a\n        )\n    ]\n]"},
        {"a/b \n'c/d :e/f g/h:", {}, "[a/b\n'c/d :e/f g/h:]"},
        {"x: 'y :z /r #i \"s\"", {}, "[x: 'y :z /r #i \"s\"]"},
    };
    for (const Row& row : rows) {
        Cell block = block_of(row.source);
        EXPECT_EQ(molded(block, row.flags), row.expected) << row.source;
    }
}

TEST_F(Block, MoldOfAParenUsesItsDelimitersAndTheSameLayout) {
    Cell block = block_of("(1 2) (\n3) ()");
    EXPECT_EQ(molded(block), "[(1 2) (\n    3\n) ()]");
    // Cell 0 is the (1 2) paren; only removes its parentheses just as it removes a block's
    // brackets.
    Cell paren = *block::rs_abs_at(&block, 0);
    EXPECT_EQ(molded(paren, {.only = true}), "1 2");
}

TEST_F(Block, MoldStopsOnceAPartLimitIsUsedUp) {
    Cell block = block_of("1 2 3 4 5");
    Cell out;
    string::rs_make_at(&out, 16);
    // The limit falls as text is written: the five characters of "[1 2]" take it from 4 to -1, so
    // 3, 4 and 5 are never written.
    text::Sink sink{.buffer = &out, .limited = true, .limit = 4};
    actions::mold(&block, sink, false);
    // The caller cuts the text at the limit; the writer stops after passing it.
    EXPECT_EQ(text_of(&out), "[1 2]");
    EXPECT_EQ(sink.limit, -1);
}

TEST_F(Block, FormSeparatesBySpacesExceptAfterABreak) {
    struct Row {
        const char* source;
        const char* expected;
    };
    // Form flattens nested blocks and writes strings without quotes. No space follows a string
    // that ends in a line break, but a space still follows one that ends in a tab. New-line flags
    // are ignored, and an empty block forms as nothing while its separating space remains, giving
    // " 1".
    const Row rows[] = {
        {"1 [2 [3]] \"x\"", "1 2 3 x"},
        {"\"a\n\" b \"c\t\" d", "a\nb c\td"},
        {"\n1\n2", "1 2"},
        {"", ""},
        {"[] 1", " 1"},
    };
    for (const Row& row : rows) {
        Cell block = block_of(row.source);
        EXPECT_EQ(formed(block), row.expected) << row.source;
    }
}

TEST_F(Block, ACycleIsWrittenAsItsMarkerAndComparesEqual) {
    Cell block = self_containing("1");
    EXPECT_EQ(molded(block), "[1 [...]]");
    EXPECT_EQ(formed(block), "1 ...");
    Cell paren = block_of("1");
    set_type(&paren, TYPE_PAREN);
    block::rs_append(&paren, &paren);
    EXPECT_EQ(molded(paren), "(1 (...))");

    // Equality follows structure and the cycle marker, so two self-containing blocks built
    // separately are equal. They are not the same, because their buffers differ.
    EXPECT_TRUE(actions::compare(&block, &block, actions::COMP_EQUAL));
    Cell other = self_containing("1");
    EXPECT_TRUE(actions::compare(&block, &other, actions::COMP_EQUAL));
    EXPECT_FALSE(actions::compare(&block, &other, actions::COMP_SAME));
}

TEST_F(Block, NestingBeyondTheCycleGuardRaisesTooDeep) {
    test::SparseTorture sparse(97);
    // Five levels past the guard's capacity, each recursive action (mold, form, compare, deep
    // clone) raises too_deep.
    Cell deep = nested_block(cycles::CAPACITY + 5);
    const uint32_t too_deep = error_code(err::internal::too_deep);
    EXPECT_EQ(test::raised([&] { molded(deep); }), too_deep);
    EXPECT_EQ(test::raised([&] { formed(deep); }), too_deep);
    Cell twin = nested_block(cycles::CAPACITY + 5);
    EXPECT_EQ(test::raised([&] { actions::compare(&deep, &twin, actions::COMP_EQUAL); }), too_deep);
    EXPECT_EQ(test::raised([&] { block::clone(&deep, {.deep = true}); }), too_deep);
    EXPECT_EQ(cycles::depth(), 0u);

    // Just inside the guard everything works. Comparing holds two entries per
    // level.
    Cell fits = nested_block(cycles::CAPACITY - 2);
    // A length of 2 × (CAPACITY − 1) means bracket pairs only, one per level, so
    // nested_block(CAPACITY − 2) molds CAPACITY − 1 levels.
    EXPECT_EQ(molded(fits).size(), 2u * (cycles::CAPACITY - 1));
    Cell half = nested_block(cycles::CAPACITY / 2 - 2);
    Cell half_twin = nested_block(cycles::CAPACITY / 2 - 2);
    EXPECT_TRUE(actions::compare(&half, &half_twin, actions::COMP_EQUAL));
}

// Comparison of blocks under every code. For the boolean codes the row gives
// the answer of actions::compare; for the others the three-way answer.
TEST_F(Block, ComparesUnderEveryCode) {
    struct Row {
        const char* left;
        const char* right;
        int32_t three_way;          // under the sorting code 7
        const char* answers;        // actions::compare for 0 1 2 3 4 5 6 12, as T/F
    };
    // Values are compared pair by pair before length counts: "3" beats "1 2" on its first value,
    // while "1" loses to "1 2" because it runs out first.
    const Row rows[] = {
        {"1 2", "1 2", 0, "TFTFTFTT"},
        {"1 2", "1 3", -1, "FTFTTFFF"},
        {"3", "1 2", 1, "FTFFFTTF"},          // a shorter block is lesser...
        {"1", "1 2", -1, "FTFTTFFF"},
        {"", "1", -1, "FTFTTFFF"},            // ...an empty one first of all
        {"", "", 0, "TFTFTFTT"},
        {"a b", "A B", 0, "TFFFTFTT"},        // words fold case except under strict equality
        {"a", "\"a\"", 1, "FTFFFTTF"},        // different types order by type id
        {"[1 [2]]", "[1 [2]]", 0, "TFTFTFTT"},
    };
    // Letter i of answers is the result under ops[i], so the last letter is for code 12.
    const int32_t ops[] = {0, 1, 2, 3, 4, 5, 6, 12};
    for (const Row& row : rows) {
        Cell left = block_of(row.left);
        Cell right = block_of(row.right);
        EXPECT_EQ(actions::compare_typed(&left, &right, actions::COMP_SORT), row.three_way) << row.left << " | " << row.right;
        for (int i = 0; i < 8; i++) {
            bool expected = row.answers[i] == 'T';
            EXPECT_EQ(actions::compare(&left, &right, ops[i]), expected)
                << row.left << " | " << row.right << " op " << ops[i];
        }
    }
}

TEST_F(Block, SamenessNeedsTheSameBufferAndHead) {
    Cell block = block_of("1 2");
    Cell copy = block;
    Cell next = block;
    // next shares the buffer but has its head at index 1, so it fails sameness on the head alone;
    // twin fails on the buffer.
    set_series_index(&next, 1);
    Cell twin = block_of("1 2");
    EXPECT_TRUE(actions::compare(&block, &copy, actions::COMP_SAME));
    EXPECT_FALSE(actions::compare(&block, &next, actions::COMP_SAME));
    EXPECT_FALSE(actions::compare(&block, &twin, actions::COMP_SAME));
    // Under COMP_SAME the three-way form answers -1 for different buffers even though the contents
    // match.
    EXPECT_EQ(actions::compare_typed(&block, &twin, actions::COMP_SAME), -1);
}

TEST_F(Block, OtherBlockKindsAreNotComparable) {
    Cell block = block_of("1");
    Cell paren = block_of("1");
    set_type(&paren, TYPE_PAREN);
    // -2 marks a pair that cannot be compared. Equality then answers false and inequality true,
    // while an ordering code raises invalid_compare.
    EXPECT_EQ(actions::compare_typed(&block, &paren, actions::COMP_EQUAL), -2);
    EXPECT_FALSE(actions::compare(&block, &paren, actions::COMP_EQUAL));
    EXPECT_TRUE(actions::compare(&block, &paren, actions::COMP_NOT_EQUAL));
    EXPECT_EQ(test::raised([&] { actions::compare(&block, &paren, actions::COMP_LESSER); }),
              error_code(err::script::invalid_compare));
}

TEST_F(Block, CompareValuesOrdersLogicAndDelegatesTheRest) {
    Cell no{TYPE_LOGIC, 0, 0, 0};
    Cell yes{TYPE_LOGIC, 1, 0, 0};
    EXPECT_EQ(actions::compare_values(&no, &yes, actions::COMP_SORT), -1);
    EXPECT_EQ(actions::compare_values(&yes, &no, actions::COMP_SORT), 1);
    Cell one{TYPE_INTEGER, 0, 1, 0};
    Cell a = first_of("\"a\"");
    // An integer against a string gives the same -2 as mismatched block kinds, with the same
    // equality and ordering outcomes.
    EXPECT_EQ(actions::compare_values(&one, &a, actions::COMP_SORT), -2);
    EXPECT_FALSE(actions::compare(&one, &a, actions::COMP_EQUAL));
    EXPECT_EQ(test::raised([&] { actions::compare(&one, &a, actions::COMP_LESSER); }),
              error_code(err::script::invalid_compare));
}

TEST_F(Block, MakeAndTo) {
    Cell result;
    Cell five_and_a_half{TYPE_FLOAT, 0, 0, 0};
    cell_set_f64(&five_and_a_half, 5.5);
    // Zero, a negative, seven and a fractional float are all accepted as capacity specs, and each
    // gives an empty block with room for at least one cell.
    const Cell capacities[] = {{TYPE_INTEGER, 0, 0, 0}, {TYPE_INTEGER, 0, uint32_t(-3), 0},
                               {TYPE_INTEGER, 0, 7, 0}, five_and_a_half};
    for (const Cell& spec : capacities) {
        test::make_as(TYPE_BLOCK, &spec, &result);
        EXPECT_EQ(cell_type(&result), uint32_t(TYPE_BLOCK));
        EXPECT_EQ(block::rs_length(&result), 0);
        EXPECT_GE(series_buffer(&result)->capacity, sizeof(Cell));
    }

    Cell huge{TYPE_FLOAT, 0, 0, 0};
    cell_set_f64(&huge, 3e10);
    EXPECT_EQ(test::raised([&] { test::make_as(TYPE_BLOCK, &huge, &result); }),
              error_code(err::script::out_of_range));
    Cell text = first_of("\"1 2\"");
    EXPECT_EQ(test::raised([&] { test::make_as(TYPE_BLOCK, &text, &result); }),
              error_code(err::script::bad_make_arg));
    test::to_as(TYPE_BLOCK, &text, &result);  // the text's values, loaded
    EXPECT_EQ(molded(result), "[1 2]");

    // A block spec is copied shallowly from its head, into the type asked for.
    Cell source = block_of("1 [2] 3");
    set_series_index(&source, 1);
    test::make_as(TYPE_PAREN, &source, &result);
    EXPECT_EQ(molded(result), "([2] 3)");
    // The copy has its own buffer, yet its nested [2] cell still refers to the source's inner
    // series, so only the top level is copied.
    EXPECT_NE(series_node(&result), series_node(&source));
    EXPECT_EQ(series_node(block::rs_abs_at(&result, 0)), series_node(block::rs_abs_at(&source, 1)));

    // Any other value is wrapped, without the new-line flag it had.
    Cell flagged = first_of("\n42");
    test::to_as(TYPE_BLOCK, &flagged, &result);
    EXPECT_EQ(molded(result), "[42]");

    Cell types{TYPE_TYPESET, 0, 0, 0};
    typeset::set(&types, TYPE_INTEGER);
    typeset::set(&types, TYPE_BLOCK);
    test::to_as(TYPE_BLOCK, &types, &result);
    // The typeset becomes a block of type words; it molds block! before integer! even though
    // integer was set first.
    EXPECT_EQ(molded(result), "[block! integer!]");
}

TEST_F(Block, CellArrayHeadAndLookup) {
    Cell block = block_of("a 1 /a 2 #a 3 'a 4 b");
    // After truncation, shortened has index 8 past a 6-cell tail: its length reads 6 − 8 = −2 and
    // rs_at_tail still answers false. Once its head has been read, the stored index has been
    // pulled back to 6.
    Cell shortened = block;
    set_series_index(&shortened, 8);
    block::truncate_at(&block, 6);
    EXPECT_EQ(block::rs_length(&shortened), -2);
    EXPECT_FALSE(block::rs_at_tail(&shortened));
    EXPECT_EQ(block::rs_head(&shortened), block::rs_tail(&block));
    EXPECT_EQ(series_index(&shortened), 6u);

    Cell full = block_of("a 1 /a 2 #a 3 'b 4 b");
    Cell refinement = *block::rs_abs_at(&full, 2);
    Cell word_b = *block::rs_abs_at(&full, 8);
    // Only the four word kinds match; a match on the last cell gives none.
    set_series_index(&full, 1);
    // The search starts at the head, index 1, so the word a at index 0 is never reached, and the
    // /a and #a after it do not match it.
    EXPECT_EQ(block::select_word(&full, block::rs_abs_at(&full, 0), false), &none::constant);
    EXPECT_EQ(block::select_word(&full, &refinement, false), &none::constant);
    // The lit-word 'b at index 6 matches the plain word b, and the value after it, 4, is answered.
    EXPECT_EQ(integer::get(block::select_word(&full, &word_b, false)), 4);
    Cell last = block_of("x 1 y");
    // y is the last cell, so nothing follows it; selecting 1 answers the word y that follows it.
    EXPECT_EQ(block::rs_select(&last, block::rs_abs_at(&last, 2)), &none::constant);
    Cell one{TYPE_INTEGER, 0, 1, 0};
    EXPECT_EQ(cell_type(block::rs_select(&last, &one)), uint32_t(TYPE_WORD));

    // remove_value answers whether the removed cell stood at or before the head.
    Cell values = block_of("1 2 1 2");
    set_series_index(&values, 1);
    Cell two{TYPE_INTEGER, 0, 2, 0};
    // The block after each call is [1 1 2], [1 1], [1], [1]; only the call that passes true finds
    // a value before the head.
    EXPECT_TRUE(block::remove_value(&values, &two, false));
    EXPECT_FALSE(block::remove_value(&values, &two, false));  // found after the head
    EXPECT_TRUE(block::remove_value(&values, &one, true));    // found before it
    EXPECT_FALSE(block::remove_value(&values, &one, false));  // not found from the head
    set_series_index(&values, 0);
    EXPECT_EQ(molded(values), "[1]");
}

TEST_F(Block, InsertingKeepsOrderAndAdvancesTheHead) {
    Cell block = block_of("1 2");
    set_series_index(&block, 1);
    Cell zero = first_of("0");
    // Inserting at head 1 puts 0 before the 2, giving [1 0 2], and advance moves the head past it
    // to 2; at_start inserts at index 0 whatever the head.
    block::insert_value(&block, &zero, {.advance = true});
    EXPECT_EQ(series_index(&block), 2u);
    block::insert_value(&block, &zero, {.at_start = true});
    set_series_index(&block, 0);
    EXPECT_EQ(molded(block), "[0 1 0 2]");

    // A block inserted into itself inserts what it held before.
    Cell self = block_of("a b");
    Cell whole = self;
    set_series_index(&self, 1);
    // a and b land at index 1, and the head moves past both to 3.
    block::insert_cells_of(&self, &whole);
    EXPECT_EQ(series_index(&self), 3u);
    EXPECT_EQ(molded(whole), "[a a b b]");
    block::append_cells_of(&whole, &whole);
    EXPECT_EQ(molded(whole), "[a a b b a a b b]");
}

TEST_F(Block, CloneCopiesNestedBlocksAsAsked) {
    Cell source = block_of("[1] (2) a/b \n[3]");
    struct Row {
        bool deep, any_block;
        // copies[i] says whether cell i of the copy has a new series; the four cells are [1], (2),
        // a/b and [3].
        bool copies[4];
    };
    const Row rows[] = {
        {false, false, {false, false, false, false}},
        {true, false, {true, false, false, true}},
        {true, true, {true, true, true, true}},
    };
    // A shallow clone copies none of them, deep copies only the two blocks, and any_block extends
    // deep copying to the paren and the path.
    for (const Row& row : rows) {
        Cell copy = *block::clone(&source, {.deep = row.deep, .any_block = row.any_block});
        // clone leaves its result on the data stack: the cell is copied out first, then popped to
        // keep the stack balanced.
        stack::pop(1);
        EXPECT_EQ(molded(copy), "[[1] (2) a/b\n[3]]");
        for (uint32_t i = 0; i < 4; i++) {
            bool copied = series_node(block::rs_abs_at(&copy, i)) != series_node(block::rs_abs_at(&source, i));
            EXPECT_EQ(copied, row.copies[i]) << i;
        }
    }
    Cell empty = block_of("");
    Cell copy = *block::clone(&empty, {});
    stack::pop(1);
    EXPECT_EQ(series_buffer(&copy)->capacity, sizeof(Cell));

    Cell cyclic = self_containing("1");
    EXPECT_EQ(test::raised([&] { block::clone(&cyclic, {.deep = true}); }), error_code(err::internal::no_cycle));
    Cell shallow = *block::clone(&cyclic, {});
    stack::pop(1);
    // The shallow copy is a new outer block whose last cell still points at the original, so mold
    // shows one more level before the cycle marker.
    EXPECT_EQ(molded(shallow), "[1 [1 [...]]]");
}

TEST_F(Block, MakingInACellOrAParent) {
    Cell cell{TYPE_UNSET | CELL_NEW_LINE, 0, 0, 0};
    // A negative capacity still gives room for one cell, and the header keeps the new-line flag
    // while its type becomes block.
    block::make_at(&cell, -5);
    EXPECT_EQ(cell.header, TYPE_BLOCK | CELL_NEW_LINE);
    EXPECT_EQ(series_buffer(&cell)->capacity, sizeof(Cell));

    Cell parent = block_of("1");
    block::make_in(&parent, 3);
    block::make_heap_in(&parent, 3);
    // make_in and make_heap_in each append a new empty block to the parent; the second one's
    // buffer carries BUF_HEAP.
    EXPECT_EQ(molded(parent), "[1 [] []]");
    EXPECT_TRUE(series_buffer(block::rs_abs_at(&parent, 2))->flags & BUF_HEAP);
    // Without a parent: one scratch cell per kind, overwritten each time.
    Cell* scratch = block::make_in(nullptr, 2);
    EXPECT_EQ(block::make_in(nullptr, 2), scratch);
    EXPECT_NE(block::make_heap_in(nullptr, 2), scratch);
}

}  // namespace
}  // namespace vek
