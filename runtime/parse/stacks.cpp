#include "runtime/parse/stacks.h"

#include <cstring>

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

uint32_t push_rule_frame_growing(const Cell* cells, uint32_t count) {
    uint32_t first = rule_length();
    if (first + count > STACK_LIMIT) fire(err::script::parse_stack);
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

Marks::Marks() : rule_mark_(rule_length()), input_mark_(input_length()) {
    Cell mark = triple::cell(int32_t(rule_mark_), int32_t(input_mark_), 0);
    push_rule_frame(&mark, 1);
}

Marks::~Marks() {
    cut_rule(rule_mark_);
    cut_input(input_mark_);
}

void init_stacks() {
    block::make_at_star(&stacks.rule_value, 100, false);
    block::make_at_star(&stacks.input_value, 8, false);
    detail::rule_node = series_node(&stacks.rule_value);
    detail::input_node = series_node(&stacks.input_value);
}

void init_hooks() {
    gc::add_root("parse stacks", mark_stacks);
    keep_keywords();
    image_state::keep("parse rule stack", detail::rule_node);
    image_state::keep("parse input stack", detail::input_node);
    image_state::keep("parse rule value", stacks.rule_value);
    image_state::keep("parse input value", stacks.input_value);
}

}  // namespace vek::parse
