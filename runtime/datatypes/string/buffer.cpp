// String buffers and the text builder.
//
// Anything here that allocates (widening, growth, loading) may move every
// series buffer: the code keeps nodes and indexes across such calls and
// re-reads buffer addresses after them.
#include "runtime/datatypes/string/buffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "runtime/core/quit.h"
#include "runtime/core/raise.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/memory/malloc_list.h"
#include "runtime/memory/manager.h"
#include "runtime/memory/series.h"
#include "runtime/output/stdout_writer.h"
#include "runtime/text/unicode.h"

namespace vek::string {

// Units are stored in host order, which is the little-endian order the
// buffers are defined in.
static_assert(std::endian::native == std::endian::little);

namespace {

// ---------------------------------------------------------------- units

uint32_t checked_unit(uint32_t unit) {
    // Fails through unicode::bad_unit for any unit but 1, 2 or 4; callers use it before indexing
    // with a unit so that a corrupt flag never reaches the read or write.
    if (unit != 1 && unit != 2 && unit != 4) unicode::bad_unit();
    return unit;
}

void put_char(std::byte* address, uint32_t unit, uint32_t code_point) {
    unicode::write_unit(address, unit, code_point);
}

// The narrowest unit that holds the code point.
uint32_t unit_holding(uint32_t code_point) {
    // For example U+00E9 gives 1, U+20AC gives 2 and U+1F600 gives 4.
    return code_point < 0x100 ? 1 : code_point < 0x10000 ? 2 : 4;
}

// The text builder keeps a unit-1 buffer for ASCII only: from U+0080 up an
// append widens it.
uint32_t unit_for_append(uint32_t unit, uint32_t code_point) {
    // Unlike unit_for_store, U+0080 to U+00FF ask for 2 here: appending U+00E9 to a unit-1 buffer
    // widens it to unit 2, while storing the same code point leaves it at 1. The max keeps a
    // buffer from ever narrowing.
    uint32_t needed = code_point < 0x80 ? 1 : code_point < 0x10000 ? 2 : 4;
    return std::max(unit, needed);
}

uint32_t unit_for_store(uint32_t unit, uint32_t code_point) {
    return std::max(unit, unit_holding(code_point));
}

SeriesBuffer* widen(SeriesBuffer* buffer, uint32_t to) {
    // The switch is on the current unit: unit 1 goes to 2 only when asked for 2 and otherwise to
    // 4, unit 2 always goes to 4, and unit 4 comes back unchanged. The returned buffer may lie
    // elsewhere.
    switch (checked_unit(buffer->unit())) {
    case 1: return to == 2 ? unicode::widen_ucs1_to_ucs2(buffer) : unicode::widen_ucs1_to_ucs4(buffer);
    case 2: return unicode::widen_ucs2_to_ucs4(buffer);
    default: return buffer;
    }
}

SeriesBuffer* widen_to(SeriesBuffer* buffer, uint32_t unit) {
    // Only a wider unit widens, so asking for a narrower one is a no-op.
    return unit > buffer->unit() ? widen(buffer, unit) : buffer;
}

uint32_t capacity_bytes(uint64_t bytes) {
    // A size past 32 bits raises no_memory instead of being truncated into a small allocation.
    if (bytes > UINT32_MAX) fire(err::internal::no_memory);
    return uint32_t(bytes);
}

// Room between the tail and the end of the area.
uint64_t room_after_tail(SeriesBuffer* buffer) { return uint64_t(buffer->area_end() - std::as_const(*buffer).last()); }

// ---------------------------------------------------------------- values

// The head index within [0, length]: beyond the tail reads as the tail,
// negative as 0.
uint32_t clamped_head(const Cell* value, const SeriesBuffer* buffer) {
    // The index is read as signed and compared in 64 bits: a stored index with its top bit set
    // counts as negative and clamps to 0, and one past the tail clamps to the length; index 10
    // with length 4 gives 4.
    int64_t head = int32_t(series_index(value));
    return uint32_t(std::clamp<int64_t>(head, 0, buffer->length()));
}

void pull_back_head(Cell* value, const SeriesBuffer* buffer) {
    // Rewrites only a head past the tail; a negative head is left for clamped_head to read as 0.
    if (int32_t(series_index(value)) > int32_t(buffer->length())) set_series_index(value, buffer->length());
}

// A pushed cell holds whatever was there before: no flags may survive.
Cell* fresh_stack_cell() { return make_unset(stack::push_cell()); }

// Retyping keeps the cell's flags, as every make-at constructor does.
Cell* make_string_cell(Cell* cell, Node node) {
    // The cache node starts empty, so no conversion cache is shared with whatever the cell held
    // before.
    set_type(cell, TYPE_STRING);
    set_series_index(cell, 0);
    set_series_node(cell, node);
    set_cache_node(cell, Node::none);
    return cell;
}

// Text to copy from or into: a buffer and the index where it starts.
struct Text {
    // The buffer that holds the text, so its address can be re-read after anything that moves it.
    Node node;
    // In units of that buffer, already clamped to its length.
    uint32_t head;
};

Text text_of(Cell* value) {
    // A symbol! is read through its name string from position 0, after string_cache has been
    // called on it.
    if (cell_type(value) == TYPE_SYMBOL) {
        symbol::string_cache(value);
        return {symbol::name_string(value), 0};
    }
    return {series_node(value), clamped_head(value, series_buffer(value))};
}

// ---------------------------------------------------------------- concatenation

// Inserting a run of the target's own buffer: the move that opens the gap at
// the destination shifts the part of the source that lies at or after it.
void copy_own_run_into_gap(SeriesBuffer* buffer, uint32_t at, uint32_t from, uint32_t count) {
    // The gap of count units at `at` is already open. Source units below `at` have not moved; the
    // rest moved up by count. With at 5, from 3 and count 4, before is 2, so units 3 and 4 are
    // copied first, then the two units that were at 5 and 6 are read from 9 and 10.
    uint32_t before = from < at ? std::min(count, at - from) : 0;
    const SeriesBuffer* source = buffer;
    std::byte* destination = buffer->at(at);
    std::memcpy(destination, source->at(from), size_t(before) << buffer->unit_shift());
    uint32_t shifted_from = std::max(from, at) + count;  // where the rest lies after the move
    std::memcpy(destination + (size_t(before) << buffer->unit_shift()), source->at(shifted_from),
                size_t(count - before) << buffer->unit_shift());
}

void copy_per_char(Node target, uint32_t at, Node source, uint32_t from, uint32_t count, Mode mode) {
    // The source and target buffers are re-read on every pass because append_char and poke_char
    // may widen and move the target.
    for (uint32_t i = 0; i < count; ++i) {
        const SeriesBuffer* src = read_node_buffer(source);
        uint32_t code_point = get_char(src->at(from + i), src->unit());
        SeriesBuffer* dst = node_buffer(target);
        // Insert and overwrite write into units that concatenate has already reserved or opened;
        // append moves the tail one code point at a time.
        if (mode == Mode::append)
            append_char(dst, code_point);
        else
            poke_char(dst, dst->at(at + i), code_point);
    }
}

// ---------------------------------------------------------------- scratch

constexpr uint32_t SCRATCH_SIZE = 64 * 1024;
// One buffer is shared by every take_scratch caller in the module and kept at SCRATCH_SIZE between
// uses.
std::byte* scratch = nullptr;
uint32_t scratch_size = 0;

// Room for n bytes; a larger run than usual gets a buffer of its own size
// until release_scratch.
std::byte* take_scratch(uint32_t n) {
    // At least 64 KiB: n of 100 uses 65536 bytes and n of 100000 resizes to 100000. Resizing
    // happens only when the size differs, so repeated small requests reuse the same block.
    uint32_t size = std::max(n, SCRATCH_SIZE);
    if (scratch_size != size) {
        scratch = static_cast<std::byte*>(malloc_list::resize(scratch, size));
        scratch_size = size;
    }
    return scratch;
}

void release_scratch() {
    // Shrinks back only after a large request, so the usual case allocates nothing.
    if (scratch_size != SCRATCH_SIZE) {
        scratch = static_cast<std::byte*>(malloc_list::resize(scratch, SCRATCH_SIZE));
        scratch_size = SCRATCH_SIZE;
    }
}

// ---------------------------------------------------------------- loading

Node decode(const uint8_t* bytes, uint32_t size, Encoding encoding) {
    switch (encoding) {
    case Encoding::utf8: return unicode::load_utf8_new(bytes, size);
    case Encoding::utf16le:
        // The size is halved to a count of 16-bit units, so an odd trailing byte is not read.
        return unicode::load_utf16(reinterpret_cast<const uint16_t*>(bytes), size / 2, nullptr, false);
    }
    // Only a miscast value gets here. It is a failure, so the status is not 0.
    output::print_cstring("*** Loading Error: input encoding unsupported\n");
    // Ends the process with a nonzero status and does not raise.
    exit_process(1);
}

Node new_binary(const uint8_t* bytes, uint32_t size) {
    // The bytes are copied, and the tail is set so that the new binary holds exactly size bytes.
    Node node = memory::alloc_bytes(size);
    SeriesBuffer* buffer = node_buffer(node);
    std::memcpy(buffer->first(), bytes, size);
    buffer->set_tail(buffer->offset + size);
    return node;
}

}  // namespace

// ---------------------------------------------------------------- reading

uint32_t get_char(const std::byte* address, uint32_t unit) { return unicode::read_unit(address, unit); }

std::byte* rs_head(Cell* value) {
    SeriesBuffer* buffer = series_buffer(value);
    // The index is rewritten first, so the value no longer points past the tail; clamped_head then
    // turns a negative head into 0 without storing it.
    pull_back_head(value, buffer);
    return buffer->at(clamped_head(value, buffer));
}

const std::byte* read_head(const Cell* value) {
    const SeriesBuffer* buffer = read_buffer(value);
    return buffer->at(clamped_head(value, buffer));
}

// The signed comparison counts a negative head as not at the tail.
bool rs_at_tail(const Cell* value) { return int32_t(series_index(value)) >= int32_t(series_buffer(value)->length()); }

uint32_t rs_length(Cell* value) {
    SeriesBuffer* buffer = series_buffer(value);
    pull_back_head(value, buffer);
    // The head is clamped to the length, so the subtraction cannot wrap.
    return buffer->length() - clamped_head(value, buffer);
}

uint32_t buffer_length(const Cell* value) { return series_buffer(value)->length(); }

uint32_t rs_abs_at(const Cell* value, uint32_t index) {
    const SeriesBuffer* buffer = read_buffer(value);
    // No check is made against the tail; the read uses the buffer's current unit.
    return get_char(buffer->at(index), buffer->unit());
}

int32_t find_char(const Cell* value, uint32_t code_point) {
    const SeriesBuffer* buffer = read_buffer(value);
    // The unit is checked once, outside the loop. A match found at unit 5 with the head at 2
    // answers 3.
    uint32_t unit = checked_unit(buffer->unit());
    uint32_t head = clamped_head(value, buffer);
    for (uint32_t i = head; i < buffer->length(); ++i)
        if (get_char(buffer->at(i), unit) == code_point) return int32_t(i - head);
    return -1;
}

bool contains_char(const Cell* value, uint32_t code_point, uint32_t step, bool case_sensitive) {
    const SeriesBuffer* buffer = read_buffer(value);
    uint32_t unit = checked_unit(buffer->unit());
    // The code point is folded to upper case once here and each stored one inside the loop, so
    // both sides are compared in the same case.
    uint32_t wanted = case_sensitive ? code_point : unicode::change_char_case(code_point, true);
    // A step of 0 is raised to 1.
    step = std::max(step, 1u);  // a step of 0 would never reach the tail
    uint64_t length = buffer->length();
    // The counter is 64 bits so that i + step cannot wrap below the length and loop forever; with
    // head 0 and step 2 it checks 0, 2, 4 and so on.
    for (uint64_t i = clamped_head(value, buffer); i < length; i += step) {
        uint32_t c = get_char(buffer->at(uint32_t(i)), unit);
        if (!case_sensitive) c = unicode::change_char_case(c, true);
        if (c == wanted) return true;
    }
    return false;
}

bool starts_with_c_string(const Cell* value, const char* text) {
    const SeriesBuffer* buffer = read_buffer(value);
    uint32_t unit = checked_unit(buffer->unit());
    uint32_t at = clamped_head(value, buffer);
    // An empty C string answers true; running past the tail before the text ends answers false.
    for (; *text; ++text, ++at) {
        if (at >= buffer->length()) return false;
        // The cast makes a byte of 0x80 or more compare as U+0080 to U+00FF, not as a negative
        // char.
        if (get_char(buffer->at(at), unit) != uint8_t(*text)) return false;
    }
    return true;
}

// ---------------------------------------------------------------- making

Cell* rs_make_at(Cell* cell, uint32_t capacity) {
    // A capacity of 0 is raised to 1 unit, so every made string has an area; the unit is fixed at
    // 1.
    Node node = memory::alloc_series(std::max(capacity, 1u), 1, 0);
    return make_string_cell(cell, node);
}

Cell* make_at_unit(Cell* cell, uint32_t capacity, uint32_t unit) {
    // The unit is checked before allocation, so a bad unit never reaches the allocator.
    Node node = memory::alloc_units(capacity, checked_unit(unit));
    return make_string_cell(cell, node);
}

Cell* push(const Cell* value) { return stack::push(value); }

void reset(Cell* value) {
    SeriesBuffer* buffer = series_buffer(value);
    // Only the unit bits of the flags are replaced. The bytes are not converted, because moving
    // the tail to the offset leaves no text to read.
    buffer->flags = (buffer->flags & ~BUF_UNIT_MASK) | 1;
    buffer->set_tail(buffer->offset);
    set_series_index(value, 0);
}

void limit_buffer(SeriesBuffer* buffer, uint32_t n) {
    // Below the tail is within the capacity too.
    uint64_t bytes = uint64_t(n) << buffer->unit_shift();
    // The byte count is in 64 bits so that shifting n cannot wrap; the tail moves only downward.
    if (bytes < buffer->used_bytes()) buffer->set_tail(buffer->offset + uint32_t(bytes));
}

// ---------------------------------------------------------------- single code points

SeriesBuffer* append_char(SeriesBuffer* buffer, uint32_t code_point) {
    // Widening comes first because reserve_tail must reserve bytes of the final unit. The node is
    // kept because both widening and reserve_tail may move the buffer, and the returned buffer is
    // re-read from the node.
    buffer = widen_to(buffer, unit_for_append(buffer->unit(), code_point));
    Node node = buffer->node;
    uint32_t unit = checked_unit(buffer->unit());
    put_char(series::reserve_tail(buffer, unit), unit, code_point);
    return node_buffer(node);
}

SeriesBuffer* insert_char(SeriesBuffer* buffer, uint32_t index, uint32_t code_point) {
    buffer = widen_to(buffer, unit_for_store(buffer->unit(), code_point));
    uint32_t unit = checked_unit(buffer->unit());
    // Growth happens after widening, so the room check uses the final unit size.
    buffer = memory::grow_torture(buffer);
    if (room_after_tail(buffer) < unit) buffer = memory::expand_series(buffer->node, buffer, 0);
    // Clamping happens after any move, against the current length, so an index past the tail
    // inserts at the tail.
    index = std::min(index, buffer->length());
    std::byte* at = buffer->at(index);
    // Everything from the index to the tail moves up one unit before the code point is written,
    // and the tail is moved after.
    std::memmove(at + unit, at, std::as_const(*buffer).last() - at);
    put_char(at, unit, code_point);
    buffer->extend_tail(unit);
    return buffer;
}

SeriesBuffer* poke_char(SeriesBuffer* buffer, std::byte* address, uint32_t code_point) {
    uint32_t needed = unit_for_store(buffer->unit(), code_point);
    if (needed > buffer->unit()) {
        // The unit index is taken before widening, because the old address is dead once the buffer
        // moves.
        uint32_t index = uint32_t(address - std::as_const(*buffer).first()) >> buffer->unit_shift();
        buffer = widen(buffer, needed);
        address = buffer->at(index);
    }
    put_char(address, checked_unit(buffer->unit()), code_point);
    return buffer;
}

SeriesBuffer* overwrite_char(SeriesBuffer* buffer, uint32_t index, uint32_t code_point) {
    buffer = widen_to(buffer, unit_for_store(buffer->unit(), code_point));
    uint32_t unit = checked_unit(buffer->unit());
    // End is in bytes, just past the target unit, and computed in 64 bits: index 9 at unit 2 gives
    // 20.
    uint64_t end = (uint64_t(index) + 1) * unit;
    if (index >= buffer->length()) buffer = memory::grow_torture(buffer);
    if (end > uint64_t(buffer->area_end() - std::as_const(*buffer).first())) {
        // Expansion puts the text at the start of the new area.
        uint64_t capacity = std::max(uint64_t(buffer->capacity) * 2, end);
        // The new capacity is at least twice the old one, or the end if that is larger.
        buffer = memory::expand_series(buffer->node, buffer, capacity_bytes(capacity));
    }
    put_char(buffer->at(index), unit, code_point);
    // The tail moves only when the write lands at or past it; a write inside the text leaves the
    // length alone.
    if (index >= buffer->length()) buffer->set_tail(buffer->offset + uint32_t(end));
    return buffer;
}

void remove_char(const Cell* value, uint32_t index) { remove_chars(value, index, 1); }

void remove_chars(const Cell* value, uint32_t index, uint32_t n) {
    SeriesBuffer* buffer = series_buffer(value);
    uint32_t length = buffer->length();
    // An index at or past the tail removes nothing; n is then cut to what remains: length 10,
    // index 8 and n 5 removes 2.
    if (index >= length) return;
    n = std::min(n, length - index);
    const SeriesBuffer* source = buffer;
    const std::byte* rest = source->at(index + n);
    const std::byte* tail = source->last();
    // The rest of the text moves down over the removed units, and the tail drops by n units.
    std::memmove(buffer->at(index), rest, size_t(tail - rest));
    buffer->set_tail(region::off(tail - (size_t(n) << buffer->unit_shift())));
}

void move_chars(Cell* origin, Cell* target, uint32_t n) {
    // n is cut to what the origin holds from its head.
    n = std::min(n, rs_length(origin));
    uint32_t from = clamped_head(origin, series_buffer(origin));
    uint32_t to = clamped_head(target, series_buffer(target));
    Node target_node = series_node(target);
    // Each insert goes one unit further, so the order is kept. The target buffer is re-read from
    // its node each time because insert_char may widen or move it.
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t code_point = rs_abs_at(origin, from + i);
        insert_char(node_buffer(target_node), to + i, code_point);
    }
    // Removal happens after every insert, so the origin is read at fixed indexes while copying.
    remove_chars(origin, from, n);
}

// ---------------------------------------------------------------- text builder

void append_c_string(const Cell* value, const char* text) {
    // The length is counted by strlen, so text stops at its first NUL.
    append_c_string_part(value, text, uint32_t(std::strlen(text)));
}

void append_c_string_part(const Cell* value, const char* text, uint32_t n) {
    Node node = series_node(value);
    SeriesBuffer* buffer = node_buffer(node);
    auto bytes = reinterpret_cast<const uint8_t*>(text);
    // ASCII into a unit-1 buffer, the usual case, is one block copy.
    if (buffer->unit() == 1 && std::all_of(bytes, bytes + n, [](uint8_t b) { return b < 0x80; })) {
        // reserve_tail answers the address where n bytes now fit after the old tail.
        std::memcpy(series::reserve_tail(buffer, n), text, n);
        return;
    }
    // Any other case goes byte by byte, so a byte of 0x80 or more widens a unit-1 buffer to 2, and
    // the buffer is re-read from the node after each append.
    for (uint32_t i = 0; i < n; ++i) append_char(node_buffer(node), bytes[i]);
}

void concatenate(Cell* target, Cell* source, int32_t part, int32_t offset, bool per_char, Mode mode) {
    Text to = text_of(target);
    Text from = text_of(source);
    uint32_t to_unit = node_buffer(to.node)->unit();
    uint32_t from_unit = node_buffer(from.node)->unit();
    bool one_by_one = false;
    if (to_unit < from_unit) {
        // A narrower target is widened in place, and to_unit is read back from the widened buffer.
        to_unit = widen(node_buffer(to.node), from_unit)->unit();
    } else if (from_unit < to_unit) {
        // A binary! or per_char source is not widened: its code points are copied one by one into
        // the wider target. Any other narrower source has its own buffer widened in place.
        if (per_char || cell_type(source) == TYPE_BINARY)
            one_by_one = true;
        else
            widen(node_buffer(from.node), to_unit);
    }

    // Counted from the source head after any widening; part >= 0 can only lower the count. A count
    // of 0 returns before the target is grown.
    uint32_t count = node_buffer(from.node)->length() - from.head;
    if (part >= 0 && uint32_t(part) < count) count = uint32_t(part);
    if (count == 0) return;

    // Room is counted in the target's unit even for a per-character copy, so no later append needs
    // to grow.
    uint64_t bytes = uint64_t(count) * to_unit;
    SeriesBuffer* buffer = memory::grow_torture(node_buffer(to.node));
    if (bytes > room_after_tail(buffer)) {
        // Growth doubles the used bytes plus the run: 100 used and 40 needed asks for 280.
        uint64_t capacity = (uint64_t(buffer->used_bytes()) + bytes) * 2;
        buffer = memory::expand_series(to.node, buffer, capacity_bytes(capacity));
    }

    uint32_t length = buffer->length();
    // Insert and overwrite start at the head plus offset, clamped in 64 bits to [0, length]: head
    // 3 with offset -5 gives 0.
    uint32_t at = mode == Mode::append
                      ? length
                      : uint32_t(std::clamp<int64_t>(int64_t(to.head) + offset, 0, length));
    // The old tail is kept because insert must add exactly the run to it, whatever the copy below
    // does.
    Off old_tail = buffer->tail;
    if (mode == Mode::insert) {
        std::byte* gap = buffer->at(at);
        // Opens the gap by moving everything from `at` to the tail up by the run's size.
        std::memmove(gap + bytes, gap, std::as_const(*buffer).last() - gap);
    }

    if (one_by_one) {
        copy_per_char(to.node, at, from.node, from.head, count, mode);
        buffer = node_buffer(to.node);
        // The tail is final here only for append; insert and overwrite fall through to set it.
        if (mode == Mode::append) return;  // append_char has moved the tail
    } else if (mode == Mode::insert && from.node == to.node) {
        // Same buffer: part of the source may have shifted with the gap.
        copy_own_run_into_gap(buffer, at, from.head, count);
    } else {
        // memmove, not memcpy, since an append or overwrite can copy from the target's own buffer.
        std::memmove(buffer->at(at), read_node_buffer(from.node)->at(from.head), bytes);
    }

    // Offset of the unit just past the copied run.
    Off run_end = buffer->offset + uint32_t((uint64_t(at) * to_unit) + bytes);
    switch (mode) {
    case Mode::insert: buffer->set_tail(old_tail + uint32_t(bytes)); break;
    case Mode::append: buffer->set_tail(run_end); break;
    // Overwrite extends the text only when the run reaches past the old tail: length 10, writing 5
    // at 8, ends with 13 units.
    case Mode::overwrite: buffer->set_tail(std::max(old_tail, run_end)); break;
    }
}

void reserve(const Cell* value, uint32_t count, uint32_t unit) {
    Node node = series_node(value);
    // Widening comes first, so count is measured in the final unit.
    SeriesBuffer* buffer = widen_to(node_buffer(node), unit);
    // In 64 bits, so a large count cannot wrap into a small request.
    uint64_t bytes = uint64_t(count) << buffer->unit_shift();
    // Twice what the text then holds, as concatenate grows it, so that a loop
    // of appends moves the text a logarithmic number of times.
    if (bytes > room_after_tail(buffer))
        memory::expand_series(node, buffer, capacity_bytes((buffer->used_bytes() + bytes) * 2));
}

void swap_runs(std::byte* run1, uint32_t length1, std::byte* run2, uint32_t length2, uint32_t gap) {
    // Worked example for length1 3, gap 2 and length2 5, AAA gg BBBBB: run 1 is staged, run 2
    // moves to the start, and run 1 lands at byte 7, giving BBBBB, then 2 gap bytes, then AAA. The
    // shorter run is the one staged, so scratch stays small.
    if (length2 < length1) {
        std::byte* staged = take_scratch(length2);
        std::memcpy(staged, run2, length2);
        // Run 1 moves up so that its end lands where run 2 ended.
        std::memmove(run1 + length2 + gap, run1, length1);
        std::memcpy(run1, staged, length2);
    } else {
        std::byte* staged = take_scratch(length1);
        std::memcpy(staged, run1, length1);
        std::memmove(run1, run2, length2);
        std::memcpy(run1 + length2 + gap, staged, length1);
    }
    // Shrinks the scratch buffer back if a long run enlarged it.
    release_scratch();
}

namespace {
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
}  // namespace

// High nibble first: 0xA7 gives "A7".
FixedText<3> byte_to_hex(uint8_t byte) { return {{HEX_DIGITS[byte >> 4], HEX_DIGITS[byte & 0xF]}}; }

FixedText<9> int_to_hex(int32_t value, bool significant_only) {
    // The loop stops once the value equals its sign fill, since the remaining digits are all fill.
    int32_t sign_fill = value < 0 ? -1 : 0;
    char digits[8];
    std::fill(digits, digits + 8, sign_fill ? 'F' : '0');
    int position = 8;
    // Digits fill from the right. 0x1A writes A then 1, leaving position 6: significant gives
    // "1A", full gives "0000001A". -256 writes 0 and 0, then shifts down to -1: significant gives
    // "00", full gives "FFFFFF00".
    while (value != sign_fill && position > 0) {
        digits[--position] = HEX_DIGITS[value & 0xF];
        value >>= 4;  // arithmetic: a negative value runs out into -1
    }
    // Covers 0 and -1, where no digit differs from the fill.
    if (significant_only && position == 8) return FixedText<9>::of("00");  // nothing significant
    if (!significant_only) position = 0;
    return FixedText<9>::of(std::string_view(digits + position, size_t(8 - position)));
}

// ---------------------------------------------------------------- loading

Cell* load(const uint8_t* bytes, uint32_t size, Cell* cell, Encoding encoding) {
    Node node = decode(bytes, size, encoding);
    // A fresh stack cell is used only when no cell is given; its flags are cleared first.
    return make_string_cell(cell ? cell : fresh_stack_cell(), node);
}

Cell* load_in(const uint8_t* bytes, uint32_t size, Cell* block, Encoding encoding) {
    Node node = decode(bytes, size, encoding);
    // The string is made in a cell appended to the block's tail.
    return make_string_cell(block::alloc_tail(block), node);
}

Cell* load_push(const uint8_t* bytes, uint32_t size, Encoding encoding) {
    return load(bytes, size, nullptr, encoding);
}

Cell* load_utf8_strict(const uint8_t* bytes, uint32_t size) {
    int32_t left = 0;
    // left receives how many trailing bytes were not decoded.
    Node node = unicode::load_utf8(bytes, size, Node::none, &left, false);
    // The string is made and pushed before the check, so it is already on the stack when the error
    // is raised.
    Cell* result = make_string_cell(fresh_stack_cell(), node);
    if (left > 0) {
        // Copies the undecoded tail: size 10 and left 2 copy bytes 8 and 9.
        Node rest = new_binary(bytes + (size - uint32_t(left)), uint32_t(left));
        Cell* binary = stack::push_cell();
        *binary = series_cell(TYPE_BINARY, rest);
        fire(err::access::invalid_utf8, binary);
    }
    return result;
}

}  // namespace vek::string
