/*
 * Checks the root block that holds the argument and frame stacks: both live in heap buffers with
 * room for at least 15000 cells, and the stack pointers are set inside them. It also checks that
 * root::append raises limit-hit once the block is full. That test changes the shared root block
 * and stack pointers, so it saves them first and puts them back afterwards.
 */
#include "runtime/core/root.h"

#include <gtest/gtest.h>

#include "runtime/core/raise.h"
#include "runtime/core/stack.h"
#include "runtime/memory/series.h"
#include "tests/unit/support/support.h"

namespace vek {
namespace {

TEST(Root, HoldsTheTwoStackBlocksInBuffersThatNeverMove) {
    const Cell* blocks[] = {root::argument_stack(), root::frame_stack()};
    for (const Cell* block : blocks) {
        EXPECT_EQ(cell_type(block), TYPE_BLOCK);
        EXPECT_TRUE(series_buffer(block)->flags & BUF_HEAP);
        // Capacity is counted in bytes, hence the multiplication by the cell size.
        EXPECT_GE(series_buffer(block)->capacity, 15000u * sizeof(Cell));
    }
    EXPECT_TRUE(series_buffer(&root::block)->flags & BUF_HEAP);
    EXPECT_EQ(stack::arguments_bottom, series_buffer(root::argument_stack())->cells());
    // The argument stack spans exactly 20000 cells from bottom to end.
    EXPECT_EQ(stack::arguments_end - stack::arguments_bottom, 20000);
    EXPECT_EQ(static_cast<void*>(stack::frames_bottom), series_buffer(root::frame_stack())->first());
}

TEST(Root, AppendingPastTheCapacityRaisesLimitHit) {
    SeriesBuffer* buffer = series_buffer(&root::block);
    Off saved_tail = buffer->tail;
    Cell* saved_top = stack::top;
    Cell* saved_arguments = stack::arguments;
    Cell try_word{TYPE_WORD, 0, 1, 0};
    // A try frame catches the limit-hit error, so the error cell is left on the stack instead of
    // ending the process.
    stack::mark_try(&try_word);

    // The tail sits one cell short of ROOT_CELLS, so exactly one more append fits. With offset O
    // it is O + (ROOT_CELLS - 1) * sizeof(Cell).
    buffer->set_tail(buffer->offset + (root::ROOT_CELLS - 1) * uint32_t(sizeof(Cell)));
    Cell* last = root::append();
    // The appended cell comes back unset and becomes the new last cell.
    EXPECT_EQ(cell_type(last), TYPE_UNSET);
    EXPECT_EQ(last + 1, buffer->cells_tail());
    uint32_t code = 0;
    try {
        root::append();
    } catch (VekThrow& t) {
        code = t.code;
    }
    EXPECT_EQ(code, CODE_ERROR);
    // The raised error sits just below the top of the argument stack.
    EXPECT_EQ(test::code_of(stack::top - 1), error_code(err::internal::limit_hit));
    EXPECT_EQ(error_code(err::internal::limit_hit), 905u);

    // Resetting frames_top also drops the try frame pushed above.
    buffer->set_tail(saved_tail);
    stack::frames_top = stack::frames_bottom;
    stack::top = saved_top;
    stack::arguments = saved_arguments;
}

}  // namespace
}  // namespace vek
