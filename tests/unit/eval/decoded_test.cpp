// Decoded blocks' forms: a form is found for its block only while the
// block's buffer, its write count and the collection cycle are those it was
// made with; its steps' words are trusted while code_stamp stays.
#include <gtest/gtest.h>

#include "runtime/eval/decoded.h"
#include "runtime/gc/collector.h"
#include "runtime/memory/manager.h"
#include "tests/unit/support/load_and_mold.h"
#include "tests/unit/support/stack_fixture.h"

namespace vek {
namespace {

class DecodedForms : public test::NativeFrameTest {
protected:
    // The block's form, decoded as it is now and noted for it.
    static eval::decoded::Form* noted_form(const Cell* block) {
        eval::decoded::Form* form = eval::decoded::decode_block(block);
        EXPECT_NE(form, nullptr);
        if (form) eval::decoded::note(form);
        return form;
    }
};

TEST_F(DecodedForms, FoundOnlyWhileTheBlockAndTheCycleAreUnchanged) {
    Cell block = test::load_code("a b c");
    eval::decoded::Form* form = noted_form(&block);
    EXPECT_EQ(eval::decoded::find(&block), form);
    Cell later = block;
    set_series_index(&later, 1);
    EXPECT_EQ(eval::decoded::find(&later), nullptr) << "a block not run from its head";

    (void)series_buffer(&block)->cells();
    EXPECT_EQ(eval::decoded::find(&block), nullptr) << "after a write";

    noted_form(&block);
    memory::expand_series(series_node(&block), series_buffer(&block), 0);
    EXPECT_EQ(eval::decoded::find(&block), nullptr) << "after the cells moved";

    noted_form(&block);
    size_t used = eval::decoded::bytes_in_use();
    EXPECT_GT(used, 0u);
    gc::collect();
    EXPECT_EQ(eval::decoded::find(&block), nullptr) << "after a collection";
    EXPECT_EQ(eval::decoded::bytes_in_use(), 0u) << "the forms of the last cycle are gone";
}

// A run reads its block's cells from the form while it holds: the form's
// bytes stay its own until the arena lets go of the forms of an earlier
// cycle, which only a form made after a collection does, at a stamp past
// every check made before that collection.
TEST_F(DecodedForms, KeepTheirBytesUntilAFormIsMadeAfterACollection) {
    Cell block = test::load_code("a b c");
    Cell other = test::load_code("d e");
    noted_form(&block);
    uint64_t checked = code_stamp;
    noted_form(&other);
    EXPECT_FALSE(eval::decoded::forms_emptied_since(checked)) << "another form in the same cycle";
    gc::collect();
    EXPECT_FALSE(eval::decoded::forms_emptied_since(checked)) << "a collection alone";
    noted_form(&other);
    EXPECT_TRUE(eval::decoded::forms_emptied_since(checked)) << "a form made in the next cycle";
    EXPECT_FALSE(eval::decoded::forms_emptied_since(code_stamp)) << "a check since";
}

// A decoded step trusts its global words to hold the functions they held
// while code_stamp stays: every way of storing into a word moves it when a
// function comes out, and none moves it otherwise, as a loop storing numbers
// (or putting a function where there was none) would have its steps checked
// again at every round.
TEST_F(DecodedForms, OnlyStoresThatTakeAFunctionOutMoveTheStamp) {
    struct Row {
        const char* before;  // sets the word up
        const char* store;   // stores into it
        bool moves;
    };
    const Row rows[] = {
        {"x: 1", "x: 2", false},
        {"x: 1", "x: x + 1 set 'x 5 set [x] [6]", false},
        {"x: 1", "repeat x 3 [] foreach x [\"a\" b] []", false},
        {"x: 1", "parse [8] [set x skip]", false},
        {"x: 1", "x: :negate", false},
        {"x: :add", "x: 1", true},
        {"x: :add", "x: :negate", true},
        {"x: :add", "set 'x :negate", true},
        {"x: :add", "set [x] reduce [:negate]", true},
        {"x: :add", "repeat x 1 []", true},
        {"x: 1", "foreach x reduce [:add :negate] []", true},
        {"x: :add", "parse [8] [set x skip]", true},
        {"x: :add", "unset 'x", true},
    };
    memory::CollectorPause pause;
    for (const Row& row : rows) {
        Cell before = test::load_code(row.before);
        Cell store = test::load_code(row.store);
        (void)test::result_of(&before, row.before);
        stack::top--;
        uint64_t stamp = code_stamp;
        (void)test::result_of(&store, row.store);
        stack::top--;
        EXPECT_EQ(code_stamp != stamp, row.moves) << row.before << " then " << row.store;
    }
}

}  // namespace
}  // namespace vek
