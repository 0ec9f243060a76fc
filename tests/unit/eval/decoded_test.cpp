// Decoded blocks' forms: a form is found for its block only while the
// block's buffer, its write count and the collection cycle are those it was
// made with.
#include <gtest/gtest.h>

#include "runtime/eval/decoded.h"
#include "runtime/gc/collector.h"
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

}  // namespace
}  // namespace vek
