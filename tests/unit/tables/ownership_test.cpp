/*
 * Tests the ownership tables, which tie a series and every series nested inside it to an owner
 * object and the field word that holds it. `set_owner` writes the owner record and sets
 * `BUF_OWNED` on each buffer it reaches. `check` looks up that record and calls the
 * `sockets::notify_owner` hook. `unbind` and `unbind_range` clear the records and flags again. The
 * fixture swaps that global hook for `record_notice` before each test and restores it afterwards,
 * so the arguments of the last notification can be read back from `notice`.
 */
#include <gtest/gtest.h>

#include "runtime/core/sockets.h"
#include "runtime/datatypes/object/object.h"
#include "runtime/datatypes/string/buffer.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/memory/manager.h"
#include "runtime/tables/cycles.h"
#include "runtime/tables/ownership.h"
#include "tests/unit/support/string_cells.h"

namespace vek {
namespace {

using test::string_cell;

// The arguments of the most recent owner notification plus a call count. `SetUp` resets it with
// `notice = {}`, which also zeroes `index` and `part`.
struct Notice {
    int calls = 0;
    Cell owner, word, value, action;
    int32_t index, part;
};
Notice notice;

// Has the `NotifyOwnerFn` shape and ignores the fifth cell. Returning true is what makes `check`
// return true in the first test.
bool record_notice(const Cell* owner, const Cell* word, const Cell* value, const Cell* action, const Cell*,
                   int32_t index, int32_t part) {
    notice.calls++;
    notice.owner = *owner;
    notice.word = *word;
    notice.value = *value;
    notice.action = *action;
    notice.index = index;
    notice.part = part;
    return true;
}

class Ownership : public testing::Test {
protected:
    void SetUp() override {
        // The hook is process-wide state, so it is saved here and restored in `TearDown`;
        // otherwise later tests would keep calling `record_notice`.
        saved_hook_ = sockets::notify_owner;
        sockets::notify_owner = record_notice;
        notice = {};
    }
    void TearDown() override { sockets::notify_owner = saved_hook_; }

    // An owner is a cell of `TYPE_OBJECT` whose second field holds the node of a new one-slot
    // object context.
    static Cell object() {
        return Cell{TYPE_OBJECT, uint32_t(context::create(1, {}, nullptr, context::KIND_OBJECT)), 0, 0};
    }
    static Cell field(const char* name) {
        Cell w{};
        word::make_at(symbol::make(name), &w);
        return w;
    }
    // An empty block with room for `capacity` cells; `alloc_tail` appends to it.
    static Cell block(uint32_t capacity) { return Cell{TYPE_BLOCK, 0, uint32_t(memory::alloc_cells(capacity)), 0}; }
    static bool owned(const Cell& value) { return series_buffer(&value)->flags & BUF_OWNED; }

private:
    sockets::NotifyOwnerFn saved_hook_;
};

// A second `set_owner` leaves the first record in place, both on the block and on the string
// inside it. `check` reports that recorded owner and word even when given `b`, and passes its
// index (3) through unchanged.
TEST_F(Ownership, ABlockOwnedTwiceKeepsItsFirstOwnerDeeply) {
    Cell first = object(), second = object();
    Cell a = field("h10-a"), b = field("h10-b");
    Cell outer = block(2);
    Cell text = string_cell("x");
    *block::alloc_tail(&outer) = text;

    ownership::set_owner(&outer, &first, &a);
    ownership::set_owner(&outer, &second, &b);
    for (const Cell* value : {&outer, &text}) {
        const Cell* record = ownership::owner_of(series_node(value));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(object::context_node(&record[0]), object::context_node(&first));  // the owner
        EXPECT_EQ(word::symbol(&record[1]), word::symbol(&a));                        // its field word
    }
    // Becoming an owner also marks the owner's context header.
    EXPECT_TRUE(context::cell_of(object::context_node(&first))->header & ownership::CONTEXT_IS_OWNER);

    EXPECT_TRUE(ownership::check(&text, &b, nullptr, 3, 1));
    EXPECT_EQ(object::context_node(&notice.owner), object::context_node(&first));
    EXPECT_EQ(word::symbol(&notice.word), word::symbol(&a));
    EXPECT_EQ(series_node(&notice.value), series_node(&text));
    EXPECT_EQ(notice.index, 3);
}

// The block contains itself. Both walks must stop at the repeat, and `cycles::depth` returning to
// 0 shows the cycle tracking was fully popped after `set_owner`.
TEST_F(Ownership, ABlockHoldingItselfIsWalkedOnceEachWay) {
    Cell owner = object();
    Cell f = field("h10-self");
    Cell loop = block(2);
    *block::alloc_tail(&loop) = loop;
    Cell text = string_cell("y");
    *block::alloc_tail(&loop) = text;

    ownership::set_owner(&loop, &owner, &f);
    EXPECT_TRUE(owned(loop));
    EXPECT_TRUE(owned(text));
    EXPECT_EQ(cycles::depth(), 0u);

    ownership::unbind(&loop);
    EXPECT_FALSE(owned(loop));
    EXPECT_FALSE(owned(text));
    EXPECT_EQ(ownership::owner_of(series_node(&loop)), nullptr);
    EXPECT_EQ(ownership::owner_of(series_node(&text)), nullptr);
}

// Once unbound, the string has no record, so `check` returns false without calling the hook.
TEST_F(Ownership, AnUnboundStringReportsNothing) {
    Cell owner = object();
    Cell f = field("h10-text");
    Cell text = string_cell("abc");
    ownership::set_owner(&text, &owner, &f);
    EXPECT_TRUE(owned(text));

    ownership::unbind(&text);
    EXPECT_FALSE(owned(text));
    EXPECT_EQ(ownership::owner_of(series_node(&text)), nullptr);
    EXPECT_FALSE(ownership::check(&text, &f, nullptr, 0, 0));
    EXPECT_EQ(notice.calls, 0);
}

TEST_F(Ownership, UnbindRangeLeavesTheOtherCellsOwned) {
    Cell owner = object();
    Cell f = field("h10-range");
    Cell outer = block(3);
    Cell texts[3] = {string_cell("0"), string_cell("1"), string_cell("2")};
    for (const Cell& t : texts) *block::alloc_tail(&outer) = t;
    ownership::set_owner(&outer, &owner, &f);

    // With 1 and 1, only `texts[1]` loses its flag. Its neighbours and the block itself stay
    // owned.
    ownership::unbind_range(&outer, 1, 1);
    EXPECT_TRUE(owned(texts[0]));
    EXPECT_FALSE(owned(texts[1]));
    EXPECT_TRUE(owned(texts[2]));
    EXPECT_TRUE(owned(outer));
}

TEST_F(Ownership, WithoutTheObjectsHookNoOwnerIsNotified) {
    Cell owner = object();
    Cell f = field("h10-quiet");
    Cell text = string_cell("q");
    ownership::set_owner(&text, &owner, &f);
    // `sockets::reset` clears the hook. `check` then returns false even though the owner record
    // survives. `TearDown` still restores the saved hook afterwards.
    sockets::reset();
    EXPECT_FALSE(ownership::check(&text, &f, nullptr, 0, 0));
    EXPECT_NE(ownership::owner_of(series_node(&text)), nullptr);
}

}  // namespace
}  // namespace vek
