// The vekbin reader on any bytes: an input that does not start with the
// magic gets it (and a version byte) put in front, so that mutations reach
// the records. What decodes is molded, copied deeply and now and then
// collected over, so that a value that breaks its datatype's invariants
// shows there. Errors raised on the way (an invalid record above all) are
// the expected answers. What decodes must mold, and survive the writer:
// encoded again (compact or fixed, by the input's length) it decodes to
// values that mold as the first did; a value that does not is a finding, as
// a crash is.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "runtime/actions/dispatch.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/block/array.h"
#include "runtime/datatypes/object/object.h"
#include "runtime/datatypes/string/buffer.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/gc/collector.h"
#include "runtime/io/vekbin_format.h"
#include "runtime/io/vekbin_reader.h"
#include "runtime/io/vekbin_writer.h"
#include "tests/fuzz/target.h"
#include "tests/unit/support/string_cells.h"
#include "tests/unit/support/support.h"

namespace vek::fuzz {
namespace {

// Every record fits in far fewer bytes; longer inputs only slow each run.
constexpr size_t MAX_INPUT = 1 << 16;
// Molded text past this is cut: a value may hold a series many times over.
constexpr int32_t MOLD_LIMIT = 1 << 16;
// A full collection marks everything decoded, so a cell that breaks its
// layout shows there; at every input it would cost most of the run.
constexpr uint32_t COLLECT_EVERY = 256;
uint32_t runs = 0;

std::string molded(const Cell* value, bool all) {
    Cell out = test::output_cell();
    text::Sink sink{.buffer = &out, .limited = true, .limit = MOLD_LIMIT, .all = all};
    actions::mold(value, sink, false);
    return test::utf8(out);
}

[[noreturn]] void report(const std::vector<uint8_t>& input, const char* what, const std::string& first,
                         const std::string& again) {
    std::fprintf(stderr, "fuzz: decoded values %s.\nFirst: %s\nAgain: %s\nThe %zu bytes decoded, in hexadecimal:\n",
                 what, first.c_str(), again.c_str(), input.size());
    for (uint8_t byte : input) std::fprintf(stderr, "%02X", byte);
    std::fprintf(stderr, "\n");
    std::terminate();
}

// Whether an error! lies on a cycle: the format writes an error whole each
// time it is met (its record has no reference form), so one met again inside
// itself reads back as a copy of itself one level down, which molds another
// way. Such values are left out. The walk follows blocks, maps, objects and
// errors, with the nodes on the way from the top: meeting one of them again
// closes a cycle, which holds an error if the way from it does; past a budget
// of steps (a value shared many times over) the value is left out too.
class ErrorCycleWalk {
public:
    bool found(const Cell* value) {
        if (++steps_ > STEP_BUDGET) return true;
        uint32_t type = cell_type(value);
        bool error = type == TYPE_ERROR;
        Node node;
        const Cell* cells;
        uint32_t count;
        if (is_any_block(type) || type == TYPE_MAP) {
            node = series_node(value);
            cells = read_node_buffer(node)->cells();
            count = read_node_buffer(node)->length();
        } else if (error || type == TYPE_OBJECT) {
            const Cell* context_cell = context::cell_of(object::context_node(value));
            if (context::on_stack(context_cell)) return false;
            node = object::context_node(value);
            cells = context::read_values_base(context_cell);
            count = read_node_buffer(context::values_node(context_cell))->length();
        } else {
            return false;
        }
        auto again = std::find_if(way_.begin(), way_.end(), [&](const Step& step) { return step.node == node; });
        if (again != way_.end())
            return std::any_of(again, way_.end(), [](const Step& step) { return step.error; });
        way_.push_back({node, error});
        for (uint32_t i = 0; i < count; i++) {
            Cell element = cells[i];  // a copy: the walk reads nothing that can move
            if (found(&element)) return true;
        }
        way_.pop_back();
        return false;
    }

private:
    static constexpr uint32_t STEP_BUDGET = 1 << 16;
    struct Step {
        Node node;
        bool error;
    };
    uint32_t steps_ = 0;
    std::vector<Step> way_;  // the values being walked, from the top
};

// The decoded values mold, and, written and read again, mold the same.
void check_written_back(const std::vector<uint8_t>& input, const Cell* decoded, bool compact) {
    if (ErrorCycleWalk().found(decoded)) return;
    std::string first;
    if (uint32_t code = test::raised([&] { first = molded(decoded, true); }))
        report(input, "cannot be molded", "(error " + std::to_string(code) + ")", "");
    std::vector<uint8_t> written;
    if (uint32_t code = test::raised([&] { written = vekbin::encode_bytes(decoded, compact); }))
        report(input, "cannot be written", first, "(error " + std::to_string(code) + ")");
    Cell again{TYPE_BLOCK, 0, 0, 0};
    block::make_at(&again, 1);
    if (uint32_t code = test::raised([&] { vekbin::decode(written.data(), written.size(), &again); }))
        report(input, "are written as a file that does not read", first, "(error " + std::to_string(code) + ")");
    // The file holds the block of values as its one top-level value.
    std::string second = molded(&series_buffer(&again)->cells()[0], true);
    if (second != first) report(input, "read back as other values", first, second);
}

void decode_and_use(const std::vector<uint8_t>& bytes) {
    Cell target{TYPE_BLOCK, 0, 0, 0};
    block::make_at(&target, 1);
    bool decoded = test::raised([&] { vekbin::decode(bytes.data(), bytes.size(), &target); }) == 0;
    test::raised([&] { molded(&target, false); });
    if (decoded) check_written_back(bytes, &target, bytes.size() % 2 == 0);
    test::raised([&] {
        block::clone(&target, {.deep = true, .any_block = true});
        stack::pop(1);
    });
    if (++runs % COLLECT_EVERY == 0) gc::collect();
}

}  // namespace

void run_one(const uint8_t* data, size_t size) {
    size = std::min(size, MAX_INPUT);
    std::vector<uint8_t> bytes;
    if (size < vekbin::MAGIC_SIZE || std::memcmp(data, vekbin::MAGIC, vekbin::MAGIC_SIZE) != 0) {
        bytes.assign(vekbin::MAGIC, vekbin::MAGIC + vekbin::MAGIC_SIZE);
        bytes.push_back(vekbin::WRITER_VERSION);
    }
    bytes.insert(bytes.end(), data, data + size);
    decode_and_use(bytes);
}

}  // namespace vek::fuzz
