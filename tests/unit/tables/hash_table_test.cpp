/*
 * Tests the runtime's hash tables of kinds 0 to 4: value indexes over a block, key/value maps,
 * symbol and word tables, and tables of records keyed by node. Most tests build a raw block, wrap
 * it in a block cell and pass it to make, which indexes the block's positions from the cell's
 * head. They then edit the block by hand and call the matching table upkeep (put, remove_cell,
 * shift_indexes, move_indexes, reindex) before checking positions with find. The hashing tests pin
 * murmur3 to fixed vectors and check which values and bytes fold case.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/memory/manager.h"
#include "runtime/tables/hash_table.h"
#include "runtime/tables/hash_table_layout.h"
#include "runtime/tables/murmur.h"
#include "runtime/tables/random.h"
#include "runtime/text/unicode.h"
#include "tests/unit/support/string_cells.h"
#include "tests/unit/support/value_cells.h"

namespace vek::hash_table {
namespace {

// ---------------------------------------------------------------- cells

using test::block_cell;
using test::integer_cell;
using test::text_cell;

// A word cell of the given type: the symbol in its third field, the other fields zero.
Cell word(uint32_t symbol, uint32_t type = TYPE_WORD) { return Cell{type, 0, symbol, 0}; }

// ---------------------------------------------------------------- blocks

Node block_of(std::initializer_list<Cell> cells) {
    // Allocated with room for every cell and then filled by appending at the tail, so the block's
    // length equals the list's size.
    Node block = memory::alloc_cells(uint32_t(cells.size()));
    for (const Cell& c : cells) *series::alloc_tail_cell(node_buffer(block)) = c;
    return block;
}

// A raw pointer into the block's cells; nothing checks pos against the length.
Cell* at(Node block, uint32_t pos) { return node_buffer(block)->cells() + pos; }
uint32_t length_of(Node block) { return node_buffer(block)->length(); }

// Answers the new cell's address, which put and put_star take as the cell to index.
Cell* append(Node block, Cell c) {
    Cell* cell = series::alloc_tail_cell(node_buffer(block));
    *cell = c;
    return cell;
}

// Opens a cell at pos, as an insertion into a hash! block does.
void insert_at(Node block, uint32_t pos, Cell c) {
    // Appending first grows the block by one, and the move then slides the old cells from pos up a
    // place. Example: [a b c] with x at 1 becomes [a b c x]; the move copies two cells to give [a
    // b b c], and the write gives [a x b c]. The table is not told: tests shift its positions
    // themselves.
    append(block, c);
    Cell* cells = at(block, 0);
    std::memmove(cells + pos + 1, cells + pos, (length_of(block) - 1 - pos) * sizeof(Cell));
    cells[pos] = c;
}

// Slides the cells after pos down one place and pulls the tail back by one cell; as with
// insert_at, the table's stored positions are left for the test to shift.
void remove_at(Node block, uint32_t pos) {
    SeriesBuffer* b = node_buffer(block);
    Cell* cells = b->cells();
    std::memmove(cells + pos, cells + pos + 1, (b->length() - pos - 1) * sizeof(Cell));
    b->set_tail(Off(uint32_t(b->tail) - sizeof(Cell)));
}

// ---------------------------------------------------------------- lookups

struct Query {
    // The defaults ask for a plain find: from position 0, every cell, loose equality, the first
    // match, searching forward.
    int32_t head = 0, skip = 1;
    int op = COMP_EQUAL;
    bool last = false, reverse = false;
};

// Position of the cell found, or -1.
int64_t where(Node table, const Cell& key, Query q = {}) {
    // find answers a cell pointer; subtracting the start of the table's own block turns it into a
    // position in that block.
    Cell* hit = find(table, &key, q.head, q.skip, q.op, q.last, q.reverse);
    return hit ? hit - node_buffer(record(table)->block)->cells() : -1;
}

uint32_t buckets_in(Node table) { return record(table)->bucket_count; }

bool all_buckets_empty(Node table) {
    // True only when every bucket's flag reads empty, so any bucket left live or otherwise flagged
    // fails it.
    const uint32_t* flags = layout::flag_words(record(table));
    for (uint32_t b = 0; b < buckets_in(table); b++)
        if (layout::flag(flags, b) != layout::FLAG_EMPTY) return false;
    return true;
}

// Symbols of the runtime's table, "table-word-<n>", and a case variant of
// the same name.
uint32_t numbered_symbol(uint32_t n) { return symbol::make(("table-word-" + std::to_string(n)).c_str()); }
uint32_t shouted_symbol(uint32_t n) { return symbol::make(("TABLE-WORD-" + std::to_string(n)).c_str()); }

// Each live bucket's slot holds the hash that placed its key: the key's
// hash_of (kinds 0-2), or its node's mix (kinds 3-4). Answers the live
// buckets seen.
uint32_t expect_slots_hold_their_hashes(Node table) {
    // Record kinds key their slots by a record whose key is a node, so the expected hash is that
    // node mixed. The other kinds key their slots by a block position, so the first cell there is
    // hashed again. Callers compare the count with the table's size, so a live bucket too many or
    // too few shows.
    const Record* r = record(table);
    const uint32_t* flags = layout::flag_words(r);
    uint32_t live = 0;
    for (uint32_t b = 0; b < r->bucket_count; b++) {
        if (layout::flag(flags, b) != layout::FLAG_LIVE) continue;
        live++;
        const layout::Slot& slot = layout::slots(r)[b];
        uint32_t expected = r->kind >= KIND_RECORDS
                                ? murmur::mix(layout::record_key(layout::record_at(r, slot.key)))
                                : hash_of(layout::cells(r) + layout::first_position(r, slot.key));
        EXPECT_EQ(slot.hash, expected) << "kind " << r->kind << " bucket " << b;
    }
    return live;
}

// ---------------------------------------------------------------- hashing

TEST(Hash, Murmur3MatchesTheReferenceVectors) {
    // murmur3 reads the global hash_seed, so each case sets it and the saved seed is put back
    // afterwards. An empty input gives 0 with seed 0 but not with seed 1, which shows the seed
    // alone reaches the finaliser.
    uint32_t saved = hash_seed;
    struct Case {
        uint32_t seed;
        std::string_view bytes;
        uint32_t hash;
    } cases[] = {
        {0, "", 0},
        {1, "", 0x514E28B7u},
        {0, "hello", 0x248BFA47u},
        {0, "The quick brown fox jumps over the lazy dog", 0x2E4FF723u},
        {random::HASH_SEED, "hello", 0xB7D9BED1u},
    };
    for (const Case& c : cases) {
        hash_seed = c.seed;
        EXPECT_EQ(murmur::murmur3(c.bytes.data(), c.bytes.size()), c.hash) << c.bytes << " seed " << c.seed;
    }
    hash_seed = saved;
    EXPECT_EQ(murmur::mix(0), 0u);
    EXPECT_EQ(murmur::mix(1), 0x514E28B7u) << "the finaliser alone, as murmur3 of nothing with seed 1";
}

TEST(Hash, StringsHashTheirCodePointsAsWordsFoldedToUpperCase) {
    const uint32_t upper[] = {U'A', U'B', 0x00C9};  // "ABÉ"
    // The expected hash runs murmur3 over the upper-cased code points laid out as 32-bit words,
    // whatever width the string stores them in.
    uint32_t expected = murmur::murmur3(upper, sizeof upper);
    // É fits in one byte, so widths 1, 2 and 4 hold the same code points and must hash the same.
    for (uint32_t unit : {1u, 2u, 4u}) {
        Cell lower = text_cell(U"ab\u00E9", unit);
        EXPECT_EQ(murmur::value(&lower, false), expected) << "unit " << unit;
        EXPECT_NE(murmur::value(&lower, true), expected) << "case-sensitive keeps the case";
    }
    Cell tail = text_cell(U"xAB\u00C9");
    set_series_index(&tail, 1);  // hashed from the head
    EXPECT_EQ(murmur::value(&tail, false), expected);
}

// Byte strings are folded four bytes at a time while they are ASCII: every
// length, head, letter boundary and non-ASCII byte still hashes its code
// points one by one in upper case.
TEST(Hash, ByteStringsFoldLikeCodePointByCodePoint) {
    // The texts put the letter ranges' neighbours (` and {, @ and [) in play, vary the length so
    // that, with the heads, the bytes left after whole four-byte blocks take every count, and
    // place a non-ASCII byte at the start, middle and end. Heads 0, 1 and 3 shift where the blocks
    // begin.
    const std::u32string texts[] = {U"",         U"a",        U"`az{",        U"@AZ[",          U"hello world",
                                    U"1234567",  U"MiXeD cAsE zz", U"abc\u00E9defgh", U"\u00FFabcdefg", U"abcdefg\u00B5"};
    for (const std::u32string& text : texts)
        for (uint32_t head : {0u, 1u, 3u}) {
            std::vector<uint32_t> upper;
            // The expected hash is worked out one code point at a time: each unit from the head is
            // upper-cased and hashed as a 32-bit word.
            for (size_t i = head; i < text.size(); i++) upper.push_back(unicode::to_upper(uint32_t(text[i])));
            Cell cell = text_cell(text, 1, TYPE_STRING, head);
            EXPECT_EQ(murmur::value(&cell, false), murmur::murmur3(upper.data(), upper.size() * sizeof(uint32_t)))
                << "text of " << text.size() << " at " << head;
        }
}

TEST(Hash, FixedRulesForUnsetNoneMoneyAndSymbols) {
    // The payload fields are set to 7 to show the fixed hashes ignore them: unset hashes to
    // 0xFFFFFFFE and none to 0xFFFFFFFF.
    Cell unset{TYPE_UNSET, 7, 7, 7}, none{TYPE_NONE, 7, 7, 7};
    EXPECT_EQ(murmur::value(&unset, false), uint32_t(-2));
    EXPECT_EQ(murmur::value(&none, false), uint32_t(-1));
    Cell i = integer_cell(42);
    // An integer's hash is murmur::mix of its value.
    EXPECT_EQ(murmur::value(&i, false), murmur::mix(42));

    // Header bits 0x00A00000 leave a money! hash unchanged, but bit 14 (SIGN) changes it, so a
    // value and its negative hash apart.
    constexpr uint32_t SIGN = 1u << 14;
    Cell money{TYPE_MONEY, 1, 2, 3}, flagged{TYPE_MONEY | 0x00A00000u, 1, 2, 3}, negative{TYPE_MONEY | SIGN, 1, 2, 3};
    EXPECT_EQ(murmur::value(&money, false), murmur::value(&flagged, false));
    EXPECT_NE(murmur::value(&money, false), murmur::value(&negative, false));

    // Only ASCII letters fold in symbol names.
    EXPECT_EQ(murmur::symbol_name("Hello", 5), murmur::murmur3("hello", 5));
    EXPECT_NE(murmur::symbol_name("\xC3\x89", 2), murmur::symbol_name("\xC3\xA9", 2));
    // Whole blocks fold four bytes at once: every byte, in every lane, beside
    // the neighbours of the letter range, hashes as its folded copy does.
    for (uint32_t b = 0; b < 256; b++) {
        for (uint32_t lane = 0; lane < 4; lane++) {
            char name[5] = "@Z[a";
            name[lane] = char(b);
            char folded[5];
            for (uint32_t i = 0; i < 5; i++) folded[i] = char(murmur::fold_ascii(uint8_t(name[i])));
            ASSERT_EQ(murmur::symbol_name(name, 4), murmur::murmur3(folded, 4)) << b << " in lane " << lane;
        }
    }
}

TEST(Tables, WordCaseVariantsHashAlike) {
    // A plain word and a set-word of its upper-case variant hash alike: neither the word's
    // datatype nor its case reaches the hash.
    Cell lower = word(numbered_symbol(5)), upper = word(shouted_symbol(5), TYPE_SET_WORD);
    EXPECT_EQ(murmur::value(&lower, false), murmur::value(&upper, false));
}

// ---------------------------------------------------------------- sizing

TEST(Tables, SizingFollowsTheLoadFactor) {
    // The expected numbers fit a minimum of 8 buckets, the smallest power of two whose bound
    // covers the size, and a bound of buckets × 0.77 rounded down. Example: 1000 needs more than
    // 1024 × 0.77 = 788, so 2048 buckets with bound 1576; 4000 words doubled to 8000 need 16384
    // buckets, bound 12615.
    struct Case {
        uint32_t size;
        int32_t kind;
        uint32_t buckets;
        int32_t upper;
    } cases[] = {
        {0, KIND_VALUES, 8, 6},     {3, KIND_MAP, 8, 6},        {4, KIND_RECORDS, 8, 6},
        {10, KIND_MAP, 16, 12},     {1000, KIND_VALUES, 2048, 1576},
        {4000, KIND_WORDS, 16384, 12615},  // a large word table is doubled first
    };
    for (const Case& c : cases) {
        Node t = make(c.size, nullptr, c.kind, 0);
        EXPECT_EQ(buckets_in(t), c.buckets) << c.size;
        EXPECT_EQ(record(t)->upper_bound, c.upper) << c.size;
        EXPECT_EQ(record(t)->size, 0);
        EXPECT_TRUE(all_buckets_empty(t));
        // A fresh table's buffer is flagged as a hash, and its used bytes cover the Record alone.
        EXPECT_NE(node_buffer(t)->flags & BUF_KIND_HASH, 0u);
        EXPECT_EQ(node_buffer(t)->used_bytes(), sizeof(Record));
    }
}

// ---------------------------------------------------------------- hash! (kind 0)

TEST(Tables, ValuesIndexGrowsAndKeepsEveryCell) {
    // Values cycle through 0-699, so each key is appended two or three times. put_star reports a
    // rebuild through result, and at least one of the 2000 insertions must cause one.
    Node block = block_of({});
    Cell value = block_cell(block);
    Node t = make(0, &value, KIND_VALUES, 0);
    bool rebuilt = false;
    for (int32_t i = 0; i < 2000; i++) {
        int result;
        put_star(t, append(block, integer_cell(i % 700)), &result);
        rebuilt |= result == PUT_REBUILT;
    }
    EXPECT_TRUE(rebuilt);
    EXPECT_GE(buckets_in(t), 1024u);
    EXPECT_EQ(record(t)->size, 700) << "equal keys count once";
    for (int32_t v = 0; v < 700; v++) {
        ASSERT_EQ(where(t, integer_cell(v)), v);
        // Value v sits at v, at v+700 and, when v+1400 < 2000 (v < 600), at v+1400: 599 is last at
        // 1999 and 600 at 1300. From head v+1 the next one is at v+700.
        ASSERT_EQ(where(t, integer_cell(v), {.last = true}), v < 600 ? v + 1400 : v + 700);
        ASSERT_EQ(where(t, integer_cell(v), {.head = v + 1}), v + 700);
    }
    EXPECT_EQ(where(t, integer_cell(700)), -1);
}

TEST(Tables, MakeIndexesFromTheHeadOfTheValue) {
    // The block cell's head is 1, so make leaves position 0 unindexed; the positions found are
    // still those of the whole block.
    Node block = block_of({integer_cell(1), integer_cell(2), integer_cell(3)});
    Cell value = block_cell(block, 1);
    Node t = make(3, &value, KIND_VALUES, 0);
    EXPECT_EQ(where(t, integer_cell(1)), -1);
    EXPECT_EQ(where(t, integer_cell(3)), 2);
}

TEST(Tables, EqualKeysShareOneChain) {
    // Loose equality ignores case, so the five strings make two chains, one for the abc-like cells
    // and one for x; size counts chains, not cells.
    Node block = block_of({text_cell(U"abc"), text_cell(U"x"), text_cell(U"ABC"), text_cell(U"abc"), text_cell(U"Abc")});
    Cell value = block_cell(block);
    Node t = make(5, &value, KIND_VALUES, 0);
    EXPECT_EQ(record(t)->size, 2);
    Cell abc = text_cell(U"abc"), caps = text_cell(U"ABC");
    // Reverse searches start below the head: from 4 the search finds 3 and from 2 it finds 0. A
    // skip of 2 from head 1 visits 1, 3 and so on, so 3; head 5 lies past the last cell.
    struct Case {
        const Cell& key;
        Query query;
        int64_t found;
    } cases[] = {
        {abc, {}, 0},
        {abc, {.head = 1}, 2},
        {caps, {.op = COMP_STRICT_EQUAL}, 2},
        {abc, {.head = 1, .op = COMP_STRICT_EQUAL}, 3},
        {abc, {.last = true}, 4},
        {abc, {.head = 4, .reverse = true}, 3},
        {abc, {.head = 2, .reverse = true}, 0},
        {abc, {.head = 1, .skip = 2}, 3},
        {abc, {.head = 5}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(where(t, c.key, c.query), c.found)
            << "head " << c.query.head << " skip " << c.query.skip << " op " << c.query.op;

    // Removing the chain's first member leaves the rest, so a loose find now lands on ABC at 2.
    remove_cell(t, at(block, 0));
    EXPECT_EQ(where(t, abc), 2);
    EXPECT_EQ(record(t)->size, 2) << "the chain keeps members";
    // Once every abc-like cell is removed the chain goes and size drops to 1; x is then found by
    // an upper-case key.
    for (uint32_t pos : {2u, 3u, 4u}) remove_cell(t, at(block, pos));
    EXPECT_EQ(where(t, abc), -1);
    EXPECT_EQ(record(t)->size, 1);
    EXPECT_EQ(where(t, text_cell(U"X")), 1);

    put(t, at(block, 3));
    EXPECT_EQ(where(t, caps), 3) << "re-inserted after removal";
    EXPECT_EQ(record(t)->size, 2);
}

TEST(Tables, InsertionAndRemovalShiftStoredPositions) {
    Node block = block_of({integer_cell(10), integer_cell(20), integer_cell(30), integer_cell(20), integer_cell(40)});
    Cell value = block_cell(block);
    Node t = make(5, &value, KIND_VALUES, 0);

    // The block becomes 10 99 20 30 20 40. In each shift_indexes call here, the second argument is
    // the first stored position to move and the third is how many move: old 1-4 become 2-5, and
    // then the new cell at 1 is put.
    insert_at(block, 1, integer_cell(99));
    ASSERT_EQ(shift_indexes(t, 1, 1, 4, true), 0);
    put(t, at(block, 1));
    struct Case {
        int32_t key, head;
        int64_t found;
    };
    for (Case c : {Case{10, 0, 0}, {99, 0, 1}, {20, 0, 2}, {20, 3, 4}, {30, 0, 3}, {40, 0, 5}})
        EXPECT_EQ(where(t, integer_cell(c.key), {.head = c.head}), c.found) << c.key << " after insertion";

    // The block is now 10 99 20 20 40. Positions 4-5 move down one, and the test expects 30's
    // entry to be gone, leaving the second 20 at 3 and 40 at 4.
    remove_at(block, 3);  // 30
    ASSERT_EQ(shift_indexes(t, -1, 4, 2, true), 0);
    for (Case c : {Case{30, 0, -1}, {20, 0, 2}, {20, 3, 3}, {40, 0, 4}, {10, 0, 0}})
        EXPECT_EQ(where(t, integer_cell(c.key), {.head = c.head}), c.found) << c.key << " after removal";
    EXPECT_EQ(record(t)->size, 4);

    // The block is now 10 99 20 40; the remaining 20 holds the chain at 2, and nothing from head 3
    // matches 20.
    remove_at(block, 2);  // the first 20: its chain keeps the other
    ASSERT_EQ(shift_indexes(t, -1, 3, 2, true), 0);
    EXPECT_EQ(where(t, integer_cell(20)), 2);
    EXPECT_EQ(where(t, integer_cell(40)), 3);
    EXPECT_EQ(where(t, integer_cell(20), {.head = 3}), -1);

    // A shift longer than SHIFT_LIMIT answers 1 and leaves the table as it was, as 40 still found
    // at 3 shows.
    EXPECT_EQ(shift_indexes(t, 1, 0, SHIFT_LIMIT + 1, true), 1) << "the caller rebuilds instead";
    EXPECT_EQ(where(t, integer_cell(40)), 3);
}

// A window of eight keys slides through 5000 values: each round shifts the stored positions down
// one, drops the first cell and indexes a new last one. With only eight live keys, the table must
// reuse what removals free to keep 32 buckets or fewer. The final block holds 4992-4999 at
// positions 0-7.
TEST(Tables, ChurnDoesNotGrowTheValuesIndex) {
    Node block = block_of({});
    Cell value = block_cell(block);
    Node t = make(8, &value, KIND_VALUES, 0);
    for (int32_t i = 0; i < 8; i++) put(t, append(block, integer_cell(i)));
    for (int32_t i = 8; i < 5000; i++) {
        ASSERT_EQ(shift_indexes(t, -1, 1, length_of(block) - 1, true), 0);
        remove_at(block, 0);
        put(t, append(block, integer_cell(i)));
    }
    EXPECT_LE(buckets_in(t), 32u);
    for (int32_t i = 4992; i < 5000; i++) EXPECT_EQ(where(t, integer_cell(i)), i - 4992);
    EXPECT_EQ(where(t, integer_cell(4991)), -1);
}

TEST(Tables, MovedRunsKeepTheirKeys) {
    // Equal values, so that chains take part in the move.
    Node block = block_of({integer_cell(7), integer_cell(8), integer_cell(7), integer_cell(9), integer_cell(7), integer_cell(8)});
    Cell value = block_cell(block);
    Node t = make(6, &value, KIND_VALUES, 0);
    // Lists every position of v as a string of digits by finding again from one past each hit.
    auto positions_of = [&](int32_t v) {
        std::string found;
        for (int64_t p = where(t, integer_cell(v)); p >= 0; p = where(t, integer_cell(v), {.head = int32_t(p + 1)}))
            found += std::to_string(p);
        return found;
    };
    // move_indexes changes only the table, so the block's cells are rewritten to match the moved
    // order.
    auto rearrange = [&](std::initializer_list<int32_t> values) {
        Cell* cells = at(block, 0);
        int i = 0;
        for (int32_t v : values) cells[i++] = integer_cell(v);
    };

    // The run at 1-2 (8 7) moves forward to end at 4: 7 9 7 8 7 8.
    move_indexes(t, 4, 1, 2);
    rearrange({7, 9, 7, 8, 7, 8});
    EXPECT_EQ(positions_of(7), "024");
    EXPECT_EQ(positions_of(8), "35");
    EXPECT_EQ(positions_of(9), "1");

    // The run at 3-5 (8 7 8) moves back to start at 0: 8 7 8 7 9 7.
    move_indexes(t, 0, 3, 3);
    rearrange({8, 7, 8, 7, 9, 7});
    EXPECT_EQ(positions_of(7), "135");
    EXPECT_EQ(positions_of(8), "02");
    EXPECT_EQ(positions_of(9), "4");

    move_indexes(t, 1, 0, 3);  // inside the run: nothing happens
    EXPECT_EQ(positions_of(8), "02");
}

TEST(Tables, RemovingTheWholeRangeEmptiesTheIndex) {
    Node block = block_of({integer_cell(1), integer_cell(2), integer_cell(2), integer_cell(3)});
    Cell value = block_cell(block);
    Node t = make(4, &value, KIND_VALUES, 0);
    // Drops positions 1-2, both 2s. The 3 stays at 3 because removing a range does not shift
    // positions.
    remove_range(t, 1, 2);
    EXPECT_EQ(where(t, integer_cell(2)), -1);
    EXPECT_EQ(where(t, integer_cell(3)), 3);
    // A range past the block's end empties the table: occupied reads 0 as well as size, every flag
    // is empty, and put can index again afterwards.
    remove_range(t, 0, 100);
    EXPECT_EQ(record(t)->size, 0);
    EXPECT_EQ(record(t)->occupied, 0);
    EXPECT_TRUE(all_buckets_empty(t));
    put(t, at(block, 3));
    EXPECT_EQ(where(t, integer_cell(3)), 3);
    EXPECT_EQ(where(t, integer_cell(1)), -1);
}

TEST(Tables, CopiesHaveChainsOfTheirOwn) {
    Node block = block_of({integer_cell(5), integer_cell(5), integer_cell(6)});
    Cell value = block_cell(block);
    Node t = make(3, &value, KIND_VALUES, 0);
    // The twin table indexes a copy of the block. Removals on either side leave the other's chains
    // whole, so each still finds 5 and 6 where its own block keeps them.
    Node twin_block = memory::copy_series(node_buffer(block));
    Node twin = copy(t, twin_block);
    EXPECT_EQ(record(twin)->block, twin_block);
    remove_cell(twin, at(twin_block, 0));
    EXPECT_EQ(where(twin, integer_cell(5)), 1);
    EXPECT_EQ(where(t, integer_cell(5)), 0) << "the original keeps its chain";
    remove_cell(t, at(block, 2));
    EXPECT_EQ(where(twin, integer_cell(6)), 2);
}

TEST(Tables, ClearEmptiesTableAndBlock) {
    Node block = block_of({integer_cell(1), integer_cell(1)});
    Cell value = block_cell(block);
    Node t = make(2, &value, KIND_VALUES, 0);
    // clear also truncates the block to zero cells; the table then indexes new cells from position
    // 0.
    clear(t);
    EXPECT_EQ(length_of(block), 0u);
    EXPECT_TRUE(all_buckets_empty(t));
    put(t, append(block, integer_cell(4)));
    EXPECT_EQ(where(t, integer_cell(4)), 0);
    EXPECT_EQ(record(t)->size, 1);
}

// ---------------------------------------------------------------- map! (kind 1)

TEST(Tables, MapPairsLaterValueWins) {
    // Pairs sit key then value. Key 1 appears twice, so make keeps the first pair with the later
    // value 300 and drops the second pair, leaving four cells and two keys.
    Node block = block_of({integer_cell(1), integer_cell(100), integer_cell(2), integer_cell(200), integer_cell(1), integer_cell(300)});
    Cell value = block_cell(block);
    Node t = make(6, &value, KIND_MAP, 0);
    EXPECT_EQ(length_of(block), 4u);
    EXPECT_EQ(record(t)->size, 2);
    EXPECT_EQ(where(t, integer_cell(1)), 0);
    EXPECT_EQ(integer::get(at(block, 1)), 300);

    // Removing a key zeroes its value cell's header and lowers size, but the key cell stays in the
    // block and find still reaches it.
    remove_cell(t, at(block, 0));
    EXPECT_EQ(at(block, 1)->header, 0u);
    EXPECT_EQ(record(t)->size, 1);
    EXPECT_EQ(where(t, integer_cell(1)), 0) << "a removed entry is still found";

    // Reindexing the pair appended at 4 folds it into the removed entry: its value 400 lands at 1,
    // the block shrinks back to four cells and size returns to 2.
    append(block, integer_cell(1));
    append(block, integer_cell(400));
    reindex(t, 4, 2);
    EXPECT_EQ(length_of(block), 4u);
    EXPECT_EQ(integer::get(at(block, 1)), 400);
    EXPECT_EQ(record(t)->size, 2) << "the entry came back";
}

TEST(Tables, MapFindsWordKeysAsSetWords) {
    uint32_t one = numbered_symbol(1), two = numbered_symbol(2), variant = shouted_symbol(1);
    // Key 0 is a plain word; make stores it as a set-word, and get-word and lit-word keys find
    // both entries. A refinement is another datatype, so it misses even with the same symbol.
    Node block = block_of({word(one), integer_cell(10), word(two, TYPE_SET_WORD), integer_cell(20)});
    Cell value = block_cell(block);
    Node t = make(4, &value, KIND_MAP, 0);
    EXPECT_EQ(cell_type(at(block, 0)), TYPE_SET_WORD);
    EXPECT_EQ(where(t, word(one, TYPE_GET_WORD)), 0);
    EXPECT_EQ(where(t, word(two, TYPE_LIT_WORD)), 2);
    EXPECT_EQ(where(t, word(variant)), 0) << "a case variant";
    EXPECT_EQ(where(t, word(variant), {.op = COMP_STRICT_EQUAL}), -1);
    EXPECT_EQ(where(t, word(one, TYPE_REFINEMENT)), -1) << "another datatype";
}

TEST(Tables, MapGrowsAndKeepsItsPairs) {
    Node block = block_of({});
    for (int32_t i = 0; i < 1000; i++) {
        append(block, integer_cell(i * 7));
        append(block, integer_cell(i));
    }
    Cell value = block_cell(block);
    // A bound above 1000 keys is needed, so the table must grow past 1024 buckets while make
    // indexes; key i*7 sits at 2i, with i beside it.
    Node t = make(4, &value, KIND_MAP, 0);  // too small: grows while indexing
    EXPECT_GE(buckets_in(t), 2048u);
    EXPECT_EQ(record(t)->size, 1000);
    for (int32_t i = 0; i < 1000; i++) {
        int64_t p = where(t, integer_cell(i * 7));
        ASSERT_EQ(p, 2 * i);
        ASSERT_EQ(integer::get(at(block, uint32_t(p) + 1)), i);
    }
}

// Growth re-places keys by their stored hashes, and probes pass keys by
// them: every kind keeps its hashes and finds its keys after growing.
TEST(Tables, SlotsKeepTheirHashesThroughGrowth) {
    Node pairs = block_of({});
    Cell map_value = block_cell(pairs);
    Node map = make(4, &map_value, KIND_MAP, 0);
    // Keys alternate between "Key-" and "#" prefixes and cycle through unit widths 1, 2 and 4.
    // Even keys are hashed from head 1, past the #, so both the width and the head reach the
    // stored hash.
    for (int32_t i = 0; i < 3000; i++) {
        // Text of every unit width, some of it hashed from a head past its first unit.
        std::string digits = std::to_string(i);
        std::u32string text = i % 2 ? U"Key-" : U"#";
        text.append(digits.begin(), digits.end());
        append(pairs, text_cell(text, 1u << (i % 3)));
        append(pairs, integer_cell(i));
        Cell* key = at(pairs, length_of(pairs) - 2);
        if (i % 2 == 0) set_series_index(key, 1);
        put(map, key);
    }
    EXPECT_GE(buckets_in(map), 1024u);
    EXPECT_EQ(expect_slots_hold_their_hashes(map), uint32_t(record(map)->size));
    for (uint32_t p = 0; p < length_of(pairs); p += 2) ASSERT_NE(where(map, *at(pairs, p)), -1) << p;

    Node symbols = block_of({});
    Cell symbols_value = block_cell(symbols);
    Node interned = make(4, &symbols_value, KIND_WORDS, 0);
    for (int i = 0; i < 500; i++) {
        std::string name = "Name-" + std::to_string(i);
        // Symbols number from 1, so Name-499 is symbol 500, and a case-insensitive lookup of
        // name-499 finds it.
        find_symbol(interned, name.c_str(), uint32_t(name.size()), false);
    }
    EXPECT_EQ(expect_slots_hold_their_hashes(interned), 500u);
    EXPECT_EQ(find_symbol(interned, "name-499", 8, true), 500u);

    Node words = make(0, nullptr, KIND_WORDS, 2);
    int32_t index = 0;
    // Word table indexes count from 0, so the variant of numbered symbol 250 is found at 250.
    for (uint32_t s = 0; s < 500; s++) find_or_add_word(words, numbered_symbol(s), false, Node(0x12340), &index);
    EXPECT_EQ(expect_slots_hold_their_hashes(words), 500u);
    EXPECT_EQ(find_or_add_word(words, shouted_symbol(250), true, Node::none, nullptr), 250);

    Node records = make(4, nullptr, KIND_RECORDS, 1);
    // Record keys are node values 4 apart; each slot must hold the mix of its node after growing
    // to fit 1000 entries.
    for (uint32_t i = 0; i < 1000; i++) add_record(records, Node(0x40000 + 4 * i));
    EXPECT_EQ(expect_slots_hold_their_hashes(records), 1000u);
    EXPECT_NE(find_record(records, Node(0x40000 + 4 * 999)), nullptr);
}

TEST(Tables, FindNextWalksEqualEntriesOfAProbe) {
    Node block = block_of({integer_cell(3), integer_cell(3), integer_cell(4)});
    Cell value = block_cell(block);
    Node t = make(3, &value, KIND_VALUES, 0);
    // bucket and step carry the probe between calls, and -1 starts a new one. Both 3s share one
    // entry, so the second call answers nullptr rather than position 1.
    int32_t bucket = -1;
    uint32_t step = 0;
    Cell three = integer_cell(3);
    EXPECT_EQ(find_next(t, &three, &bucket, &step), at(block, 0));
    EXPECT_EQ(find_next(t, &three, &bucket, &step), nullptr) << "one bucket holds both";
}

// ---------------------------------------------------------------- kind 2

TEST(Tables, SymbolsInternWithCaseVariants) {
    Node symbols = block_of({});
    Cell value = block_cell(symbols);
    Node t = make(4, &value, KIND_WORDS, 0);
    // The first symbol interned is 1, and a repeat returns it without adding a second cell; the
    // name is stored with a zero byte after its five used bytes.
    uint32_t hello = find_symbol(t, "hello", 5, false);
    EXPECT_EQ(hello, 1u);
    EXPECT_EQ(find_symbol(t, "hello", 5, false), hello);
    EXPECT_EQ(length_of(symbols), 1u);
    Cell* cell = at(symbols, 0);
    EXPECT_EQ(cell_type(cell), uint32_t(TYPE_SYMBOL));
    EXPECT_EQ(uint32_t(symbol::alias(cell)), UINT32_MAX) << "canonical";
    SeriesBuffer* name = node_buffer(symbol::name_bytes(cell));
    EXPECT_EQ(name->used_bytes(), 5u);
    EXPECT_EQ(std::memcmp(name->first(), "hello\0", 6), 0);

    // Hello and HELLO get symbols of their own, each aliased to hello; a lookup with the last
    // argument true answers the canonical hello in any case.
    uint32_t capital = find_symbol(t, "Hello", 5, false);
    EXPECT_EQ(capital, 2u);
    EXPECT_EQ(uint32_t(symbol::alias(at(symbols, 1))), hello);
    uint32_t shout = find_symbol(t, "HELLO", 5, false);
    EXPECT_EQ(uint32_t(symbol::alias(at(symbols, shout - 1))), hello) << "the alias is always the canonical symbol";
    EXPECT_EQ(find_symbol(t, "hELLo", 5, true), hello);
    EXPECT_NE(find_symbol(t, "\xC3\x89t\xC3\xA9", 5, false), find_symbol(t, "\xC3\xA9t\xC3\xA9", 5, true))
        << "only ASCII folds";

    uint32_t before = buckets_in(t);
    char name_text[16];
    // Five symbols come before these (hello, Hello, HELLO and the two non-ASCII names), so sym0 is
    // 6.
    for (int i = 0; i < 300; i++) {
        int n = std::snprintf(name_text, sizeof name_text, "sym%d", i);
        ASSERT_EQ(find_symbol(t, name_text, uint32_t(n), false), uint32_t(i + 6));
    }
    EXPECT_GE(buckets_in(t), before * 16) << "symbol tables grow sixteen-fold";
    // Upper-case lookups with true still find each lower-case name interned above, after the
    // growth.
    for (int i = 0; i < 300; i++) {
        int n = std::snprintf(name_text, sizeof name_text, "SYM%d", i);
        ASSERT_EQ(find_symbol(t, name_text, uint32_t(n), true), uint32_t(i + 6));
    }
    EXPECT_EQ(find_symbol(t, "hello", 5, false), hello);
}

TEST(Tables, WordTablesFindOrAddWords) {
    Node t = make(0, nullptr, KIND_WORDS, 2);
    const auto context = Node(0x12340);
    const uint32_t seven = numbered_symbol(7), variant = shouted_symbol(7);
    int32_t index = -5;
    // A miss with a context adds a word, answers -1 and sets index to the new word's index, 0; the
    // entry holds the context, the symbol and the index.
    EXPECT_EQ(find_or_add_word(t, seven, false, context, &index), -1);
    EXPECT_EQ(index, 0);
    Cell* entry = at(record(t)->block, 0);
    EXPECT_EQ(cell_type(entry), uint32_t(TYPE_WORD));
    EXPECT_EQ(word::context(entry), context);
    EXPECT_EQ(word::symbol(entry), seven);
    EXPECT_EQ(word::index(entry), 0u);

    index = -5;
    EXPECT_EQ(find_or_add_word(t, seven, false, context, &index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(find_or_add_word(t, variant, true, Node::none, nullptr), 0) << "a case variant";
    // With no context and no index pointer a miss adds nothing: numbered symbol 100, added next,
    // takes index 1.
    EXPECT_EQ(find_or_add_word(t, variant, false, Node::none, nullptr), -1);

    for (uint32_t s = 100; s < 600; s++) find_or_add_word(t, numbered_symbol(s), false, context, &index);
    // 500 words are added after seven, so the last lands at 500 and size reads 501.
    EXPECT_EQ(index, 500);
    for (uint32_t s = 100; s < 600; s++)
        ASSERT_EQ(find_or_add_word(t, numbered_symbol(s), true, Node::none, nullptr), int32_t(s - 99));
    EXPECT_EQ(record(t)->size, 501);

    // A word table made from a context! prototype is a copy with a block of its own.
    Cell prototype{TYPE_CONTEXT, uint32_t(t), 0, 0};
    Node twin = make(0, &prototype, KIND_WORDS, 2);
    EXPECT_NE(record(twin)->block, record(t)->block);
    EXPECT_EQ(find_or_add_word(twin, numbered_symbol(300), false, Node::none, nullptr), 201);
    find_or_add_word(twin, numbered_symbol(9999), false, context, &index);
    EXPECT_EQ(find_or_add_word(t, numbered_symbol(9999), false, Node::none, nullptr), -1);
}

// ---------------------------------------------------------------- kinds 3-4

TEST(Tables, RecordTablesAddFindAndRemoveByNode) {
    for (int32_t kind : {KIND_RECORDS, KIND_OWNERS}) {
        Node t = make(4, nullptr, kind, 2);
        auto key = [](uint32_t i) { return Node(0x20000 + 4 * i); };
        for (uint32_t i = 0; i < 1000; i++) {
            // add_record answers the first of two data cells, both unset; the cell before them is
            // the record's header, which holds the key.
            Cell* data = add_record(t, key(i));
            ASSERT_EQ(cell_type(data), uint32_t(TYPE_UNSET));
            ASSERT_EQ(cell_type(data + 1), uint32_t(TYPE_UNSET));
            data[0] = integer_cell(int32_t(i));
        }
        EXPECT_GE(buckets_in(t), 1024u) << kind;
        for (uint32_t i = 0; i < 1000; i++) {
            const Cell* data = find_record(t, key(i));
            ASSERT_NE(data, nullptr) << i;
            ASSERT_EQ(uint32_t(integer::get(data)), i);
            ASSERT_EQ(layout::record_key(data - 1), uint32_t(key(i))) << "the header holds the key";
        }
        // Even keys are removed, and removing key 0 a second time answers nullptr, leaving 500
        // records.
        for (uint32_t i = 0; i < 1000; i += 2) ASSERT_NE(remove_record(t, key(i)), nullptr);
        EXPECT_EQ(remove_record(t, key(0)), nullptr);
        EXPECT_EQ(record(t)->size, 500);
        EXPECT_EQ(find_record(t, key(0)), nullptr);
        EXPECT_EQ(integer::get(find_record(t, key(1))), 1);

        // Adding key 0 back makes a new unset record. Adding the present key 1 answers its data as
        // unset too, so the 1 stored there is gone.
        Cell* again = add_record(t, key(0));
        EXPECT_EQ(cell_type(again), uint32_t(TYPE_UNSET)) << "a new record starts unset";
        Cell* existing = add_record(t, key(1));
        EXPECT_EQ(cell_type(existing), uint32_t(TYPE_UNSET)) << "so does one found";
        EXPECT_EQ(record(t)->size, 501);

        auto swept = [](Node k) { return (uint32_t(k) / 4) % 3 == 0; };
        // The predicate marks the records to drop. key(i)/4 is 32768 + i, and 32768 leaves 2
        // modulo 3, so keys with i ≡ 1 (mod 3) are swept, key(1) first. Only key 0 and odd keys
        // outside that class remain.
        sweep_records(t, [](Node k, const Cell*) { return (uint32_t(k) / 4) % 3 == 0; });
        int32_t live = 0;
        for (uint32_t i = 0; i < 1000; i++) {
            bool kept = (i % 2 == 1 || i == 0) && !swept(key(i));
            ASSERT_EQ(find_record(t, key(i)) != nullptr, kept) << i;
            live += kept;
        }
        EXPECT_EQ(record(t)->size, live);
    }
}

}  // namespace
}  // namespace vek::hash_table
