/*
 * Tests path reads and writes on blocks through actions::eval_path_typed: by position, by word or
 * by value, the errors a set raises, and the reports a set sends to an owner object through
 * sockets::notify_owner. The helpers got, after_set and set_error load the selector and value from
 * text and return molded or formed text, so each case is a single string comparison. The last two
 * tests cover block::copy_values_of_types, which gives selected cells of a node new series in
 * place, visiting a start, end and step range and keeping only the named types.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/actions/dispatch.h"
#include "runtime/core/sockets.h"
#include "runtime/datatypes/block/array.h"
#include "runtime/datatypes/block/edit.h"
#include "runtime/datatypes/typeset.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/tables/ownership.h"
#include "tests/unit/support/block_builder.h"
#include "tests/unit/support/load_and_mold.h"
#include "tests/unit/support/support.h"

namespace vek {
namespace {

using test::block_of;
using test::first_of;
using test::molded;

// A read through the datatype's path action, molded.
std::string got(Cell parent, const char* element, bool case_sensitive = false) {
    Cell selector = first_of(element);
    // last marks the selector as the final path element; with no value in the options the action
    // reads.
    Cell* answer = actions::eval_path_typed(&parent, &selector, {.case_sensitive = case_sensitive, .last = true});
    return molded(*answer);
}

// The block after setting the element to the value through the path action.
std::string after_set(const char* source, const char* element, const char* value, bool case_sensitive = false) {
    Cell block = block_of(source);
    Cell selector = first_of(element);
    Cell new_value = first_of(value);
    Cell* answer = actions::eval_path_typed(&block, &selector,
                                            {.value = &new_value, .case_sensitive = case_sensitive, .last = true});
    // A set answers the value it stored.
    EXPECT_EQ(molded(*answer), value) << element;
    return molded(block);
}

// The first line of the error that setting element in the block through
// the path raises.
std::string set_error(const char* source, const char* path_source, const char* element) {
    Cell block = block_of(source);
    Cell path = first_of(path_source);
    Cell selector = first_of(element);
    Cell new_value = first_of("0");
    Cell error{};
    // Passing the path and index 1 lets the error name both, as in "cannot set z in path x/z"; a
    // zero code from test::raised means nothing was raised.
    if (test::raised([&] {
            actions::eval_path_typed(&block, &selector, {.value = &new_value, .path = &path, .index = 1, .last = true});
        }, &error) == 0)
        return "(no error)";
    std::string text = test::formed(error);
    // Only the first line is kept, so the checks do not depend on the rest of the error text.
    return text.substr(0, text.find('\n'));
}

TEST(BlockPath, ReadsByPositionWordOrValue) {
    struct Row {
        const char* element;
        const char* expected;
        bool case_sensitive;
    };
    // Integers are positions counted from 1, so 0, -1, 10 and 40 fall outside this block with its
    // head at 0. A word, string or block finds its first match and answers the cell after it, with
    // case folded unless case_sensitive is set; c is last, so nothing follows it.
    const Row rows[] = {
        {"2", "10", false},    {"1", "a", false},       {"0", "none", false},   {"10", "none", false},
        {"-1", "none", false}, {"b", "20", false},      {"c", "none", false},   {"z", "none", false},
        {"B", "20", false},    {"B", "none", true},     {"'b", "20", false},    {"\"k\"", "30", false},
        {"\"K\"", "30", false}, {"\"K\"", "none", true}, {"[x]", "40", false},  {"40", "none", false},
    };
    Cell block = block_of("a 10 b 20 \"k\" 30 [x] 40 c");
    for (const Row& row : rows)
        EXPECT_EQ(got(block, row.element, row.case_sensitive), row.expected)
            << row.element << (row.case_sensitive ? " /case" : "");

    // Positions count from the head; the word search starts there too.
    Cell second = block;
    // With the head at index 3, the 20, position 1 is the head itself, -1 is the b before it, and
    // the search for a starts after a.
    set_series_index(&second, 3);
    EXPECT_EQ(got(second, "-1"), "b");
    EXPECT_EQ(got(second, "1"), "20");
    EXPECT_EQ(got(second, "a"), "none");
}

TEST(BlockPath, ParensAndPathsReadAsBlocks) {
    EXPECT_EQ(got(first_of("(a 1 b 2)"), "b"), "2");
    EXPECT_EQ(got(first_of("x/y/z"), "2"), "y");
    EXPECT_EQ(got(first_of("x/y/z"), "y"), "z");
    // A set-path reads the same way.
    EXPECT_EQ(got(first_of("x/y/z:"), "3"), "z");
}

TEST(BlockPath, SetsByPositionOrAfterTheKey) {
    struct Row {
        const char* element;
        const char* value;
        const char* expected;
        bool case_sensitive;
    };
    const Row rows[] = {
        {"2", "99", "[a 99 b 20 \"k\" 30]", false},
        {"b", "99", "[a 10 b 99 \"k\" 30]", false},
        {"B", "99", "[a 10 b 99 \"k\" 30]", false},
        {"\"K\"", "99", "[a 10 b 20 \"k\" 99]", false},
        // A block key is a run of cells: the cell after its first one is set.
        {"[b 20]", "99", "[a 10 b 99 \"k\" 30]", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(after_set("a 10 b 20 \"k\" 30", row.element, row.value, row.case_sensitive), row.expected)
            << row.element;
}

TEST(BlockPath, SetErrors) {
    // z is absent, so there is no key to set after; b is the last cell, so nothing follows it; 4
    // and 0 are positions outside the three cells.
    EXPECT_EQ(set_error("a 10 b", "x/z", "z"), "*** Script Error: cannot set z in path x/z");
    EXPECT_EQ(set_error("a 10 b", "x/b", "b"), "*** Script Error: value out of range: 2");
    EXPECT_EQ(set_error("a 10 b", "x/4", "4"), "*** Script Error: value out of range: 4");
    EXPECT_EQ(set_error("a 10 b", "x/0", "0"), "*** Script Error: value out of range: 0");
}

// ---------------------------------------------------------------- owner reports

std::vector<std::string> poke_reports;

// Replaces sockets::notify_owner during the test, recording the action word's name with the index
// and part it was given.
bool record_report(const Cell*, const Cell*, const Cell*, const Cell* action, const Cell*, int32_t index,
                   int32_t part) {
    poke_reports.push_back(std::string(symbol::get_c_string(word::symbol(action))) + " " + std::to_string(index) +
                           " " + std::to_string(part));
    return true;
}

TEST(BlockPath, ASetTellsTheOwnerOnceWhateverTheNotifyFlag) {
    auto saved = sockets::notify_owner;
    // The hook is swapped in here and the previous one is restored at the end, so other tests do
    // not record reports.
    sockets::notify_owner = record_report;
    Cell owner{TYPE_OBJECT, uint32_t(context::create(1, {}, nullptr, context::KIND_OBJECT)), 0, 0};
    Cell field{};
    word::make_at(symbol::make("g6-field"), &field);
    for (bool notify : {false, true}) {
        for (const char* element : {"2", "b"}) {
            Cell owned = block_of("a 10 b 20");
            Cell loose = block_of("a 10 b 20");
            // Only owned has an owner; loose gets the same set and must add no reports.
            ownership::set_owner(&owned, &owner, &field);
            Cell selector = first_of(element);
            Cell value = first_of("7");
            poke_reports.clear();
            actions::eval_path_typed(&owned, &selector, {.value = &value, .last = true, .notify = notify});
            actions::eval_path_typed(&loose, &selector, {.value = &value, .last = true, .notify = notify});
            // Reports carry zero-based indexes: position 2 is index 1, and the value after b is
            // index 3. Each set on the owned block reports a poke followed by a poked, with part
            // 1, whether or not notify is set.
            const std::string target = element[0] == '2' ? "1" : "3";
            EXPECT_EQ(poke_reports, (std::vector<std::string>{"poke " + target + " 1", "poked " + target + " 1"}))
                << element << (notify ? " notify" : "");
        }
    }
    sockets::notify_owner = saved;
}

// ---------------------------------------------------------------- copy of values by type

TEST(BlockCopyValuesOfTypes, CopiesOnlyTheNamedCopyableTypesAtEachStep) {
    Cell block = block_of("\"s0\" [b0] \"s1\" [b1] \"s2\" [b2] 7");
    Node node = series_node(&block);
    Cell before[7];
    for (uint32_t i = 0; i < 7; i++) before[i] = node_buffer(node)->cells()[i];

    Cell kind{TYPE_DATATYPE, TYPE_STRING, 0, 0};
    // Start 2, end 7 and step 2 visit cells 2, 4 and 6. Only strings are named, so the strings at
    // 2 and 4 get new series, while the integer at 6 and the string at 0 keep theirs.
    block::copy_values_of_types(node, 2, 7, 2, false, &kind);
    for (uint32_t i = 0; i < 7; i++) {
        const Cell& now = node_buffer(node)->cells()[i];
        bool copied = i == 2 || i == 4;  // the strings at the steps from index 2
        // A changed payload word 2 counts as a copy, and the molded text must stay equal.
        EXPECT_EQ(payload_word(&now, 2) != payload_word(&before[i], 2), copied) << i;
        EXPECT_EQ(molded(now), molded(before[i])) << i;
    }
}

TEST(BlockCopyValuesOfTypes, DeepCopiesPassTheTypesDown) {
    Cell block = block_of("[\"s\" [x]] 1");
    Node node = series_node(&block);
    Cell outer = node_buffer(node)->cells()[0];
    Cell inner_string = *block::rs_abs_at(&outer, 0);
    Cell inner_block = *block::rs_abs_at(&outer, 1);

    Cell kinds{TYPE_TYPESET, 0, 0, 0};
    typeset::set(&kinds, TYPE_BLOCK);
    // Cells 0 and 1 are visited with step 1 and deep set; the integer at 1 is not in the typeset.
    block::copy_values_of_types(node, 0, 2, 1, true, &kinds);

    Cell copy = node_buffer(node)->cells()[0];
    EXPECT_NE(series_node(&copy), series_node(&outer));
    EXPECT_EQ(series_node(block::rs_abs_at(&copy, 0)), series_node(&inner_string));  // a string!: shared
    EXPECT_NE(series_node(block::rs_abs_at(&copy, 1)), series_node(&inner_block));   // a block!: copied
    EXPECT_EQ(molded(block), "[[\"s\" [x]] 1]");
}

}  // namespace
}  // namespace vek
