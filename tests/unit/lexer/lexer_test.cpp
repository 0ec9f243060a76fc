/*
 * Checks the lexer table by table. Each row's source text is loaded and checked against one of
 * four things: its molded block, the datatype shape of its items, its syntax error message, or the
 * value the transcode native leaves. shape and expect_shape add a check of each item's datatype,
 * listing the items of every path. with_blank swaps Unicode blanks in for underscores, so one row
 * tests several separators. The local transcode wrapper builds an argument frame on the stack the
 * way a native call gets one, calls lexer::transcode, and restores the stack. The last tests cover
 * scan_name_type and the conversion of text to blocks and words.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/core/raise.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/block/array.h"
#include "runtime/datatypes/block/block.h"
#include "runtime/datatypes/block/path.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/object/error.h"
#include "runtime/datatypes/string/buffer.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/lexer/transcode.h"
#include "runtime/memory/manager.h"
#include "tests/unit/support/dispatch.h"
#include "tests/unit/support/load_and_mold.h"
#include "tests/unit/support/string_cells.h"
#include "tests/unit/support/support.h"

namespace vek {
namespace {

using test::expect_molds;
using test::load;
using test::load_error;
using test::molded;
using test::MoldRow;

// Caret escapes take hex code points, as in ^(41) and ^(1F600), or a name such as ^(LINE). Brace
// strings nest balanced braces and keep their newlines, which mold as ^/. A %{ string ends only at
// a close brace followed by as many % signs as opened it, and it reads carets as plain text, so
// %{^/}% molds with the caret escaped. In "%{a}%b" the string ends at }% and b is a word of its
// own.
TEST(Lexer, StringsOfEveryForm) {
    const MoldRow rows[] = {
        {"\"abc\" \"\"", "[\"abc\" \"\"]"},
        {"\"a^\"b\"", "[{a\"b}]"},
        {"\"^(41)^(a)^(LINE)^-^@^a^~^^^{\"", "[\"A^/^/^-^@^A^~^^{\"]"},
        {"\"^(3A9)^(1F600)\"", "[\"\u03a9\U0001F600\"]"},
        {"\"\u00e9\u03a9\U0001F600\"", "[\"\u00e9\u03a9\U0001F600\"]"},
        {"{a {b} c}", "[\"a {b} c\"]"},
        {"{x^}y^{}", "[\"x}y{\"]"},
        {"{two\nlines}", "[\"two^/lines\"]"},
        {"%{a}b}%", "[\"a}b\"]"},
        {"%%{ a }% b }%%", "[\" a }% b \"]"},
        {"%{^/}%", "[\"^^/\"]"},
        {"%%{a}%b}%% %%%{q}%}%%b}%%% x", "[\"a}%b\" \"q}%}%%b\" x]"},
        {"%{a}%b", "[\"a\" b]"},
    };
    expect_molds(rows, std::size(rows));
}

// Unicode blanks such as U+00A0 and U+3000 split words as spaces do. A float in a path that
// overflows, such as 1e309, molds as 1.#INF. The construction syntax #(...) reads logic values in
// any case, none, and datatype names; the rows show #(int) loading integer!.
TEST(Lexer, CharsWordsAndPaths) {
    const MoldRow rows[] = {
        {"#\"a\" #\"^/\" #\"^(3A9)\" #\"\u03a9\" #\"^\"\"", "[#\"a\" #\"^/\" #\"\u03a9\" #\"\u03a9\" #\"^\"\"]"},
        {"a a: 'a :a /a #a", "[a a: 'a :a /a #a]"},
        {"/ /: '/ :/ //", "[/ /: '/ :/ //]"},
        {"\u00e9t\u00e9 ~x?!", "[\u00e9t\u00e9 ~x?!]"},
        {"a\u00a0b\u3000c", "[a b c]"},
        {"\u20088 \u3000\"s\" \u2008\u2008x a\u2008b", "[8 \"s\" x a b]"},
        {"a/b/c 'a/b :a/b a/b: a/1/x", "[a/b/c 'a/b :a/b a/b: a/1/x]"},
        {"a/(b c)/d a/\"s\"/#i", "[a/(b c)/d a/\"s\"/#i]"},
        {"a/1e309: a/-1.#INF: a/1.#NaN:", "[a/1.#INF: a/-1.#INF: a/1.#NaN:]"},
        {"[a [b (c)]] ()", "[[a [b (c)]] ()]"},
        {"x ; comment\ny", "[x\ny]"},
        {"#(true) #(FALSE) #(none) #(int) #(block!)", "[true false none integer! block!]"},
    };
    expect_molds(rows, std::size(rows));
}

// The datatypes of the values in the block, each path's followed by its
// items' in parentheses.
std::string shape(const Cell& block) {
    // Molds the datatype value for the cell's type, so each name comes out with its "!" as in
    // word!.
    auto type_name = [](const Cell* value) { return molded(datatype::cell(cell_type(value))); };
    std::string out;
    for (int32_t i = 0; i < block::rs_length(&block); i++) {
        const Cell* value = block::rs_abs_at(&block, uint32_t(i));
        // Only the first value goes in without a leading space.
        out += (i ? " " : "") + type_name(value);
        // Only path cells list their items; nested blocks and parens are not looked into.
        if (!is_any_path(cell_type(value))) continue;
        for (int32_t k = 0; k < block::rs_length(value); k++)
            out += (k ? " " : "(") + type_name(block::rs_abs_at(value, uint32_t(k)));
        out += ")";
    }
    return out;
}

// A source, the block it loads molded, and that block's shape.
struct ShapeRow {
    std::string source;
    std::string molded;
    const char* shape;
};

// Compares both the mold and the shape, and reports each mismatch with its source.
void expect_shape(const ShapeRow& row) {
    Cell block = load(row.source);
    EXPECT_EQ(molded(block), row.molded) << row.source;
    EXPECT_EQ(shape(block), row.shape) << row.source;
}

// A "<" in a path starts a tag or an operator word; the word ends at "/" or
// ":" as every word in a path does, so it is never the head of a path
// within the path, nor a set-word or URL item.
TEST(Lexer, PathItemsStartingWithLess) {
    // In "a0/<==/<=<" the last item reads as the word "<=", and the "<" after it becomes a
    // separate word after the path. In "a/<:b" the set-path ends at its colon and b is a word.
    const ShapeRow rows[] = {
        {"a0/<==/<=<", "[a0/<==/<= <]", "path!(word! word! word!) word!"},
        {"a/<=/b a/<=b/c", "[a/<=/b a/<=b/c]", "path!(word! word! word!) path!(word! word! word!)"},
        {"'a/<>/< :a/<=>/b", "['a/<>/< :a/<=>/b]", "lit-path!(word! word! word!) get-path!(word! word! word!)"},
        {"a/<=: a/<:b", "[a/<=: a/<: b]", "set-path!(word! word!) set-path!(word! word!) word!"},
        {"a/<=< a/<b>/c", "[a/<= < a/<b>/c]", "path!(word! word!) word! path!(word! tag! word!)"},
    };
    for (const ShapeRow& row : rows) expect_shape(row);
}

std::string with_blank(std::string source, const std::string& blank) {
    // The search restarts after the inserted blank, so each "_" is replaced once. For example,
    // "a_b" with U+00A0 becomes the two-byte sequence between a and b.
    for (size_t at = source.find('_'); at != std::string::npos; at = source.find('_', at + blank.size()))
        source.replace(at, 1, blank);
    return source;
}

// A Unicode blank ends a word, a URL (in its scheme or after its colon), a
// refinement and a path word as a space does, and is space before a token:
// each row loads the same with U+00A0, U+3000, U+200B or a space for its
// "_". Files, issues, refs, tags and an email's name keep the blank, as
// their mold writes it.
TEST(Lexer, UnicodeBlanksEndTokensAsSpaceDoes) {
    // Each row pairs a source with the mold and shape it must load to once its "_" is replaced. In
    // "a_:b" the blank splits a word from a get-word, where "ab:c" without a blank is a URL.
    const ShapeRow rows[] = {
        {"port:_8080", "[port: 8080]", "set-word! integer!"},
        {"a_:b ab:c_d", "[a :b ab:c d]", "word! get-word! url! word!"},
        {"/ref_x /a_b/c", "[/ref x /a b/c]", "refinement! word! refinement! path!(word! word!)"},
        {"a_b/c a/b_c/d", "[a b/c a/b c/d]", "word! path!(word! word!) path!(word! word!) path!(word! word!)"},
        {"a/b_:c", "[a/b :c]", "path!(word! word!) get-word!"},
        {"_:b _/ref _a:b", "[:b /ref a:b]", "get-word! refinement! url!"},
    };
    // Three of the blanks are multibyte UTF-8 sequences, of two, three and three bytes, and the
    // fourth is an ASCII space.
    for (const char* blank : {"\u00a0", "\u3000", "\u200b", " "}) {
        for (const ShapeRow& row : rows) expect_shape({with_blank(row.source, blank), row.molded, row.shape});
        // With a plain space the kept tokens would split apart, so their mold could not match the
        // source.
        if (std::string(blank) == " ") continue;
        // These tokens keep the blank, so the expected block is the source itself inside brackets.
        std::string kept = with_blank("%a_b #a_b a_b_c@d @a_b <a_b>", blank);
        expect_shape({kept, "[" + kept + "]", "file! issue! email! ref! tag!"});
    }
    // Each blank is looked at once, however many words a line joins.
    std::string words, spaced;
    // Builds 40000 words, alternating a and b, joined by U+00A0 in one line and by spaces in the
    // other, so both must load to the same 40000 words.
    for (int i = 0; i < 40000; i++) {
        words += i % 2 ? "b\u00a0" : "a\u00a0";
        spaced += i % 2 ? "b " : "a ";
    }
    Cell block = load(words);
    EXPECT_EQ(block::rs_length(&block), 40000);
    EXPECT_EQ(molded(block), molded(load(spaced)));
}

TEST(Lexer, StringLikeAndBinaryValues) {
    // Inside #{ } the lexer skips spaces and comments and ignores hex case. 2#{ } reads groups of
    // eight bits, and 64#{ } reads base64, with padding giving one or two bytes.
    const MoldRow rows[] = {
        {"%a/b.txt %\"a b^-c\"", "[%a/b.txt %\"a b^-c\"]"},
        {"http://x.org/a?b=1 <a href=\"x\"> a@b.c @joe #abc", "[http://x.org/a?b=1 <a href=\"x\"> a@b.c @joe #abc]"},
        {"#{0A ff ; comment\n 10} #{}", "[#{0AFF10} #{}]"},
        {"2#{00000001 11111111} 64#{AQID} 64#{AQ==} 64#{AQI=}", "[#{01FF} #{010203} #{01} #{0102}]"},
    };
    expect_molds(rows, std::size(rows));
}

// Positions after a set-word and a hexadecimal integer are the token's end,
// never a byte past it.
TEST(Lexer, TokenEndsAreExact) {
    const MoldRow rows[] = {
        {"[a:]", "[[a:]]"},
        {"a:[1]", "[a: [1]]"},
        {"a:", "[a:]"},
        {"a:\"s\"", "[a: \"s\"]"},
        {"[FFh]", "[[255]]"},
        {"[FFh a]", "[[255 a]]"},
    };
    expect_molds(rows, std::size(rows));
}

TEST(Lexer, NewLineMarkers) {
    // Loads four values: a, b, c and [d e]. b and the block follow a line break, and a blank line
    // still sets only the one flag bit.
    Cell block = load("a\nb c\n\n[d\ne]");
    const uint32_t expected[] = {0, CELL_NEW_LINE, 0, CELL_NEW_LINE};
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(block::rs_abs_at(&block, i)->header & CELL_NEW_LINE, expected[i]) << i;
    // Copies the inner block cell so that its second item, e, can be checked for its marker.
    Cell inner = *block::rs_abs_at(&block, 3);
    EXPECT_EQ(block::rs_abs_at(&inner, 1)->header & CELL_NEW_LINE, CELL_NEW_LINE);
}

TEST(Lexer, SyntaxErrorsGiveLineAndNearText) {
    struct ErrorRow {
        const char* source;
        const char* message;
    };
    const ErrorRow rows[] = {
        {"[1 2", "*** Syntax Error: (line 1) missing ] at [1 2"},
        {"1 2]", "*** Syntax Error: (line 1) missing [ at ]"},
        {"(1]", "*** Syntax Error: (line 1) missing ) at (1]"},
        {"x \"abc", "*** Syntax Error: (line 1) invalid string at \"abc"},
        {"\"ab\ncd\"", "*** Syntax Error: (line 1) invalid string at \"ab"},
        {"{a\n{b}\nc", "*** Syntax Error: (line 3) invalid string at {a"},
        {"{a}\n{b}\n\n#\"xy\"", "*** Syntax Error: (line 4) invalid char at #\"xy\""},
        {"#(foo)", "*** Syntax Error: (line 1) invalid construction spec at #(foo)"},
        {"#(tr)", "*** Syntax Error: (line 1) invalid construction spec at #(tr)"},
        {"a/", "*** Syntax Error: (line 1) invalid character at a/"},
        {"a/b:/c", "*** Syntax Error: (line 1) invalid character at a/b:/c"},
        {"a/<=:/b", "*** Syntax Error: (line 1) invalid character at a/<=:/b"},
        {"'a: b", "*** Syntax Error: (line 1) invalid lit-word at 'a: b"},
        {":a:", "*** Syntax Error: (line 1) invalid word at :a:"},
        // A Unicode blank after a lone "'" or ":" ends it as a space does.
        {"a '\u00a0b", "*** Syntax Error: (line 1) invalid word at '\u00a0b"},
        {"x/:\u3000", "*** Syntax Error: (line 1) invalid word at :\u3000"},
        {"a/\u00a0b", "*** Syntax Error: (line 1) invalid character at a/\u00a0b"},
        {"x \xF8", "*** Syntax Error: (line 1) invalid character at \xEF\xBF\xBD"},
        {"#\"^\"", "*** Syntax Error: (line 1) invalid char at #\"^\""},
        {"\"^(tabx)\"", "*** Syntax Error: (line 1) invalid string at \"^(tabx)\""},
        {"#[a 1 b]", "*** Syntax Error: (line 1) invalid map at #[a 1 b]"},
        {"#{0}", "*** Syntax Error: (line 1) invalid binary at 0}"},
        {"64#{A=}", "*** Syntax Error: (line 1) invalid binary at =}"},
        {"2#{0101}", "*** Syntax Error: (line 1) invalid binary at 0101}"},
        {"8#{00}", "*** Syntax Error: (line 1) invalid binary at 8#{00}"},
        {"%{a}%%", "*** Syntax Error: (line 1) invalid string at %{a}%%"},
        {"%%{a}%", "*** Syntax Error: (line 1) invalid string at %%{a}%"},
        {"(x , y)", "*** Syntax Error: (line 1) invalid point2D at , y)"},
    };
    // Every row must produce the exact message, compared in full.
    for (const ErrorRow& row : rows) EXPECT_EQ(load_error(row.source), row.message) << row.source;
}

// UTF-8 that no encoder produces, and escapes beyond the last code point, are
// syntax errors of the token's type, in every string form.
TEST(Lexer, MalformedUtf8IsASyntaxError) {
    // Each row is one ill-formed token and the datatype name its error must carry, whichever
    // string form the token uses.
    struct ErrorRow {
        const char* source;
        const char* type;
    };
    const ErrorRow rows[] = {
        {"\"\xED\xA0\x80\"", "string"},        // a surrogate
        {"\"\xE0\x80\xAF\"", "string"},        // overlong
        {"\"\xF4\x90\x80\x80\"", "string"},    // above U+10FFFF
        {"{\xF4\x90\x80\x80}", "string"},
        {"\"^(110000)\"", "string"},
        {"{^(110000)}", "string"},
        {"#\"^(110000)\"", "char"},
        {"%\"^(110000)\"", "file"},
        {"%{\xED\xA0\x80}%", "string"},
        {"a\xF4\x90\x80\x80", "word"},
        {"rj\xBC", "word"},                  // a stray continuation byte
        {"#a\xBC", "issue"},
        {"#\"\xE0\x80\xAF\"", "char"},
        {"<\xED\xA0\x80>", "tag"},
    };
    for (const ErrorRow& row : rows) {
        std::string message = load_error(row.source);
        // Only the "invalid <type> at" part is compared, so the near text can vary.
        EXPECT_NE(message.find(std::string("invalid ") + row.type + " at"), std::string::npos)
            << row.source << ": " << message;
    }
}

TEST(Lexer, DeepNestingCostsNoMachineStack) {
    // A collection at every allocation makes each level cost a full mark.
    const uint32_t depth = memory::torture_interval ? 2000 : 100000;
    std::string source = std::string(depth, '[') + std::string(depth, ']');
    Cell block = load(source);
    uint32_t levels = 0;
    // Each level holds exactly one value, the next block, and the walk stops at the empty
    // innermost block. For depth 2, "[[]]" loads as a block holding [[]], which holds [], which is
    // empty, so the count is 2.
    for (Cell level = block; block::length_from_head(&level) == 1; level = *block::rs_head(&level)) levels++;
    EXPECT_EQ(levels, depth);
    std::string open(depth, '(');
    // Only a 38-character prefix is compared, because the near text would be the whole run of open
    // parens.
    EXPECT_EQ(load_error(open).substr(0, 38), "*** Syntax Error: (line 1) missing ) a");
}

// Classifies a word's spelling as the single value it would load as. The result is 0 for text that
// holds two values, such as "a b", and TYPE_ERROR for an unterminated string.
TEST(Lexer, ScanNameTypeClassifiesOneValue) {
    struct TypeRow {
        const char* name;
        uint32_t type;
    };
    const TypeRow rows[] = {
        {"abc", TYPE_WORD}, {"a:", TYPE_SET_WORD}, {":a", TYPE_GET_WORD}, {"'a", TYPE_LIT_WORD},
        {"/a", TYPE_REFINEMENT}, {"a b", 0}, {"a/b", TYPE_PATH}, {"\"s", TYPE_ERROR},
    };
    for (const TypeRow& row : rows) {
        // Builds an unresolved word whose symbol spells the row's name.
        Cell word{TYPE_WORD, 0, symbol::make(row.name), WORD_UNRESOLVED};
        EXPECT_EQ(word::scan_name_type(&word), row.type) << row.name;
    }
}

// transcode, called as the evaluator calls a native: the source and the
// refinement arguments in the frame's cells, the result in the first one.
struct Refinements {
    // Each flag maps to 0 when set and -1 when not set, the same "absent" value used for the part
    // and into indexes.
    bool next = false, one = false, prescan = false, scan = false;
    const Cell* part = nullptr;
    const Cell* into = nullptr;
};

// The wrapper makes the current top the start of the frame, so the source is argument 0. It pushes
// part and into after the source and records their offsets from arguments, using -1 when one is
// not pushed. The result is read from the first frame cell, and then both stack pointers are
// restored so that repeated calls do not grow the stack.
Cell transcode(const Cell& source, const Refinements& r) {
    Cell* saved_arguments = stack::arguments;
    Cell* saved_top = stack::top;
    stack::arguments = stack::top;
    stack::push(&source);
    int32_t part = -1, into = -1;
    // Pushing part alone puts it at offset 1; pushing into alone, or after part, puts it at 1 or
    // 2.
    if (r.part) part = int32_t(stack::push(r.part) - stack::arguments);
    if (r.into) into = int32_t(stack::push(r.into) - stack::arguments);
    auto flag = [](bool on) { return on ? 0 : -1; };
    lexer::transcode({.next = flag(r.next), .one = flag(r.one), .prescan = flag(r.prescan), .scan = flag(r.scan),
                        .part = part, .into = into});
    // Copies the result out before the frame is released by restoring top.
    Cell result = *stack::arguments;
    stack::arguments = saved_arguments;
    stack::top = saved_top;
    return result;
}

TEST(Transcode, Refinements) {
    // Sets up four sources. count limits the scan to five characters, "a [b]". at_two is the same
    // text at position 2, so the part ends after "a ". bom is a binary with a UTF-8 byte-order
    // mark, which the lexer skips.
    Cell text = test::text_cell(U"a [b] \"c\"");
    Cell count{TYPE_INTEGER, 0, 5, 0};
    Cell at_two = text;
    set_series_index(&at_two, 2);
    Cell bom = test::binary_cell("\xEF\xBB\xBFx y");
    struct Case {
        const Cell* source;
        Refinements refinements;
        const char* molded;
    } cases[] = {
        {&text, {}, "[a [b] \"c\"]"},
        {&text, {.next = true}, "[a { [b] \"c\"}]"},
        {&text, {.next = true, .one = true}, "a"},
        {&text, {.one = true}, "a"},
        {&text, {.prescan = true}, "word!"},
        {&text, {.scan = true}, "word!"},
        {&text, {.part = &count}, "[a [b]]"},
        {&text, {.part = &at_two}, "[a]"},
        {&bom, {}, "[x y]"},
        {&bom, {.next = true}, "[x #{2079}]"},
    };
    for (const Case& c : cases) EXPECT_EQ(molded(transcode(*c.source, c.refinements)), c.molded) << c.molded;
}

TEST(Transcode, ClassifiesAndAppends) {
    struct Case {
        const char* text;
        const char* molded;
    } scans[] = {
        {"", "none"}, {"  ", "none"}, {"[1 (2)]", "block!"}, {"a/b c", "path!"}, {"\"x", "error!"},
        {"{a {b}} c", "string!"}, {"#\"x\"", "char!"}, {"a/<=/b c", "path!"}, {"a/<=: 1", "set-path!"},
    };
    // The prescan, which follows only the delimiters, agrees with the scan.
    for (const auto& c : scans) {
        Cell text = test::text_cell(std::u32string(c.text, c.text + std::strlen(c.text)));
        EXPECT_EQ(molded(transcode(text, {.scan = true})), c.molded) << c.text;
        EXPECT_EQ(molded(transcode(text, {.prescan = true})), c.molded) << c.text;
    }
    Cell into = load("old");
    // With into, the values are appended to the given block, and that same block is the result.
    Cell result = transcode(test::text_cell(U"new 1"), {.into = &into});
    EXPECT_EQ(molded(result), "[old new 1]");
    EXPECT_EQ(molded(into), "[old new 1]");

    // A part of a different type raises not_same_type. A part of the same type in a different
    // series raises invalid_refine_arg.
    Cell wrong = test::binary_cell("x");
    EXPECT_EQ(test::raised([&] { transcode(test::text_cell(U"a"), {.part = &wrong}); }),
              error_code(err::script::not_same_type));
    Cell elsewhere = test::binary_cell("xyz");
    set_series_index(&elsewhere, 1);
    EXPECT_EQ(test::raised([&] { transcode(test::binary_cell("1 2"), {.part = &elsewhere}); }),
              error_code(err::script::invalid_refine_arg));
}

TEST(Lexer, TextConvertsToBlocksAndWords) {
    // Text converts to a block or a paren of its loaded values. Converting to a path makes each
    // loaded value an item, so the block [c] becomes a path item.
    Cell text = test::text_cell(U"a/b 1 [c]");
    Cell result{};
    EXPECT_EQ(molded(*test::to_as(TYPE_BLOCK, &text, &result)), "[a/b 1 [c]]");
    EXPECT_EQ(molded(*test::to_as(TYPE_PAREN, &text, &result)), "(a/b 1 [c])");
    EXPECT_EQ(molded(*test::to_as(TYPE_PATH, &text, &result)), "a/b/1/[c]");
    struct Case {
        const char32_t* text;
        uint32_t type;
        const char* molded;
    } words[] = {
        {U"abc", TYPE_WORD, "abc"}, {U"abc", TYPE_SET_WORD, "abc:"}, {U"x:", TYPE_WORD, "x"},
        {U"'q", TYPE_GET_WORD, ":q"}, {U"/r", TYPE_WORD, "r"},
    };
    for (const Case& c : words) {
        Cell source = test::text_cell(c.text);
        EXPECT_EQ(molded(*test::to_as(c.type, &source, &result)), c.molded) << c.molded;
    }
    Cell letter{TYPE_CHAR, 0, 'z', 0};
    EXPECT_EQ(molded(*test::to_as(TYPE_LIT_WORD, &letter, &result)), "'z");
    // Numbers, empty text, strings and chars cannot become words, and each raises invalid_chars.
    for (const char32_t* bad : {U"12", U"", U"\"s\"", U"#\"s\""}) {
        Cell source = test::text_cell(bad);
        EXPECT_EQ(test::raised([&] { test::to_as(TYPE_WORD, &source, &result); }),
                  error_code(err::script::invalid_chars));
    }
}

}  // namespace
}  // namespace vek
