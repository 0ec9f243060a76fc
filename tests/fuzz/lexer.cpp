// The lexer on any bytes: loaded as code (a syntax error is a fine answer,
// caught under a try frame as a script's would be), and scanned in the two
// quiet modes, which mark what they cannot read instead of raising. Every
// value that loads must read back from its own text: molded with /all, the
// text loads as exactly one value, which molds to the same text. A value
// that fails this is a finding, as a crash is.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <set>
#include <string>

#include "runtime/actions/dispatch.h"
#include "runtime/datatypes/number/float.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/lexer/lexer.h"
#include "runtime/memory/series.h"
#include "tests/fuzz/target.h"
#include "tests/unit/support/string_cells.h"
#include "tests/unit/support/support.h"

namespace vek::fuzz {
namespace {

// Longer inputs only slow each run: every construct fits in far fewer bytes.
constexpr size_t MAX_INPUT = 1 << 16;

std::string molded_all(const Cell* value) {
    Cell out = test::output_cell();
    text::Sink sink{.buffer = &out, .all = true};
    actions::mold(value, sink, false);
    return test::utf8(out);
}

// The bytes under test, named in a finding's report.
struct Input {
    const uint8_t* data;
    uint32_t size;
};

[[noreturn]] void report(const Input& input, const char* what, const std::string& text, const std::string& again) {
    std::fprintf(stderr, "fuzz: a loaded value %s.\nIts text: %s\nRead back: %s\nThe %u bytes loaded:\n", what,
                 text.c_str(), again.c_str(), input.size);
    std::fwrite(input.data, 1, input.size, stderr);
    std::terminate();
}

// Values whose text reads as another value, which no text can bring back:
// a word (of any kind) whose name reads as something else, since words have
// no quoted form and the lexer cuts a word at a Unicode blank inside it
// (`FFh` and U+2008 load as the word FFh, whose text reads as an integer);
// and a percent whose hundredfold is not finite (an infinite one, or one
// past 1.8e306 that a literal such as 1e309% makes), which molds as a
// float's text (1.#INF).
// A map key that does not read back as a set-word is molded as a plain word.
bool holds_value_read_as_another(const Cell* value);

// Whether two keys of the map mold alike, which the map literal then takes
// as one key: keys of the kinds whose text shows fewer digits than they hold
// (a time's or a date's seconds, a percent, a point's coordinates) can, when
// they differ only beyond those digits.
bool holds_keys_molded_alike(const Cell* map) {
    std::set<std::string> seen;
    for (uint32_t i = 0; i < series_buffer(map)->length(); i += 2) {
        const Cell* key = &series_buffer(map)->cells()[i];
        uint32_t type = cell_type(key);
        bool shows_fewer_digits = type == TYPE_TIME || type == TYPE_DATE || type == TYPE_PERCENT ||
                                  type == TYPE_POINT2D || type == TYPE_POINT3D;
        if (shows_fewer_digits && !seen.insert(molded_all(key)).second) return true;
    }
    return false;
}

bool holds_value_read_as_another(const Cell* value) {
    uint32_t type = cell_type(value);
    if (is_all_word(type)) return !word::reads_back(value);
    if (type == TYPE_PERCENT) return !std::isfinite(float_::get(value) * 100);
    if (type == TYPE_MAP && holds_keys_molded_alike(value)) return true;
    if (!is_any_block(type) && type != TYPE_MAP) return false;
    for (uint32_t i = series_index(value); i < series_buffer(value)->length(); i++) {
        Cell element = series_buffer(value)->cells()[i];
        bool map_key = type == TYPE_MAP && i % 2 == 0;
        if (map_key && cell_type(&element) == TYPE_SET_WORD && !word::reads_back(&element))
            set_type(&element, TYPE_WORD);
        if (holds_value_read_as_another(&element)) return true;
    }
    return false;
}

// The text loads as one value that molds to the same text.
void check_reads_back(const Input& input, const Cell* value) {
    if (holds_value_read_as_another(value)) return;
    std::string text;
    if (test::raised([&] { text = molded_all(value); })) report(input, "does not mold", "(an error)", "");
    Cell again{};
    if (test::raised([&] {
            lexer::scan(&again, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()),
                        {.wrap = true}, nullptr, nullptr, nullptr);
        }))
        report(input, "molds to text that does not load", text, "(an error)");
    SeriesBuffer* loaded = series_buffer(&again);
    if (loaded->length() != 1)
        report(input, "molds to text that loads as another number of values", text, molded_all(&again));
    std::string text_again = molded_all(&loaded->cells()[0]);
    if (text_again != text) report(input, "does not mold the same once read back", text, text_again);
}

void load_and_read_back(const Input& input) {
    Cell result{};
    lexer::scan(&result, input.data, input.size, {.mode = lexer::Mode::load, .wrap = true}, nullptr, nullptr,
                nullptr);
    for (uint32_t i = 0; i < series_buffer(&result)->length(); i++)
        check_reads_back(input, &series_buffer(&result)->cells()[i]);
}

void scan_quietly(lexer::Mode mode, const uint8_t* data, uint32_t size) {
    Cell result{};
    lexer::scan(&result, data, size, {.mode = mode, .wrap = true}, nullptr, nullptr, nullptr);
}

}  // namespace

void run_one(const uint8_t* data, size_t size) {
    auto length = uint32_t(std::min(size, MAX_INPUT));
    test::raised([&] { load_and_read_back({data, length}); });
    for (lexer::Mode mode : {lexer::Mode::scan, lexer::Mode::prescan})
        test::raised([&] { scan_quietly(mode, data, length); });
}

}  // namespace vek::fuzz
