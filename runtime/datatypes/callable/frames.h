// Call frames as a call opens and ends them: the evaluation stack's
// (runtime/core/stack.h) inline pushes of a frame, which keep the called
// word's symbol and context, and its pops that put a function context's
// values pointer back. They read word! and context! cells, so they sit here,
// above the datatypes they read, rather than in the core beside the frame
// layout; they extend namespace stack, whose callers name them so.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/cell.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/memory/region.h"
#include "runtime/memory/series.h"

namespace vek::stack {

// Pushes a frame named by the word (a word cell: the frame keeps its context
// node and its 1-based symbol id) with the header bits; the new frame's base
// is the current top. A full frame stack raises stack-overflow.
inline void push_frame(const Cell* word, uint32_t header_bits) {
    if (frames_top >= frames_limit) [[unlikely]] overflow();
    uint32_t base = uint32_t(reinterpret_cast<std::byte*>(arguments) - reinterpret_cast<std::byte*>(arguments_bottom));
    *frames_top++ = CallFrame{word::symbol(word), base | header_bits, word::context(word), Node::none, Off::none};
    arguments = top;
}
// An interpreted function call; context is its function context or none.
inline void push_call_frame(const Cell* word, Node context) {
    push_frame(word, MARK_CALL);
    if (context == Node::none) return;
    CallFrame* frame = frames_top - 1;
    frame->function_context = context;
    frame->saved_values = context::stack_values(context::cell_of(context));
}

// Popping one frame and restoring: the function context's values pointer
// goes back as it was before the call (runtime/core/stack.h has the pops
// that leave it).
namespace detail {
inline void restore_context(const CallFrame* frame) {
    if (frame->function_context != Node::none)
        context::point_stack_values(frame->function_context, frame->saved_values);
}
inline CallFrame* pop_restoring() {
    CallFrame* frame = pop_one();
    restore_context(frame);
    return frame;
}
}  // namespace detail

// Restores, keeps the result.
inline void unwind_function() { detail::keep_result(detail::pop_restoring()); }
// Restores, drops the result.
inline void unwind_function_drop() { detail::drop_result(detail::pop_restoring()); }
// Restores, copies the result to the caller.
inline void unwind_function_last() { detail::pass_result(detail::pop_restoring()); }

}  // namespace vek::stack
