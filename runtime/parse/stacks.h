// The parse engine's two stacks: Vek blocks made at start-up and kept as a
// collector root ("parse stacks").
//
// The rule stack holds one frame per entered rule block and per pending
// operation; every frame ends with a pair! whose x is the frame's code, so
// the stack can be walked down from any frame end:
//   block frame (4 cells): triple (position to resume at in this block,
//     input index at entry, input length at entry), the rule block!,
//     triple (depth of the input stack at entry, the engine's shift at
//     entry, the highest entry index of this frame and those below), pair (FRAME_BLOCK, 1 + the index of the block frame below it,
//     kept without a callback, or 0)
//   operation frame (5 cells): triple (minimum count, maximum count or -1,
//     count so far; for to and thru the positions left to try), triple (input index at the operation's start, at the
//     current step's start, input length at the step's start), triple
//     (position of the sub-rule in the enclosing block, and two values of
//     the operation's own), a cell the operation keeps (its word, its
//     collected block), pair (operation code, extra value)
// The input stack holds the outer input series (at its position) of every
// `into` under way.
//
// Only a parse with a /trace callback hands its rule stack to Vek code. A
// parse without one keeps the same frames in a C++ array of cells instead
// (the side frames, a collector root as well), where every read is an index
// into one array rather than a look-up of the block's buffer. The block
// stays, holding the mark of such a parse only; frames of either kind count
// against one limit, as when they shared the block, and a mark kept on both
// counts once.
//
// Each parse marks its stack with a triple! of the stacks' lengths when it
// starts; a Marks guard cuts them back on every way out. A callback may edit
// the rule stack: every read here checks the type and the index and raises
// script parse-rule rather than trust what it finds.
#pragma once

#include <cstdint>

#include <cstring>

#include "runtime/core/cell.h"
#include "runtime/core/raise.h"

#include "runtime/datatypes/compound/pair.h"
#include "runtime/datatypes/compound/triple.h"
#include "runtime/memory/manager.h"
#include "runtime/memory/series.h"

namespace vek::parse {

// More cells than this on either stack raises script parse-stack.
constexpr uint32_t STACK_LIMIT = 10000;

constexpr uint32_t BLOCK_FRAME_SIZE = 4;
constexpr uint32_t OP_FRAME_SIZE = 5;

// Frame codes: 0 a block frame, negative an operation.
enum Code : int32_t {
    FRAME_BLOCK = 0,
    OP_ITERATE = -1,
    OP_TO = -2,
    OP_THRU = -3,
    OP_COPY = -4,
    OP_SET = -5,
    OP_NOT = -6,
    OP_INTO = -7,
    OP_REMOVE = -9,
    OP_WHILE = -11,
    OP_COLLECT = -12,
    OP_KEEP = -13,
    OP_AHEAD = -16,
    OP_CHANGE = -17,
    OP_CHANGE_ONLY = -18,
    OP_CASE = -19,
};

// Slots of a frame, from its first cell.
enum Slot : uint32_t {
    // block frame
    B_STATE = 0,  // triple: resume position, entry index, entry input length
    B_RULE = 1,   // the rule block
    B_ENTRY = 2,  // triple: input depth at entry, the engine's shift at entry,
                  // the highest entry index of this frame and the frames below
    B_TAG = 3,    // pair: FRAME_BLOCK, 1 + the block frame below (0: not kept)
    // operation frame
    O_COUNTS = 0,  // triple: minimum, maximum, count
    O_INPUT = 1,   // triple: start index, step index, step length
    O_AUX = 2,     // triple: sub-rule position, own value, own value
    O_KEPT = 3,    // the operation's cell
    O_CODE = 4,    // pair: code, extra
};

// The frames are pushed whole, their cells listed in slot order.
static_assert(B_STATE == 0 && B_RULE == 1 && B_ENTRY == 2 && B_TAG == 3 && B_TAG + 1 == BLOCK_FRAME_SIZE);
static_assert(O_COUNTS == 0 && O_INPUT == 1 && O_AUX == 2 && O_KEPT == 3 && O_CODE == 4 && O_CODE + 1 == OP_FRAME_SIZE);

// The rule stack as a value (head 0), which the callback receives.
const Cell* rule_stack();

// Raises parse-rule: the rule stack does not hold what the engine left there.
// The error names the cell found in its place, or the stack itself when
// there is none.
[[noreturn]] void broken_stack(const Cell* found = nullptr);

namespace detail {
extern Node rule_node;   // the rule stack's buffer; read on every frame access
extern Node input_node;  // the input stack's buffer; read at every block entered
// The frames of parses without a callback.
struct SideFrames {
    uint32_t length;  // cells in use
    uint32_t marks;   // the marks of the parses keeping frames here, each on the block too
    // Room for STACK_LIMIT frames' cells, as the rule stack would hold them:
    // mapped at start-up rather than kept with the program's data, whose
    // pages a start puts in place, so that only the pages a parse's depth
    // reaches are ever in memory.
    Cell* cells;
};
extern SideFrames side;
// Whether the parse under way keeps its frames in side.
extern bool side_active;
// The cells the parse under way may hold on its stack: the limit less what
// the other stack held when it started.
extern uint32_t room;
// push_rule_frame past the room the buffer has, or under grow torture.
uint32_t push_rule_frame_growing(const Cell* cells, uint32_t count);
}  // namespace detail

inline uint32_t rule_length() {
    if (detail::side_active) return detail::side.length;
    return node_buffer(detail::rule_node)->used_bytes() / sizeof(Cell);
}
// Whether the stack has room for that many more cells.
inline bool room_for(uint32_t count) { return rule_length() + count <= detail::room; }
inline uint32_t input_length() { return read_node_buffer(detail::input_node)->length(); }

// A frame cell by its index on the rule stack; the index must be below the
// length (else parse-rule). The pointer is valid until the next allocation.
// read_rule_cell reads it; rule_cell is for changing it, and counts a write
// in the stack's buffer.
inline const Cell* read_rule_cell(uint32_t index) {
    if (detail::side_active) {
        if (index >= detail::side.length) [[unlikely]]
            broken_stack();
        return detail::side.cells + index;
    }
    const SeriesBuffer* buffer = read_node_buffer(detail::rule_node);
    if (uint64_t(index) * sizeof(Cell) >= buffer->used_bytes()) [[unlikely]]
        broken_stack();
    return buffer->cells() + index;
}
inline Cell* rule_cell(uint32_t index) {
    if (detail::side_active) {
        if (index >= detail::side.length) [[unlikely]]
            broken_stack();
        return detail::side.cells + index;
    }
    SeriesBuffer* buffer = node_buffer(detail::rule_node);
    if (uint64_t(index) * sizeof(Cell) >= buffer->used_bytes()) [[unlikely]]
        broken_stack();
    return buffer->cells() + index;
}
// The same, checked to be of the type (else parse-rule).
inline const Cell* read_rule_cell(uint32_t index, uint32_t type) {
    const Cell* cell = read_rule_cell(index);
    if (cell_type(cell) != type) [[unlikely]]
        broken_stack(cell);
    return cell;
}
inline Cell* rule_cell(uint32_t index, uint32_t type) {
    Cell* cell = rule_cell(index);
    if (cell_type(cell) != type) [[unlikely]]
        broken_stack(cell);
    return cell;
}
// Value n (1 to 3) of the triple at the index.
inline int32_t rule_int(uint32_t index, int n) {
    return int32_t(payload_word(read_rule_cell(index, TYPE_TRIPLE), n));
}

// The rule stack's cells read in place, for several reads in a row with
// nothing between that may allocate or edit the stack: the buffer is looked
// up once, and each read checks the index and the type as read_rule_cell
// does (parse-rule).
class RuleView {
public:
    RuleView() {
        if (detail::side_active) {
            cells_ = detail::side.cells;
            length_ = detail::side.length;
            return;
        }
        const SeriesBuffer* buffer = read_node_buffer(detail::rule_node);
        cells_ = buffer->cells();
        length_ = buffer->used_bytes() / uint32_t(sizeof(Cell));
    }
    uint32_t length() const { return length_; }
    const Cell* at(uint32_t index) const {
        if (index >= length_) [[unlikely]]
            broken_stack();
        return cells_ + index;
    }
    const Cell* at(uint32_t index, uint32_t type) const {
        const Cell* cell = at(index);
        if (cell_type(cell) != type) [[unlikely]]
            broken_stack(cell);
        return cell;
    }
    // Value n (1 to 3) of the triple at the index.
    int32_t integer(uint32_t index, int n) const { return int32_t(payload_word(at(index, TYPE_TRIPLE), n)); }

private:
    const Cell* cells_;
    uint32_t length_;
};

// Appends a frame the caller built whole (parse-stack past the limit) and
// answers the index of its first cell. The cells must not lie on the rule
// stack, whose buffer this may move. Inline: every block entered pushes one,
// mostly into room the buffer already has, and a copy of a known count of
// cells is a few moves.
[[gnu::always_inline]] inline uint32_t push_rule_frame(const Cell* cells, uint32_t count) {
    if (detail::side_active) {
        uint32_t first = detail::side.length;
        if (first + count > detail::room) [[unlikely]]
            fire(err::script::parse_stack);
        std::memcpy(detail::side.cells + first, cells, count * sizeof(Cell));
        detail::side.length = first + count;
        return first;
    }
    SeriesBuffer* buffer = node_buffer(detail::rule_node);
    uint32_t first = buffer->length(), bytes = count * uint32_t(sizeof(Cell));
    uint64_t end = uint64_t(uint32_t(buffer->tail)) + bytes;
    if (first + count > detail::room || memory::grow_torture_enabled ||
        end > uint32_t(region::off_unchecked(buffer->area_end()))) [[unlikely]]
        return detail::push_rule_frame_growing(cells, count);
    std::memcpy(buffer->last(), cells, bytes);
    buffer->extend_tail(bytes);
    return first;
}
// The pair! that ends a frame: its code and extra value.
inline Cell frame_tag(int32_t code, int32_t extra) { return pair::cell(code, extra); }
// Drops the frames from the index on.
inline void cut_rule(uint32_t length) {
    if (detail::side_active) {
        if (length < detail::side.length) detail::side.length = length;
        return;
    }
    SeriesBuffer* buffer = node_buffer(detail::rule_node);
    if (length < buffer->length()) buffer->set_tail(buffer->offset + length * uint32_t(sizeof(Cell)));
}

// Pushes the outer input (parse-stack past the limit); pops the last one
// into the cell (parse-rule when the stack holds none above the mark).
void push_input(const Cell* series);
void pop_input(Cell* series, uint32_t floor);
void cut_input(uint32_t length);

// Writers of the frame cells by index; a triple's flags are dropped.
inline void set_triple(uint32_t index, int32_t a, int32_t b, int32_t c) { *rule_cell(index) = triple::cell(a, b, c); }
// The value is copied first: it may lie on the rule stack itself.
inline void set_cell(uint32_t index, const Cell* value) {
    Cell copy = *value;
    *rule_cell(index) = copy;
}

// Marks both stacks when a parse starts (a triple! of their lengths on the
// rule stack) and cuts both back to their lengths on every way out; a parse
// without a callback (side) marks the side frames too and keeps its frames
// there until it ends.
class Marks {
public:
    explicit Marks(bool side);
    ~Marks();
    Marks(const Marks&) = delete;
    Marks& operator=(const Marks&) = delete;
    // Index of the first frame of this parse on the rule stack.
    uint32_t base() const { return base_; }
    uint32_t input_base() const { return input_mark_; }

private:
    uint32_t rule_mark_;
    uint32_t input_mark_;
    uint32_t side_mark_;   // the side frames' length when this parse started
    bool outer_side_;      // whether the parse this one runs inside kept side frames
    uint32_t outer_room_;  // and the room it had
    uint32_t outer_side_marks_;  // the side frames' marks when this parse started
    uint32_t base_;        // the index of this parse's first frame
};

void init_stacks();

}  // namespace vek::parse
