#include "runtime/datatypes/string/binary_codecs.h"

#include "runtime/core/raise.h"
#include "runtime/datatypes/string/binary.h"
#include "runtime/datatypes/string/buffer.h"

namespace vek::binary {

uint8_t* encode(int32_t base, uint8_t* buffer, const uint8_t* bytes, uint32_t n) {
    return codecs::encode_base(base, buffer, bytes, n);
}

// The binary! is made at the most the text can spell and the text decoded
// straight into it: no bytes are copied. Its buffer is read after making the
// binary!, which may move it.
Cell* decode(int32_t base, Cell* result, const Cell* text) {
    Cell source = *text;
    uint64_t bound = codecs::decoded_size_bound(base, string::rs_length(&source));
    if (bound > UINT32_MAX) fire(err::internal::no_memory);
    Cell made{};
    make_at(&made, uint32_t(bound));
    codecs::Units units{string::read_head(&source), string::rs_length(&source), series_buffer(&source)->unit()};
    SeriesBuffer* buffer = series_buffer(&made);
    size_t written;
    if (!codecs::decode_base(base, units, codecs::BaseRules::data, reinterpret_cast<uint8_t*>(buffer->first()), &written).ok)
        return nullptr;
    buffer->set_tail(buffer->offset + uint32_t(written));
    *result = made;
    return result;
}

}  // namespace vek::binary
