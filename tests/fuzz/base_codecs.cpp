// The base codecs on any bytes: read as text of 1, 2 and 4 byte units under
// every rule set in every base, and, where the text decodes, encoded again
// and decoded back, which must give the same bytes. The rule sets only loosen
// from literal to data to hex_name: what a stricter one takes, a looser one
// takes as the same bytes. Then the same bytes through binary!: debased in
// every base, and converted by to binary! from the text types that hold them.
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "runtime/actions/dispatch.h"
#include "runtime/codecs/base.h"
#include "runtime/core/registry.h"
#include "runtime/datatypes/string/binary.h"
#include "runtime/datatypes/string/binary_codecs.h"
#include "runtime/datatypes/string/buffer.h"
#include "tests/fuzz/target.h"
#include "tests/unit/support/support.h"

namespace vek::fuzz {
namespace {

// Base 58 takes time quadratic in the length: longer inputs find nothing new.
constexpr size_t MAX_INPUT = 1 << 12;
constexpr int BASES[] = {2, 16, 58, 64};
// From the strictest to the loosest.
constexpr codecs::BaseRules RULES[] = {codecs::BaseRules::literal, codecs::BaseRules::data, codecs::BaseRules::hex_name};

using Bytes = std::vector<uint8_t>;

void expect(bool holds, const char* what) {
    if (!holds) throw std::logic_error(what);
}

// Encoding never writes more than it said it would, and the text reads back
// as the bytes under every rule set.
void round_trip(int base, const Bytes& bytes) {
    Bytes text(codecs::encoded_size(base, bytes.size()) + 1);
    uint8_t* end = codecs::encode_base(base, text.data(), bytes.data(), bytes.size());
    expect(end <= text.data() + text.size() - 1, "encoded past its size");
    codecs::Units units{text.data(), size_t(end - text.data()), 1};
    for (codecs::BaseRules rules : RULES) {
        Bytes back;
        codecs::Decoded decoded = codecs::decode_base(base, units, rules, back);
        expect(decoded.ok && back == bytes, "encoded text does not decode to its bytes");
    }
}

// Text of one byte units takes shortcuts that wider text does not: the same
// code points as two byte units give the same answer, bytes and fault.
void same_as_wide(int base, codecs::BaseRules rules, const uint8_t* data, size_t size, const Bytes& bytes,
                  codecs::Decoded decoded) {
    std::vector<uint16_t> wide(data, data + size);
    Bytes wide_bytes;
    codecs::Decoded wide_decoded = codecs::decode_base(base, {wide.data(), size, 2}, rules, wide_bytes);
    expect(wide_decoded.ok == decoded.ok && (decoded.ok || wide_decoded.bad == decoded.bad) && wide_bytes == bytes,
           "one byte units decode otherwise than two byte units");
}

void decode_all(const uint8_t* data, size_t size) {
    for (int base : BASES)
        for (unsigned width : {1u, 2u, 4u}) {
            std::optional<Bytes> stricter;  // what the stricter rule set decoded, if it took the text
            for (codecs::BaseRules rules : RULES) {
                Bytes bytes;
                codecs::Decoded decoded = codecs::decode_base(base, {data, size / width, width}, rules, bytes);
                expect(decoded.ok || decoded.bad < size / width, "fault reported outside the text");
                expect(!stricter || (decoded.ok && bytes == *stricter), "looser rules refuse or change a text");
                if (decoded.ok) stricter = bytes;
                if (width > 1) continue;
                same_as_wide(base, rules, data, size, bytes, decoded);
                if (decoded.ok) round_trip(base, bytes);
            }
        }
}

void debase_all(const uint8_t* data, size_t size) {
    for (int base : BASES) {
        Cell text{};
        binary::load_at(&text, data, uint32_t(size));
        Cell result{};
        binary::decode(base, &result, &text);
    }
}

// to binary! from the bytes as a string! (read as UTF-8, and as UTF-16 when
// they pair up) and as a binary!.
void convert_all(const uint8_t* data, size_t size) {
    Cell sources[3]{};
    string::load(data, uint32_t(size), &sources[0], string::Encoding::utf8);
    string::load(data, uint32_t(size & ~size_t(1)), &sources[1], string::Encoding::utf16le);
    binary::load_at(&sources[2], data, uint32_t(size));
    for (const Cell& source : sources) {
        Cell result{TYPE_DATATYPE, TYPE_BINARY, 0, 0};
        actions::to(&result, &source);
    }
}

}  // namespace

void run_one(const uint8_t* data, size_t size) {
    size = std::min(size, MAX_INPUT);
    decode_all(data, size);
    test::raised([&] { debase_all(data, size); });
    test::raised([&] { convert_all(data, size); });
}

}  // namespace vek::fuzz
