// Key hashing for the hash tables: MurmurHash3 (x86, 32-bit) seeded with the
// runtime's hash seed, its finaliser alone for single words, and one rule per
// datatype for value cells.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/cell.h"

namespace vek::murmur {

uint32_t murmur3(const void* bytes, size_t length);
// The MurmurHash3 finaliser, unseeded. Inline: every word lookup mixes a
// symbol id.
inline uint32_t mix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// The code points of a string value from its head to its tail, each one
// mixed as a 32-bit block; folded to upper case unless case_sensitive.
uint32_t string(const Cell* string, bool case_sensitive);
// A symbol's UTF-8 name with ASCII A-Z folded to a-z (nothing else folded).
uint32_t symbol(const Cell* symbol);
// The hash of a symbol name given as bytes, folded as above.
uint32_t symbol_name(const char* name, uint32_t length);
// The hash of a value cell: values that = finds equal hash alike (the
// case of text folded unless case_sensitive), but for floats and the like
// that are only near-equal, and for the kinds below.
uint32_t value(const Cell* value, bool case_sensitive);

// Whether the type's = compares the content of a series or context that its
// hash does not read: blocks and their kinds, maps, objects, errors, ports
// and images hash by that node (a content hash would go stale when the value
// changes after it is stored), which serves lookups by same? alone. A
// lookup by equality compares such values cell by cell.
inline bool hashes_by_identity(uint32_t type) {
    constexpr uint64_t CONTENT_BEHIND_NODE = type_bit(TYPE_MAP) | type_bit(TYPE_OBJECT) | type_bit(TYPE_ERROR) |
                                             type_bit(TYPE_PORT) | type_bit(TYPE_IMAGE);
    return is_any_block(type) || (type_bit(type) & CONTENT_BEHIND_NODE) != 0;
}

// Symbol names fold ASCII A-Z to a-z and nothing else.
inline uint8_t fold_ascii(uint8_t c) { return c >= 'A' && c <= 'Z' ? c | 0x20 : c; }

// The code point at p in a string buffer of the given unit (1, 2 or 4).
uint32_t code_point_at(const std::byte* p, uint32_t unit);

}  // namespace vek::murmur
