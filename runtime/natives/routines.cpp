#include "runtime/natives/routines.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/os.h"
#include "runtime/actions/dispatch.h"
#include "runtime/core/quit.h"
#include "runtime/core/raise.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/callable/routine.h"
#include "runtime/datatypes/compound/date.h"
#include "runtime/datatypes/compound/tuple.h"
#include "runtime/datatypes/handle.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/number/time.h"
#include "runtime/datatypes/object/error.h"
#include "runtime/datatypes/string/buffer.h"
#include "runtime/datatypes/string/file_path.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/eval/evaluator.h"
#include "runtime/eval/trace.h"
#include "runtime/io/clipboard.h"
#include "runtime/io/files.h"
#include "runtime/io/os_info.h"
#include "runtime/natives/image_codecs.h"
#include "runtime/natives/maths.h"
#include "runtime/natives/output.h"
#include "runtime/natives/vekbin_codec.h"
#include "runtime/tables/descent.h"
#include "runtime/text/unicode.h"

namespace vek::routines {

namespace {

// A routine declared without return: takes its arguments as cells and
// answers a cell; these build the answers. A pushed cell stays on the
// stack until the routine's frame is dropped, after its value is taken.
Arg cell_answer(Cell* cell) { return Arg{.cell = cell}; }
Arg unset_answer() { return cell_answer(make_unset(stack::push_cell())); }
Arg logic_answer(bool flag) { return cell_answer(stack::push(logic::constant(flag))); }
// A routine declared with return: [logic!] or [integer!] answers by value.
Arg value_answer(int32_t value) { return Arg{.integer = value}; }

bool slot_series(uint32_t type) { return type == TYPE_BLOCK || type == TYPE_PAREN || is_any_path(type); }

// The refinements of a shift; neither set shifts right arithmetically.
struct ShiftWay {
    bool left = false;     // /left
    bool logical = false;  // /logical
};

// The shift native run on copies of the two integers in the routine's own
// frame, whose first cell then holds the result.
Arg shift_by(const Arg* args, ShiftWay way) {
    stack::reset();
    stack::push(args[0].cell);
    stack::push(args[1].cell);
    const int32_t refinements[] = {way.left ? 2 : -1, way.logical ? 2 : -1};
    (void)natives::shift(false, refinements);  // a shift evaluates nothing: never a pending code
    return cell_answer(stack::arguments);
}

// The first negative integer among the arguments, in order, is refused.
void refuse_negative(const Arg* args, uint32_t count) {
    for (uint32_t i = 0; i < count; i++)
        if (integer::get(args[i].cell) < 0) fire(err::script::invalid_arg, args[i].cell);
}

int32_t stack_size() { return int32_t(stack::top - stack::arguments_bottom); }

}  // namespace

// ---------------------------------------------------------------- process and quiet stores

// The output is flushed and the terminal restored before the process ends.
Arg quit_return(const Arg* args) { exit_process(integer::get(args[0].cell)); }

// The store goes through the word's own binding with events off, so no
// on-change* handler runs.
Arg set_quiet(const Arg* args) {
    const Cell* word = args[0].cell;
    if (!is_any_word(cell_type(word))) error::raise_expect_arg(cell_type(word), 0);
    Cell bound = *word;
    if (word::context(&bound) == Node::none) fire(err::script::not_defined, word);
    context::set_in(&bound, args[1].cell, context::cell_of(word::context(&bound)), false);
    return cell_answer(args[1].cell);
}

// The slot keeps its new-line flag, as a poke would; a series at or past its
// tail is left as it is.
Arg set_slot_quiet(const Arg* args) {
    const Cell* series = args[0].cell;
    if (!slot_series(cell_type(series))) error::raise_expect_arg(cell_type(series), 0);
    SeriesBuffer* buffer = series_buffer(series);
    if (series_index(series) < buffer->length()) {
        Cell* slot = buffer->cells() + series_index(series);
        uint32_t new_line = slot->header & CELL_NEW_LINE;
        *slot = *args[1].cell;
        slot->header = (slot->header & ~CELL_NEW_LINE) | new_line;
    }
    return cell_answer(args[1].cell);
}

// ---------------------------------------------------------------- shifts

Arg shift_right(const Arg* args) { return shift_by(args, {}); }
Arg shift_left(const Arg* args) { return shift_by(args, {.left = true}); }
Arg shift_logical(const Arg* args) { return shift_by(args, {.logical = true}); }

// ---------------------------------------------------------------- output and files

Arg last_lf_q(const Arg*) { return logic_answer(natives::last_line); }

Arg get_current_dir(const Arg*) { return cell_answer(set_type(file::get_current_dir(), TYPE_FILE)); }

Arg set_current_dir(const Arg* args) {
    const Cell* path = args[0].cell;
    platform::FileFailure failure = platform::set_current_dir(file::to_os_path(path));
    if (failure != platform::FileFailure::none) file::fail_to_open(path, failure);
    return unset_answer();
}

Arg create_dir(const Arg* args) {
    platform::FileFailure failure = files::make_dir(args[0].cell);
    if (failure != platform::FileFailure::none) file::fail_to_create(args[0].cell, failure);
    return unset_answer();
}

Arg make_private(const Arg* args) {
    if (!files::make_private(args[0].cell)) file::fail_to_create(args[0].cell, platform::FileFailure::failed);
    return unset_answer();
}

Arg way_kept_q(const Arg* args) { return value_answer(files::way_is_kept(args[0].cell) ? 1 : 0); }

Arg kept_from_others_q(const Arg* args) { return value_answer(files::kept_from_others(args[0].cell) ? 1 : 0); }

Arg user_temp_dir(const Arg*) { return cell_answer(files::user_temp_folder()); }

Arg exists_q(const Arg* args) { return value_answer(files::exists(args[0].cell) ? 1 : 0); }

Arg os_info(const Arg*) { return cell_answer(os_info::push()); }

Arg null_handle(const Arg*) { return cell_answer(handle::push_null()); }

Arg write_stdout(const Arg* args) {
    files::write_stdout(args[0].cell);
    return unset_answer();
}

// A loader takes a U+FEFF that starts the bytes for a byte-order mark and
// drops it, though a word's name may start with one: a space before it
// keeps it.
constexpr uint32_t BYTE_ORDER_MARK = 0xFEFF;

Arg mold_to_save(const Arg* args) {
    Cell* molded = stack::push_cell();
    actions::mold_to_string(args[0].cell, nullptr, molded,
                            {.only = logic::get(args[1].cell), .all = logic::get(args[2].cell), .exact = true});
    if (string::buffer_length(molded) > 0 && string::rs_abs_at(molded, 0) == BYTE_ORDER_MARK)
        string::insert_char(series_buffer(molded), 0, ' ');
    return cell_answer(molded);
}

// ---------------------------------------------------------------- tuples

// Each component reduced modulo 256.
Arg as_color(const Arg* args) {
    refuse_negative(args, 3);
    const int32_t components[] = {integer::get(args[0].cell), integer::get(args[1].cell),
                                  integer::get(args[2].cell)};
    return cell_answer(tuple::push_bytes(3, components));
}

// The components are or-ed in at their byte positions unreduced: one above
// 255 spills into the bytes after it, and what spills past the fourth byte
// is lost.
Arg as_ipv4(const Arg* args) {
    refuse_negative(args, 4);
    uint32_t packed = 0;
    for (uint32_t i = 0; i < 4; i++) packed |= uint32_t(integer::get(args[i].cell)) << (8 * i);
    return cell_answer(tuple::push(4, packed, 0, 0));
}

// ---------------------------------------------------------------- UTF-8 and the stack

// Both positions are taken in start's buffer and clamped to its tail, so
// nothing outside it is read; a sequence that crosses pos counts once.
Arg count_chars(const Arg* args) {
    const SeriesBuffer* buffer = read_buffer(args[0].cell);
    uint32_t length = buffer->length();
    uint32_t from = std::min(series_index(args[0].cell), length);
    uint32_t to = std::min(series_index(args[1].cell), length);
    if (to <= from) return value_answer(0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer->first());
    return value_answer(int32_t(unicode::count_utf8_chars(bytes + from, bytes + to)));
}

Arg stack_size_q(const Arg*) { return value_answer(stack_size()); }

// Index 1 is the bottom cell; the top cell, this routine's own argument, is
// out of reach.
Arg pick_stack(const Arg* args) {
    int32_t index = integer::get(args[0].cell);
    if (index <= 0 || index >= stack_size()) return cell_answer(stack::push(&none::constant));
    return cell_answer(stack::push(stack::arguments_bottom + (index - 1)));
}

// The current frame is this routine's own call.
Arg frame_index_q(const Arg*) { return value_answer(int32_t(stack::arguments - stack::arguments_bottom)); }

Arg collect_calls(const Arg* args) {
    stack::collect_calls(args[0].cell);
    return unset_answer();
}

Arg tracing_q(const Arg*) { return logic_answer(eval::trace::tracing); }

// Granted only while a tracer is installed: outside a traced evaluation
// delivery stays off whatever is asked.
Arg set_tracing(const Arg* args) {
    eval::trace::set_tracing(logic::get(args[0].cell));
    return unset_answer();
}

Arg library_function_q(const Arg* args) { return value_answer(stack::library_function(args[0].cell) ? 1 : 0); }

// ---------------------------------------------------------------- preprocessor

namespace {

// What a walk of the blocks and parens in code looks for.
enum class Sought : uint8_t {
    issue,  // an issue!
    twice,  // a view of a block or paren met twice: inside itself, or
            // through two blocks that hold it
};

// A walk of the blocks and parens in code, and the views it has finished
// without finding what it seeks. A view met again after it is finished is
// passed over, or is what the walk seeks.
struct Search {
    Sought sought;
    cycles::Finished finished;
};

// Whether the block, paren or hash holds what is sought from its index on,
// itself or in the blocks and parens inside it at any depth. Nothing
// allocates, so the buffers stay put. A view met again inside itself holds
// nothing the walk does not see where it entered it first: once the descent
// notices that, it passes over it. Any nesting that the stack takes is
// walked, as a script may nest that deep.
bool holds(const Cell* block, Search& search, const cycles::Descent* outer) {
    eval::check_stack();
    cycles::View view = cycles::view_of(block);
    if (search.finished.has(view)) return search.sought == Sought::twice;
    cycles::Descent here(view, outer);
    if (here.loops()) return search.sought == Sought::twice;
    const SeriesBuffer* buffer = read_buffer(block);
    for (uint32_t i = view.index; i < buffer->length(); i++) {
        const Cell* value = buffer->cells() + i;
        uint32_t type = cell_type(value);
        if (type == TYPE_ISSUE && search.sought == Sought::issue) return true;
        if ((type == TYPE_BLOCK || type == TYPE_PAREN) && holds(value, search, &here)) return true;
    }
    search.finished.add(view);
    return false;
}

bool holds(const Cell* code, Sought sought) {
    Search search{sought, {}};
    return holds(code, search, nullptr);
}

}  // namespace

// Code without an issue has nothing for the preprocessor while no macro is
// registered: it is skipped without a walk in the parse dialect.
Arg holds_issue_q(const Arg* args) { return value_answer(holds(args[0].cell, Sought::issue) ? 1 : 0); }

// Code in which no block or paren is met twice (none holds itself, none is
// held by two blocks), as all code read from text, is expanded by the
// preprocessor's quicker walk: that walk would go round a loop without end,
// and into a shared block once for every way down to it.
Arg holds_loop_q(const Arg* args) { return value_answer(holds(args[0].cell, Sought::twice) ? 1 : 0); }

// ---------------------------------------------------------------- clipboard

Arg read_clipboard(const Arg*) { return cell_answer(clipboard::read()); }

Arg write_clipboard(const Arg* args) { return value_answer(clipboard::write(args[0].cell) ? 1 : 0); }

// ---------------------------------------------------------------- time zones

// The offset as the system has it, to the second: setting it as a date's
// zone keeps the quarter hours a date can hold.
Arg local_zone_at(const Arg* args) {
    auto instant = int64_t(std::floor(date::epoch_seconds(args[0].cell)));
    return cell_answer(time::make_at(stack::push_cell(), double(platform::utc_offset_at(instant))));
}

}  // namespace vek::routines
