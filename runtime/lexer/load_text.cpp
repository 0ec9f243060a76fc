// The loaders of the text kinds: strings of every form, characters, the
// string-like types, words, binaries, maps and construction literals.
#include <cstring>
#include <vector>

#include "runtime/codecs/base.h"
#include "runtime/core/registry.h"
#include "runtime/datatypes/block/array.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/container/map.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/string/binary.h"
#include "runtime/datatypes/string/buffer.h"
#include "runtime/datatypes/string/url.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/lexer/internal.h"
#include "runtime/text/unicode.h"

namespace vek::lexer {

namespace {

// A named escape of the "^(name)" form. The length is stored so the matcher can compare without
// measuring the name, and it also tells where the closing ")" must stand.
struct EscapeName {
    const char* name;
    uint32_t length;
    uint32_t code_point;
};
// The names are matched ignoring case, so "^(TAB)" and "^(tab)" both give 9.
constexpr EscapeName escape_names[] = {
    {"null", 4, 0}, {"back", 4, 8}, {"tab", 3, 9}, {"line", 4, 10},
    {"page", 4, 12}, {"esc", 3, 27}, {"del", 3, 127},
};

// A fixed construction literal such as "#(true)". The type and value fill the first two fields of
// the cell that is loaded.
struct ConstructName {
    const char* name;
    uint32_t type;
    uint32_t value;
};
constexpr ConstructName construct_names[] = {
    {"true", TYPE_LOGIC, 1}, {"false", TYPE_LOGIC, 0}, {"none", TYPE_NONE, 0}, {"unset", TYPE_UNSET, 0},
};

// Gives -1 for any byte that is not a hexadecimal digit, so callers test the result for ">= 0"
// before they use it.
int32_t hex_value(uint8_t b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    return -1;
}

// Folds ASCII letters only. Bytes 0x80 and above pass through unchanged, so non-ASCII names
// compare exactly.
uint8_t lower(uint8_t b) { return b >= 'A' && b <= 'Z' ? uint8_t(b + 32) : b; }

// Reads n bytes of text without checking its end. The caller must know that n bytes are there and
// that the name has at least n characters.
bool same_ignoring_case(const uint8_t* text, const char* name, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
        if (lower(text[i]) != lower(uint8_t(name[i]))) return false;
    return true;
}

// Maps the single byte after a "^" to a code point. Letters give control codes: "^a" and "^A" are
// 1, "^M" is 'M'-'A'+1 = 13, and "^[" falls in the 'A'..'_' range and gives 27.
int32_t single_escape(uint32_t b) {
    switch (b) {
    case '@': return 0;
    case '/': return 10;
    case '-': return 9;
    case '~': return 127;
    // The switch runs before the range tests so that "^^" stays '^' (94) instead of 94-65+1 = 30
    // from the 'A'..'_' rule.
    case '"': case '{': case '}': case '^': return int32_t(b);
    default: break;
    }
    if (b >= 'a' && b <= 'z') return int32_t(b - 'a' + 1);
    if (b >= 'A' && b <= '_') return int32_t(b - 'A' + 1);
    return int32_t(b);  // the quote, the braces, the caret and the rest stand for themselves
}

// A negative override means no loader has set one. It is the override that makes read_text report
// errors as, and type cells as, file!, url!, tag! and the rest.
int32_t text_type(const State* st) { return st->type_override >= 0 ? st->type_override : int32_t(TYPE_STRING); }

// One character of a text: an escape when asked for, else one UTF-8
// sequence. -1 when it does not decode.
int32_t next_char(const uint8_t*& p, const uint8_t* to, bool escapes) {
    // decode_escape moves p past the whole escape through its out-parameter, including the "(...)"
    // forms.
    if (escapes && *p == '^') return decode_escape(p + 1, to, &p);
    uint32_t size = 1;
    // When decode_utf8 fails it leaves size at 1, so p still advances one byte and the caller sees
    // -1.
    int32_t code_point = *p < 0x80 ? *p : decode_utf8(p, to, &size);
    p += size;
    return code_point;
}

// The name's bounds by word kind: the kind's mark is not part of it.
void name_bounds(uint32_t type, const uint8_t*& from, const uint8_t*& to) {
    // The marks stripped are "/" "#" ":" "'" in front and the trailing ":" of a set-word. Example:
    // ":abc" as a get-word gives the name "abc".
    switch (type) {
    case TYPE_REFINEMENT: case TYPE_ISSUE: case TYPE_GET_WORD: case TYPE_LIT_WORD:
        from++;
        break;
    case TYPE_SET_WORD:
        to--;
        break;
    default:
        break;
    }
}

uint32_t intern(const uint8_t* from, const uint8_t* to) {
    return symbol::make_from_utf8(reinterpret_cast<const char*>(from), uint32_t(to - from));
}

// The string-like value just loaded, percent-decoded.
void percent_decode_last(State* st) {
    // The new cell is sized to the encoded length, since percent-decoding never yields more
    // characters than it reads.
    Cell* loaded = output_at(st->top - 1);
    Cell decoded{};
    string::rs_make_at(&decoded, string::rs_length(loaded));
    url::percent_decode(loaded, &decoded);
    loaded = output_at(st->top - 1);
    // The loaded cell's header is copied so the decoded text keeps the loaded type, such as file!
    // or url!, and its header flags.
    decoded.header = loaded->header;
    *loaded = decoded;
}

}  // namespace

// ---------------------------------------------------------------- shared helpers

int32_t decode_utf8(const uint8_t* p, const uint8_t* end, uint32_t* size) {
    // Below 0x80 the byte is its own code point. Above it the lead byte fixes the sequence length
    // and the smallest value that length may encode.
    uint8_t lead = *p;
    uint32_t n, code_point, lowest;
    if (lead < 0x80) {
        *size = 1;
        return lead;
    }
    // Lead bytes 0xC0, 0xC1 and 0xF5-0xFF are rejected outright because they can only begin
    // overlong or out-of-range sequences.
    if (lead >= 0xC2 && lead <= 0xDF) n = 2, code_point = lead & 0x1Fu, lowest = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) n = 3, code_point = lead & 0x0Fu, lowest = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) n = 4, code_point = lead & 0x07u, lowest = 0x10000;
    else return -1;
    // A sequence cut off by the end of the text fails rather than reading past it.
    if (uint32_t(end - p) < n) return -1;
    for (uint32_t i = 1; i < n; i++) {
        if ((p[i] & 0xC0) != 0x80) return -1;
        code_point = code_point << 6 | (p[i] & 0x3Fu);
    }
    // Example: E2 82 AC builds (2<<6|2)<<6|0x2C = 0x20AC, which is at least 0x800 and passes. E0
    // 80 80 builds 0, which is below 0x800, so it is rejected as overlong; surrogate halves are
    // rejected too.
    if (code_point < lowest || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
        return -1;
    *size = n;
    return int32_t(code_point);
}

// Only bytes of 0x80 and above are decoded. The error is reported at the start of the text, not at
// the bad byte.
void check_utf8(State* st, const uint8_t* from, const uint8_t* to, int32_t type) {
    for (const uint8_t* p = from; p < to;) {
        uint32_t size = 1;
        if (*p >= 0x80 && decode_utf8(p, to, &size) < 0) syntax_error(st, type, from);
        p += size;
    }
}

// p is the byte after the "^". On failure *next is left at p and -1 is returned.
int32_t decode_escape(const uint8_t* p, const uint8_t* end, const uint8_t** next) {
    *next = p;
    if (p >= end) return -1;
    // Without "(" the escape is one byte; a non-ASCII byte after the caret stands for its own code
    // point.
    if (*p != '(') {
        uint32_t size = 1;
        int32_t c = *p < 0x80 ? single_escape(*p) : decode_utf8(p, end, &size);
        *next = p + size;
        return c;
    }
    const uint8_t* q = p + 1;
    // One or two hexadecimal digits.
    if (q + 1 < end && hex_value(q[0]) >= 0 && q[1] == ')') {
        *next = q + 2;
        return hex_value(q[0]);
    }
    // The one- and two-digit forms are tried before the names, so "^(de)" is 0xDE while "^(del)"
    // still reaches the name table.
    if (q + 2 < end && hex_value(q[0]) >= 0 && hex_value(q[1]) >= 0 && q[2] == ')') {
        *next = q + 3;
        return hex_value(q[0]) * 16 + hex_value(q[1]);
    }
    for (const EscapeName& e : escape_names) {
        // The strict ">" leaves room for the ")" that must follow the name.
        if (uint32_t(end - q) > e.length && same_ignoring_case(q, e.name, e.length) && q[e.length] == ')') {
            *next = q + e.length + 1;
            return int32_t(e.code_point);
        }
    }
    // The general form takes 1 to 6 hex digits up to 0x10FFFF. "^(1F600)" gives 0x1F600, while a
    // seventh digit, "^()" or a value above 0x10FFFF fails.
    uint32_t value = 0;
    for (uint32_t digits = 0; q < end; q++, digits++) {
        if (*q == ')') {
            if (digits == 0 || value > 0x10FFFF) return -1;
            *next = q + 1;
            return int32_t(value);
        }
        int32_t digit = hex_value(*q);
        if (digit < 0 || digits == 6) return -1;
        value = value << 4 | uint32_t(digit);
    }
    return -1;
}

// The first pass checks every character and counts them. It also finds the highest code point and
// notes whether the text is plain ASCII with no escapes. Only after that is the string allocated,
// so a malformed text raises its error before anything is pushed.
void read_text(State* st, const uint8_t* from, const uint8_t* to, TextFlags flags, const uint8_t* near) {
    uint32_t count = 0, highest = 0;
    bool plain = true;
    for (const uint8_t* p = from; p < to; count++) {
        plain = plain && *p < 0x80 && !(flags.escapes && *p == '^');
        int32_t c = next_char(p, to, flags.escapes);
        if (c < 0) syntax_error(st, text_type(st), near);
        if (uint32_t(c) > highest) highest = uint32_t(c);
    }
    if (!flags.load) return;
    // Example: "aé" has a highest value of 0xE9, so each unit is 1 byte. "a€" needs 2 bytes for
    // 0x20AC, and an emoji at 0x1F600 needs 4.
    uint32_t unit = highest > 0xFFFF ? 4 : highest > 0xFF ? 2 : 1;
    Cell* cell = alloc_cell(st);
    string::make_at_unit(cell, count, unit);
    SeriesBuffer* buffer = series_buffer(cell);
    // In plain text each byte is one character, so count bytes can be copied directly. Otherwise
    // the text is decoded a second time; that pass cannot fail because the first one checked the
    // same bytes.
    if (plain) {
        std::memcpy(buffer->first(), from, count);
    } else {
        std::byte* out = buffer->first();
        for (const uint8_t* p = from; p < to; out += unit)
            unicode::write_unit(out, unit, uint32_t(next_char(p, to, flags.escapes)));
    }
    buffer->set_tail(buffer->offset + count * unit);
    set_type(cell, uint32_t(text_type(st)));
}

// The values between level and top are the map's contents, read as key/value pairs. An odd count,
// or a key at an even offset whose type the map refuses, fails at near.
void check_map_pairs(State* st, const uint8_t* near) {
    uint32_t count = st->top - st->level;
    if (count % 2) syntax_error(st, TYPE_MAP, near);
    for (uint32_t i = st->level; i < st->top; i += 2)
        if (!map::valid_key_type(cell_type(output_at(i)))) syntax_error(st, TYPE_MAP, near);
}

// The block is converted through a copy, then written back to the same output slot.
void make_map(Cell* block) {
    Cell made = *block;
    map::make_at(&made, &made, block::length_from_head(&made));
    *block = made;
}

// ---------------------------------------------------------------- strings

void check_string(State* st, const uint8_t* start, const uint8_t* end, uint32_t flags, bool) {
    // start is the opening quote and end the closing one. The position moves past the closing
    // quote.
    read_text(st, start + 1, end, {.escapes = (flags & F_CARET) != 0}, start);
    st->position = end + 1;
}

void load_string(State* st, const uint8_t* start, const uint8_t* end, uint32_t flags, bool load) {
    read_text(st, start + 1, end, {.escapes = (flags & F_CARET) != 0, .load = load}, start);
    st->position = end + 1;
}

// Handles a raw string opened by n "%" signs and "{". When the token's trailing run of "%" matches
// n, the text ends at the "}" just before that run. A shorter run means that "}" was inside the
// text, so the search goes on for a "}" followed by n "%". Example: "%%{a}%b}%%" has n = 2; the
// token ends at "}%", so the search finds the later "}%%".
const uint8_t* raw_string_close(State* st, const uint8_t* start, const uint8_t* end, const uint8_t** after) {
    uint32_t opening = 0;
    while (start[opening] == '%') opening++;
    uint32_t closing = 0;
    while (end[-1 - int32_t(closing)] == '%') closing++;
    *after = end;
    if (closing > opening) syntax_error(st, TYPE_STRING, start);
    if (closing == opening) return end - closing - 1;
    const uint8_t* p = end;
    for (;; p++) {
        // The search stops with an error once fewer than n+1 bytes remain, which is too few for a
        // "}" and its run.
        if (uint32_t(st->input_end - p) <= opening) syntax_error(st, TYPE_STRING, start);
        if (*p != '}') continue;
        uint32_t run = 0;
        while (run < opening && p[1 + run] == '%') run++;
        if (run == opening) break;
    }
    // The text found beyond the token was never scanned, so its line breaks are counted here.
    for (const uint8_t* q = end; q < p; q++) st->line += *q == '\n';
    *after = p + 1 + opening;
    return p;
}

void load_raw_string(State* st, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    uint32_t opening = 0;
    while (start[opening] == '%') opening++;
    const uint8_t* after = end;
    const uint8_t* text_end = raw_string_close(st, start, end, &after);
    // The text skips the "%" run and the "{". Raw strings take no escapes.
    read_text(st, start + opening + 1, text_end, {.load = load}, start);
    st->position = after;
}

void load_char(State* st, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    // The token is "#\"" followed by the character, and end is the closing quote. Exactly one
    // character or escape must fill the gap; "#\"^(tab)\"" gives 9.
    const uint8_t* p = start + 2;
    int32_t c = p < end ? next_char(p, end, true) : -1;
    if (c < 0 || p != end || start[1] != '"') syntax_error(st, TYPE_CHAR, start);
    st->position = end + 1;
    if (!load) return;
    Cell* made = alloc_cell(st);
    *made = char_::cell(uint32_t(c));
    // The line-break mark from before the token is carried onto the character cell.
    if (st->newline_before) made->header |= CELL_NEW_LINE;
}

void load_file(State* st, const uint8_t* start, const uint8_t* end, uint32_t flags, bool load) {
    // The override is set first so that errors in read_text and the loaded type both say file!.
    st->type_override = TYPE_FILE;
    // The quoted form takes escapes and must end on its own quote. The bare form takes none and is
    // percent-decoded when the token holds a "%" escape.
    if (end - start > 1 && start[1] == '"') {
        if (end >= st->input_end || *end != '"') syntax_error(st, TYPE_FILE, start);
        read_text(st, start + 2, end, {.escapes = (flags & F_CARET) != 0, .load = load}, start);
        st->position = end + 1;
        return;
    }
    read_text(st, start + 1, end, {.load = load}, start);
    if (load && (flags & F_PERCENT)) percent_decode_last(st);
    st->position = end;
}

void load_tag(State* st, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    // The position moves one byte past end, over the closing ">".
    if (*start != '<') syntax_error(st, TYPE_TAG, start);
    st->type_override = TYPE_TAG;
    read_text(st, start + 1, end, {.load = load}, start);
    st->position = end + 1;
}

void load_url(State* st, const uint8_t* start, const uint8_t* end, uint32_t flags, bool load) {
    // A token with a ":" or "'" mark that ends here is reported as the word kind its mark names.
    if (*start == ':') syntax_error(st, TYPE_GET_WORD, start);
    if (*start == '\'') syntax_error(st, TYPE_LIT_WORD, start);
    st->type_override = TYPE_URL;
    // The whole token, scheme included, is the text.
    read_text(st, start, end, {.load = load}, start);
    if (load && (flags & F_PERCENT)) percent_decode_last(st);
    st->position = end;
}

void load_email(State* st, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    st->type_override = TYPE_EMAIL;
    read_text(st, start, end, {.load = load}, start);
    st->position = end;
}

void load_ref(State* st, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    st->type_override = TYPE_REF;
    read_text(st, start + 1, end, {.load = load}, start);
    st->position = end;
}

// ---------------------------------------------------------------- words

void check_word(State* st, const uint8_t* start, const uint8_t* end, uint32_t flags, bool) {
    // The resulting kind is left in token_type for load_word to read. Example: ":a" becomes a
    // get-word and "a:" a set-word, while ":a:", "a:b" and "'a:" each raise a syntax error.
    if (flags & F_UTF8) check_utf8(st, start, end, TYPE_WORD);
    bool leading = *start == ':', trailing = end - start > 1 && end[-1] == ':';
    bool lit = *start == '\'';
    uint32_t type = TYPE_WORD;
    // The flags also hold the byte that ended the token: without F_COLON no
    // colon is in the word.
    if ((flags & F_COLON) && std::memchr(start, ':', size_t(end - start))) {
        // This search leaves out the leading and trailing colon, so any hit is a colon inside the
        // word.
        const void* inner = std::memchr(start + leading, ':', size_t(end - start - leading - trailing));
        if (lit && trailing) syntax_error(st, TYPE_LIT_WORD, start);
        if (inner || leading == trailing) syntax_error(st, TYPE_WORD, start);
        type = leading ? TYPE_GET_WORD : TYPE_SET_WORD;
    } else if (lit) {
        type = TYPE_LIT_WORD;
    }
    st->token_type = int32_t(type);
    st->position = end;
}

void load_word(State* st, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    // An override set by a caller such as load_refinement beats the kind that check_word found.
    uint32_t type = uint32_t(st->type_override >= 0 ? st->type_override : st->token_type);
    const uint8_t* from = start;
    const uint8_t* to = end;
    name_bounds(type, from, to);
    // A token made only of its mark, such as "'" or ":", leaves an empty name.
    if (from >= to) syntax_error(st, int32_t(type), start);
    st->position = end;
    if (!load) return;
    uint32_t symbol = intern(from, to);
    Cell* cell = alloc_cell(st);
    // An issue is built field by field: it is bound to the global context with an unresolved
    // index, not made by word::make_at.
    if (type == TYPE_ISSUE) {
        set_type(cell, TYPE_ISSUE);
        word::set_context(cell, context::global);
        word::set_symbol(cell, symbol);
        word::set_index(cell, WORD_UNRESOLVED);
        return;
    }
    set_type(word::make_at(symbol, cell), type);
}

void check_issue(State* st, const uint8_t* start, const uint8_t* end, uint32_t flags, bool) {
    // A lone "#" has no name.
    if (*start != '#' || end - start < 2) syntax_error(st, TYPE_ISSUE, start);
    if (flags & F_UTF8) check_utf8(st, start, end, TYPE_ISSUE);
    st->position = end;
}

void load_refinement(State* st, const uint8_t* start, const uint8_t* end, uint32_t flags, bool load) {
    size_t size = size_t(end - start);
    int32_t type = TYPE_REFINEMENT;
    // In the slash forms the "/" itself is the name, since name_bounds strips only the mark. For
    // example, "/:" as a set-word drops the colon and leaves "/".
    if (size == 1 && *start == '/') type = TYPE_WORD;
    else if (size == 2 && std::memcmp(start, "'/", 2) == 0) type = TYPE_LIT_WORD;
    else if (size == 2 && std::memcmp(start, ":/", 2) == 0) type = TYPE_GET_WORD;
    else if (size == 2 && std::memcmp(start, "/:", 2) == 0) type = TYPE_SET_WORD;
    else if (*start != '/') syntax_error(st, TYPE_REFINEMENT, start);
    if (flags & F_UTF8) check_utf8(st, start, end, TYPE_REFINEMENT);
    st->type_override = type;
    load_word(st, start, end, flags, load);
}

// ---------------------------------------------------------------- binaries

// The digits are decoded under the strict rules of source text; an invalid
// one is reported where it stands.
void load_binary(State* st, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    uint32_t base = 0;
    const uint8_t* p = start;
    // The base is capped by stopping once it reaches 100, so a long run of digits cannot overflow;
    // any such value then fails the base test.
    for (; p < end && *p >= '0' && *p <= '9' && base < 100; p++) base = base * 10 + uint32_t(*p - '0');
    // Without a prefix, "#{" is base 16. Only 2, 16 and 64 are allowed, and "#{" must follow.
    if (p == start) base = 16;
    if ((base != 2 && base != 16 && base != 64) || end - p < 2) syntax_error(st, TYPE_BINARY, start);
    const uint8_t* text = p + 2;  // after "#{"
    std::vector<uint8_t> bytes;
    codecs::Decoded decoded =
        codecs::decode_base(int(base), {text, size_t(end - text), 1}, codecs::BaseRules::literal, bytes);
    // The error points at the bad digit itself, offset from the text after "#{".
    if (!decoded.ok) syntax_error(st, TYPE_BINARY, text + decoded.bad);
    st->position = end + 1;
    if (load) binary::load_at(alloc_cell(st), bytes.data(), uint32_t(bytes.size()));
}

// ---------------------------------------------------------------- construction

// The token is "#(" and the name, up to the ")".
void load_construct(State* st, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    // The position is set before matching; on failure the syntax error takes over in any case.
    const uint8_t* name = start + 2;
    uint32_t length = uint32_t(end - name);
    st->position = end + 1;
    Cell value{};
    bool found = false;
    for (const ConstructName& c : construct_names) {
        // A fixed name must be typed in full. A prefix of one, such as "#(tru)", fails at once and
        // never reaches the datatype names.
        if (length > std::strlen(c.name) || !same_ignoring_case(name, c.name, length)) continue;
        if (length != std::strlen(c.name)) syntax_error(st, ERR_MALCONSTRUCT, start);
        value = Cell{c.type, c.value, 0, 0};
        found = true;
        break;
    }
    // Datatype names may be shortened: the lowest id whose name starts with the text wins. Ids
    // with no name are skipped, and "#()" is rejected.
    for (uint32_t id = 1; !found && length > 0 && id <= registry::highest_id; id++) {
        const char* type_name = registry::name_table[id].name;
        if (!type_name || length > std::strlen(type_name) || !same_ignoring_case(name, type_name, length)) continue;
        value = datatype::cell(id);
        found = true;
    }
    if (!found) syntax_error(st, ERR_MALCONSTRUCT, start);
    if (!load) return;
    Cell* cell = alloc_cell(st);
    // The new-line mark already in the fresh cell is kept when the value is written over it.
    value.header |= cell->header & CELL_NEW_LINE;
    *cell = value;
}

}  // namespace vek::lexer
