#include "runtime/parse/stacks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/core/quit.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block/array.h"
#include "runtime/datatypes/compound/pair.h"
#include "runtime/datatypes/compound/triple.h"
#include "runtime/gc/collector.h"
#include "runtime/memory/image_state.h"
#include "runtime/parse/internal.h"

namespace vek::parse {

namespace detail {
Node rule_node = Node::none;
Node input_node = Node::none;
SideFrames side{};
bool side_active = false;
uint32_t room = STACK_LIMIT;

uint32_t push_rule_frame_growing(const Cell* cells, uint32_t count) {
    uint32_t first = rule_length();
    if (first + count > room) fire(err::script::parse_stack);
    std::byte* tail = series::reserve_tail(node_buffer(rule_node), count * uint32_t(sizeof(Cell)));
    std::memcpy(tail, cells, count * sizeof(Cell));
    return first;
}
}  // namespace detail

namespace {

// The stacks as block! values at head 0; their nodes are kept in
// detail::rule_node and detail::input_node as well, for the inline reads.
struct Stacks {
    Cell rule_value{};         // the rule stack, as the callback sees it
    Cell input_value{};        // the input stack
};
Stacks stacks;

void mark_stacks() {
    gc::mark_node(detail::rule_node);
    gc::mark_node(detail::input_node);
    gc::mark_cells(detail::side.cells, detail::side.cells + detail::side.length);
}

// The rule stack block's own length and cut, whichever stack the parse
// under way keeps its frames on.
uint32_t block_length() { return node_buffer(detail::rule_node)->used_bytes() / sizeof(Cell); }
void cut_block(uint32_t length) {
    SeriesBuffer* buffer = node_buffer(detail::rule_node);
    if (length < buffer->length()) buffer->set_tail(buffer->offset + length * uint32_t(sizeof(Cell)));
}

void check_room(uint32_t length, uint32_t count) {
    if (length + count > STACK_LIMIT) fire(err::script::parse_stack);
}

}  // namespace

// The stack itself is named by a copy: the parse's marks cut it back before
// the error is shown.
void broken_stack(const Cell* found) {
    Cell culprit = found ? *found : *block::clone(&stacks.rule_value, {});
    fire(err::script::parse_rule, &culprit);
}

const Cell* rule_stack() { return &stacks.rule_value; }

void push_input(const Cell* series) {
    check_room(input_length(), 1);
    *series::alloc_tail_cell(node_buffer(detail::input_node)) = *series;
}

void pop_input(Cell* series, uint32_t floor) {
    uint32_t length = input_length();
    if (length <= floor) broken_stack();
    const Cell* last = read_node_buffer(detail::input_node)->cells() + length - 1;
    uint32_t type = cell_type(last);
    if (!is_series(type) || type == TYPE_VECTOR || type == TYPE_IMAGE) broken_stack(last);
    *series = *last;
    cut_input(length - 1);
}

void cut_input(uint32_t length) {
    if (length < input_length()) block::truncate_at(&stacks.input_value, length);
}

// The rule stack block holds a mark for every parse, so that its length
// tells Vek code that kept it whether a parse runs. A side parse marks its
// side frames as well; its two marks count as the one cell a traced parse's
// mark takes, so that the limit comes at the same depth either way. A mark
// that a callback cut from the block no longer stands for a side mark.
Marks::Marks(bool side)
    : rule_mark_(block_length()), input_mark_(input_length()), side_mark_(detail::side.length),
      outer_side_(detail::side_active), outer_room_(detail::room), outer_side_marks_(detail::side.marks) {
    uint32_t shared = std::min(outer_side_marks_, rule_mark_);
    if (rule_mark_ + side_mark_ - shared + 1 > STACK_LIMIT) fire(err::script::parse_stack);
    *series::alloc_tail_cell(node_buffer(detail::rule_node)) =
        triple::cell(int32_t(rule_mark_), int32_t(input_mark_), 0);
    detail::side_active = side;
    if (!side) {
        detail::room = STACK_LIMIT - (side_mark_ - shared);
        base_ = rule_mark_ + 1;
        return;
    }
    detail::room = STACK_LIMIT - (rule_mark_ - shared);
    detail::side.cells[side_mark_] = triple::cell(int32_t(side_mark_), int32_t(input_mark_), 0);
    detail::side.length = side_mark_ + 1;
    detail::side.marks = outer_side_marks_ + 1;
    base_ = side_mark_ + 1;
}

Marks::~Marks() {
    detail::side.length = std::min(detail::side.length, side_mark_);
    detail::side.marks = outer_side_marks_;
    detail::side_active = outer_side_;
    detail::room = outer_room_;
    cut_block(rule_mark_);
    cut_input(input_mark_);
}

void init_stacks() {
    block::make_at_star(&stacks.rule_value, 100, false);
    block::make_at_star(&stacks.input_value, 8, false);
    detail::rule_node = series_node(&stacks.rule_value);
    detail::input_node = series_node(&stacks.input_value);
}

// calloc takes a block this large straight from the system, as zero pages
// that stay out of memory until touched.
void map_side_frames() {
    if (detail::side.cells) return;
    detail::side.cells = static_cast<Cell*>(std::calloc(STACK_LIMIT, sizeof(Cell)));
    if (!detail::side.cells) quit_with_status(ERROR_OUT_OF_MEMORY, uintptr_t(__builtin_return_address(0)));
}

void init_hooks() {
    map_side_frames();
    gc::add_root("parse stacks", mark_stacks);
    keep_keywords();
    image_state::keep("parse rule stack", detail::rule_node);
    image_state::keep("parse input stack", detail::input_node);
    image_state::keep("parse rule value", stacks.rule_value);
    image_state::keep("parse input value", stacks.input_value);
}

}  // namespace vek::parse
