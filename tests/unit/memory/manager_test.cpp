/*
 * Exercises the memory manager layer by layer: the region turns Off offsets within one address
 * range into pointers and commits or releases pages; series buffers are carved from series frames
 * or given big frames of their own; nodes come from node frames; heap series and malloc_list
 * blocks live outside the frames; and census sums it all up. The tests read and write the global
 * `mem` and `sysrec` state directly, so they depend on what earlier tests left behind. Some
 * settings are changed on purpose, such as torture_interval, allocated_since_collection,
 * next_series_size and node_current, and only torture_interval is restored. Most buffers allocated
 * here are never freed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/core/raise.h"
#include "runtime/core/stack.h"
#include "runtime/core/system.h"
#include "runtime/core/unwind.h"
#include "runtime/memory/malloc_list.h"
#include "runtime/memory/manager.h"
#include "runtime/memory/region.h"
#include "tests/unit/support/support.h"

using namespace vek;

namespace {

class Memory : public ::testing::Test {};

// Bytes from the start of the frame's area to its end offset.
uint32_t area_size(SeriesFrame* f) { return f->end - region::off(f->area()); }

// Walks the series frames, which are linked by offsets. A buffer counts as inside a frame when its
// address lies between the start of the frame's area and the frame's free offset, that is, within
// the part already carved.
bool in_some_series_frame(SeriesBuffer* b) {
    for (SeriesFrame* f = mem.series_first; f; f = region::at<SeriesFrame>(f->next))
        if (reinterpret_cast<std::byte*>(b) >= f->area() && region::off(b) < f->free) return true;
    return false;
}

// Off::none maps to nullptr both ways. A real buffer's offset is at least LOW_GUARD, so small
// offsets never name one.
TEST_F(Memory, RegionOffsetsRoundTripAndNoneIsNull) {
    EXPECT_EQ(region::off(nullptr), Off::none);
    EXPECT_EQ(region::ptr(Off::none), nullptr);
    SeriesBuffer* b = node_buffer(memory::alloc_bytes(8));
    Off o = region::off(b);
    EXPECT_GE(uint32_t(o), region::LOW_GUARD);
    EXPECT_EQ(region::at<SeriesBuffer>(o), b);
    EXPECT_TRUE(region::contains(b));
}

TEST_F(Memory, ReleasedPagesAreCoalescedReusedFirstAndZeroed) {
    auto a = static_cast<std::byte*>(region::commit_pages(region::PAGE));
    // Rounded up to one page, b lands right after a, as the next line requires.
    auto b = static_cast<std::byte*>(region::commit_pages(100));  // rounds up to a page
    auto guard = region::commit_pages(region::PAGE);  // keeps the run away from fresh space
    ASSERT_TRUE(a && b && guard);
    ASSERT_EQ(b, a + region::PAGE);
    std::memset(a, 0xAB, 2 * region::PAGE);
    // The two released neighbours merge into one two-page run, which the next request of that size
    // gets back first, zeroed even though it was filled with 0xAB.
    region::release_pages(a, region::PAGE);
    region::release_pages(b, region::PAGE);

    auto again = static_cast<std::byte*>(region::commit_pages(2 * region::PAGE));
    EXPECT_EQ(again, a);
    EXPECT_EQ(again[0], std::byte{0});
    EXPECT_EQ(again[2 * region::PAGE - 1], std::byte{0});
    region::release_pages(again, 2 * region::PAGE);
    region::release_pages(guard, region::PAGE);
}

// Past the first 64 MiB the region hands out pages inside large pages made
// writable whole: what lies around a run is untouched and zero when handed
// out, and what was handed out before keeps its bytes.
TEST_F(Memory, PagesInsideLargePagesKeepTheirBytesAndComeOutZeroed) {
    // LARGE is 2 MiB. Each run is half a large page plus one page, so the six runs cross
    // large-page boundaries. Each is checked for zero at its start, middle and last byte, then
    // filled with a byte of its own so that later damage to it would show.
    constexpr size_t LARGE = 2u << 20;
    void* past = region::commit_pages(68u << 20);  // takes the region past 64 MiB
    ASSERT_NE(past, nullptr);
    std::vector<std::byte*> runs;
    for (int i = 0; i < 6; i++) {
        auto run = static_cast<std::byte*>(region::commit_pages(LARGE / 2 + region::PAGE));
        ASSERT_NE(run, nullptr);
        for (size_t at : {size_t(0), LARGE / 4, LARGE / 2 + region::PAGE - 1}) EXPECT_EQ(run[at], std::byte{0}) << i;
        std::memset(run, 0x5A + i, LARGE / 2 + region::PAGE);
        runs.push_back(run);
    }
    // A run given back from the middle of a large page leaves its
    // neighbours' bytes where they were.
    region::release_pages(runs[2], LARGE / 2 + region::PAGE);
    for (int i : {0, 1, 3, 4, 5}) {
        EXPECT_EQ(runs[i][0], std::byte(0x5A + i)) << i;
        EXPECT_EQ(runs[i][LARGE / 2 + region::PAGE - 1], std::byte(0x5A + i)) << i;
    }
    for (int i : {0, 1, 3, 4, 5}) region::release_pages(runs[i], LARGE / 2 + region::PAGE);
    region::release_pages(past, 68u << 20);
}

TEST_F(Memory, VirtualBlocksAreCountedInTotal) {
    uint64_t before = mem.total;
    // A 100-byte request counts a whole page toward mem.total, its pointer is 16-byte aligned, and
    // freeing it takes the page back off the total.
    void* p = memory::alloc_virtual(100);
    EXPECT_EQ(mem.total, before + region::PAGE);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    memory::free_virtual(p);
    EXPECT_EQ(mem.total, before);
}

// A zero-size request gets a 16-byte capacity. The flags hold the unit width (1, 2 or 4, or 16
// with BUF_KIND_CELLS for cells) together with BUF_USED and BUF_CREATED. The buffer points back to
// its node, and the empty buffer starts at its area.
TEST_F(Memory, EmptyRequestsGetSixteenBytes) {
    struct Case { const char* what; Node node; uint32_t unit; uint32_t kind; };
    Case cases[] = {
        {"bytes", memory::alloc_bytes(0), 1, 0},
        {"units 1", memory::alloc_units(0, 1), 1, 0},
        {"units 2", memory::alloc_units(0, 2), 2, 0},
        {"units 4", memory::alloc_units(0, 4), 4, 0},
        {"cells", memory::alloc_cells(0), 16, BUF_KIND_CELLS},
    };
    for (const Case& c : cases) {
        SeriesBuffer* b = node_buffer(c.node);
        EXPECT_EQ(b->capacity, 16u) << c.what;
        EXPECT_EQ(b->flags, c.unit | c.kind | BUF_USED | BUF_CREATED) << c.what;
        EXPECT_EQ(b->node, c.node) << c.what;
        EXPECT_EQ(b->offset, region::off(b->area())) << c.what;
        EXPECT_EQ(b->length(), 0u) << c.what;
    }
}

TEST_F(Memory, MiddleOffsetStartsHalfwayAndIsFlagged) {
    // 10 units of 2 bytes are 20 bytes, rounded up to a capacity of 32. An offset of -1 puts the
    // head at half the capacity, 16 bytes in, with the tail equal to it because the buffer is
    // empty.
    SeriesBuffer* b = node_buffer(memory::alloc_series(10, 2, -1));
    EXPECT_EQ(b->capacity, 32u);
    EXPECT_EQ(b->offset, region::off(b->area()) + 16);
    EXPECT_EQ(b->tail, b->offset);
    EXPECT_TRUE(b->flags & BUF_MID);
}

// Each size passes 32 bits: 0x10000000 cells of 16 bytes, or 0x40000000 units of 4 bytes, is 4
// GiB; 0xFFFFFFFF bytes overflows once rounded up; and the reserve and copy sizes go past it too.
// free_virtual raises wrong_mem for a null pointer and for a series area, neither of which came
// from alloc_virtual.
TEST_F(Memory, RequestsThatCannotBeMetRaiseErrors) {
    constexpr uint32_t NO_MEMORY = error_code(err::internal::no_memory);
    constexpr uint32_t WRONG_MEM = error_code(err::internal::wrong_mem);
    struct Case { const char* what; void (*body)(); uint32_t code; };
    Case cases[] = {
        {"4 GiB of cells", [] { memory::alloc_series(0x10000000, 16, 0); }, NO_MEMORY},
        {"4 GiB from the heap", [] { memory::alloc_series_heap(0x40000000, 4, 0); }, NO_MEMORY},
        {"bytes past 32 bits", [] { memory::alloc_bytes(0xFFFFFFFF); }, NO_MEMORY},
        {"reserve past 32 bits", [] { series::reserve_tail(node_buffer(memory::alloc_bytes(16)), 0x90000000); }, NO_MEMORY},
        {"copy past 32 bits", [] { series::copy_part(memory::alloc_cells(1), 0, 0x10000000); }, NO_MEMORY},
        {"free null", [] { memory::free_virtual(nullptr); }, WRONG_MEM},
        {"free a buffer", [] { memory::free_virtual(node_buffer(memory::alloc_bytes(16))->area()); }, WRONG_MEM},
    };
    for (const Case& c : cases) EXPECT_EQ(test::raised(c.body), c.code) << c.what;
}

// What a buffer's header holds apart from where it lies, and what making it
// added to the pacing count.
struct Made {
    uint32_t flags, capacity, head, used;
    uint64_t writes;
    uint32_t rule_keywords;
    uint64_t paced;
    bool operator==(const Made&) const = default;
};

Made make_and_describe(uint32_t count, uint32_t unit, int32_t offset) {
    uint64_t before = mem.allocated_since_collection;
    SeriesBuffer* b = node_buffer(memory::alloc_series(count, unit, offset));
    return {b->flags,        b->capacity,       b->offset - region::off(b->area()), b->used_bytes(),
            b->writes,         uint32_t(b->rule_keywords),         mem.allocated_since_collection - before};
}

// Small buffers mostly take a quick path, which torture turns off: both make
// the same header and count the same bytes toward the next collection.
TEST_F(Memory, QuickAndGeneralAllocationMakeTheSameBuffer) {
    struct Case { uint32_t count, unit; int32_t offset; };
    Case cases[] = {{0, 1, 0}, {1, 1, 0}, {17, 1, 0}, {10, 2, -1}, {3, 4, 0}, {5, 16, 0}, {5, 16, -1}, {4000, 1, 0}};
    uint32_t saved = memory::torture_interval;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.unit << " at " << c.offset);
        memory::torture_interval = 0;
        mem.allocated_since_collection = 1;  // far from the budget, so that no collection intervenes
        Made quick = make_and_describe(c.count, c.unit, c.offset);
        memory::torture_interval = UINT32_MAX;  // never due, but off the quick path
        Made general = make_and_describe(c.count, c.unit, c.offset);
        EXPECT_EQ(quick, general);
        EXPECT_EQ(quick.paced, quick.capacity + memory::BUF_CARVE_OVERHEAD + sizeof(uint32_t));
    }
    // Restored so that later tests allocate as usual; allocated_since_collection is left as the
    // loop set it.
    memory::torture_interval = saved;
}

// A request counts as capacity + 24 bytes; from 2 MB on it gets a big frame.
TEST_F(Memory, BigFrameThreshold) {
    // Requests grow in 16-byte steps, so 16 less than the 2 MiB threshold is the largest size
    // class still carved from a frame. The memset over the whole capacity shows that the full area
    // is really backed.
    struct Case { uint32_t bytes; bool big; };
    Case cases[] = {
        {2097152 - 24, true},       // exactly 2 MB
        {2097152 - 24 - 16, false},  // the largest that stays in the frames
    };
    for (const Case& c : cases) {
        SeriesBuffer* b = node_buffer(memory::alloc_bytes(c.bytes));
        EXPECT_EQ(bool(b->flags & BUF_BIG), c.big) << c.bytes;
        EXPECT_EQ(in_some_series_frame(b), !c.big) << c.bytes;
        std::memset(b->area(), 1, b->capacity);  // the whole area is really there
    }
}

TEST_F(Memory, BigBuffersAreListedAndFreed) {
    SeriesBuffer* b = node_buffer(memory::alloc_bytes(3u << 20));
    ASSERT_TRUE(b->flags & BUF_BIG);
    // A big frame's header sits right before the buffer header, so stepping back one BigFrame
    // finds it. Its size is the capacity plus the carve overhead.
    auto frame_of = [](SeriesBuffer* buffer) { return reinterpret_cast<BigFrame*>(buffer) - 1; };
    auto listed = [&] {
        for (BigFrame* f = mem.big_first; f; f = region::at<BigFrame>(f->next))
            if (f == frame_of(b)) return true;
        return false;
    };
    EXPECT_TRUE(listed());
    EXPECT_EQ(frame_of(b)->size, b->capacity + memory::BUF_CARVE_OVERHEAD);
    uint64_t before = mem.total;
    // free_big unlinks the frame from mem.big_first's list and lowers mem.total.
    memory::free_big(b);
    EXPECT_FALSE(listed());
    EXPECT_LT(mem.total, before);
}

TEST_F(Memory, SeriesFramesAreOneMegabyteThenTwo) {
    // Resetting the size makes the next frame the first size again: 1 MiB, and 2 MiB for each
    // frame after it, once FRAME_SLACK is taken off. The series frame list stays sorted by address
    // and ends at series_last.
    mem.next_series_size = mem.first_series_size;
    std::vector<uint32_t> sizes;
    for (int i = 0; i < 3; i++) sizes.push_back(area_size(memory::new_series_frame()) - memory::FRAME_SLACK);
    EXPECT_EQ(sizes, (std::vector<uint32_t>{1048576, 2097152, 2097152}));
    EXPECT_EQ(mem.next_series_size, 2097152u);

    for (SeriesFrame* f = mem.series_first; f; f = region::at<SeriesFrame>(f->next)) {
        SeriesFrame* next = region::at<SeriesFrame>(f->next);
        if (next) {
            EXPECT_LT(f, next) << "frames sorted by address";
        } else {
            EXPECT_EQ(f, mem.series_last);
        }
    }
}

TEST_F(Memory, GrowingWithoutCopyKeepsTypeBitsAndLength) {
    Node node = memory::alloc_bytes(20);
    SeriesBuffer* old = node_buffer(node);
    old->extend_tail(20);
    constexpr uint32_t TYPE_BIT = 0x00000100;
    old->flags |= BUF_OWNED | TYPE_BIT;
    // 20 bytes round up to a capacity of 32, and growing by 0 doubles that to 64. The unit, owner
    // and type bits carry over with a fresh BUF_USED and BUF_CREATED. The node now points at the
    // new buffer, and the old one is cut loose with no node and no BUF_USED.
    SeriesBuffer* grown = memory::grow_series_buffer(node, old, 0);
    EXPECT_EQ(grown->capacity, 64u);
    EXPECT_EQ(grown->used_bytes(), 20u);
    EXPECT_EQ(grown->flags, 1u | BUF_OWNED | TYPE_BIT | BUF_USED | BUF_CREATED);
    EXPECT_EQ(node_buffer(node), grown);
    EXPECT_EQ(old->node, Node::none);
    EXPECT_FALSE(old->flags & BUF_USED);
}

TEST_F(Memory, ExpandFilledFillsOnlyTheNewPart) {
    Node node = memory::alloc_bytes_filled(16, 0x11);
    SeriesBuffer* b = node_buffer(node);
    b->extend_tail(16);
    // The first 16 bytes keep 0x11 and only bytes 16 to 47 get 0x22.
    b = memory::expand_series_filled(node, b, 48, 0x22);
    ASSERT_EQ(b->capacity, 48u);
    for (uint32_t i = 0; i < 48; i++)
        EXPECT_EQ(uint8_t(b->area()[i]), i < 16 ? 0x11 : 0x22) << i;
}

TEST_F(Memory, UnsetCellsFillTheWholeCapacity) {
    // Every cell up to the rounded capacity is unset with a zero payload, not just the 3
    // requested.
    SeriesBuffer* b = node_buffer(memory::alloc_unset_cells(3));
    auto cells = reinterpret_cast<Cell*>(b->area());
    for (uint32_t i = 0; i < b->capacity / 16; i++) {
        EXPECT_EQ(cells[i].header, TYPE_UNSET);
        EXPECT_EQ(payload_word(&cells[i], 1) | payload_word(&cells[i], 2) | payload_word(&cells[i], 3), 0u);
    }
}

TEST_F(Memory, CopySeriesTakesUnitAndTypeBitsButNotOwner) {
    Node source = memory::alloc_units(8, 2);
    SeriesBuffer* s = node_buffer(source);
    std::memcpy(s->first(), "abcdef", 6);
    s->extend_tail(6);
    s->flags |= BUF_OWNED;
    // The copy keeps the capacity and the unit of 2 but drops BUF_OWNED. Its length is counted in
    // units: 6 bytes are 3 units.
    SeriesBuffer* copy = node_buffer(memory::copy_series(s));
    EXPECT_EQ(copy->capacity, s->capacity);
    EXPECT_EQ(copy->flags, 2u | BUF_USED | BUF_CREATED);
    EXPECT_EQ(copy->length(), 3u);
    EXPECT_EQ(std::memcmp(copy->first(), "abcdef", 6), 0);
}

TEST_F(Memory, HeapSeriesLiveOutsideTheFrames) {
    // 100 cells of 16 bytes give exactly 1600 bytes of capacity, with no rounding. The empty tail
    // sits at the start of the area, and the buffer lies outside every series frame.
    Node node = memory::alloc_series_heap(100, 16, 0);
    SeriesBuffer* b = node_buffer(node);
    EXPECT_EQ(b->flags, 16u | 0xA0100000u | BUF_KIND_CELLS);
    EXPECT_EQ(b->capacity, 1600u);
    EXPECT_EQ(b->node, node);
    EXPECT_EQ(b->tail, region::off(b->area()));
    EXPECT_FALSE(in_some_series_frame(b));
}

uint32_t free_nodes() {
    uint32_t n = 0;
    // Free nodes are summed as node_count - used over every node frame.
    for (NodeFrame* f = mem.node_first; f; f = region::at<NodeFrame>(f->next)) n += f->node_count - f->used;
    return n;
}

uint32_t node_frame_count() {
    uint32_t n = 0;
    for (NodeFrame* f = mem.node_first; f; f = region::at<NodeFrame>(f->next)) n++;
    return n;
}

// Once every frame is full, a new frame of 10,000 nodes serves them in
// address order, and the one after those comes from yet another frame.
TEST_F(Memory, NodeFramesHandOutTenThousandNodes) {
    // Uses up every free node, so that the next NODES_PER_FRAME requests must come from one new
    // frame.
    for (uint32_t n = free_nodes(); n > 0; n--) memory::alloc_node();
    NodeFrame* full_before = mem.node_last;

    std::vector<Node> nodes;
    for (uint32_t i = 0; i < memory::NODES_PER_FRAME; i++) nodes.push_back(memory::alloc_node());
    NodeFrame* frame = mem.node_last;
    ASSERT_NE(frame, full_before);
    EXPECT_EQ(mem.node_current, frame);
    EXPECT_EQ(frame->node_count, memory::NODES_PER_FRAME);
    EXPECT_EQ(frame->used, memory::NODES_PER_FRAME);
    EXPECT_EQ(frame->free_list, Off::none);
    // The nodes come out in address order from the start of the frame, each with a zeroed word,
    // and the filled frame's free list is left empty.
    for (uint32_t i = 0; i < nodes.size(); i++) {
        ASSERT_EQ(nodes[i], node_of(frame->nodes() + i)) << i;
        ASSERT_EQ(*node_word(nodes[i]), 0u) << i;
    }

    memory::alloc_node();
    NodeFrame* next = mem.node_last;
    EXPECT_NE(next, frame);
    EXPECT_EQ(mem.node_current, next);
    EXPECT_EQ(next->used, 1u);

    // Freed nodes go back to their frame; a frame left empty is released.
    for (Node n : nodes) memory::free_node(frame, n);
    EXPECT_EQ(frame->used, 0u);
    // update_node_frames releases the emptied frame and relinks its neighbours, so next's previous
    // frame now points on to next.
    memory::update_node_frames();
    for (NodeFrame* f = mem.node_first; f; f = region::at<NodeFrame>(f->next)) EXPECT_NE(f, frame);
    EXPECT_EQ(mem.node_last, next);
    EXPECT_EQ(region::at<NodeFrame>(next->previous)->next, region::off(next));
    EXPECT_EQ(mem.node_current, next);
}

TEST_F(Memory, EvacuatedFramesGiveNoNodesAndAreReleased) {
    // A 16-node frame made current hands out its first node. Marking it evacuated makes the next
    // request move to another frame even though this one still has free nodes, and
    // update_node_frames releases it even with one node still in use.
    NodeFrame* frame = memory::new_node_frame(16);
    mem.node_current = frame;
    ASSERT_EQ(memory::alloc_node(), node_of(frame->nodes()));
    frame->evacuated = 1;
    memory::alloc_node();
    EXPECT_NE(mem.node_current, frame);
    EXPECT_EQ(frame->used, 1u);
    memory::update_node_frames();
    for (NodeFrame* f = mem.node_first; f; f = region::at<NodeFrame>(f->next)) EXPECT_NE(f, frame);
}

TEST_F(Memory, CensusCountsBytesInUse) {
    // Held for the whole test so that no collection changes in_use between the two readings.
    memory::CollectorPause pause;  // a collection would change the figure
    uint64_t before = memory::census().in_use;
    memory::alloc_bytes(100);  // a 112-byte area in a frame, plus its node
    uint64_t after = memory::census().in_use;
    // 100 bytes round up to a 112-byte area, and the buffer costs the carve overhead plus four
    // bytes for its node.
    EXPECT_EQ(after - before, 112 + memory::BUF_CARVE_OVERHEAD + 4);
}

TEST_F(Memory, CensusListsEveryFrame) {
    memory::alloc_bytes(3u << 20);  // at least one big frame
    memory::Census c = memory::census();
    // The census has one node entry per node frame, in list order. The big frame made above shows
    // up last among the bigs. Occupied space exceeds what is in use.
    ASSERT_EQ(c.nodes.size(), node_frame_count());
    EXPECT_EQ(c.nodes[0].free + c.nodes[0].used, c.nodes[0].size);
    EXPECT_EQ(c.nodes[0].size, mem.node_first->node_count);
    EXPECT_FALSE(c.series.empty());
    ASSERT_GE(c.bigs.size(), 1u);
    EXPECT_GE(c.bigs.back(), 3u << 20);
    EXPECT_GT(c.occupied, c.in_use);
}

TEST_F(Memory, HeapListResizeAndFree) {
    uint64_t before = malloc_list::total();
    void* a = malloc_list::resize(nullptr, 40);  // allocates
    ASSERT_NE(a, nullptr);
    void* b = malloc_list::alloc_zeroed(24);
    void* c = malloc_list::alloc(8);
    EXPECT_EQ(static_cast<uint8_t*>(b)[23], 0);
    // Each block counts its requested bytes plus one HeapBlock header.
    EXPECT_EQ(malloc_list::total(), before + 40 + 24 + 8 + 3 * sizeof(HeapBlock));

    std::memset(b, 7, 24);
    // Resizing the middle block of the list keeps its first 24 bytes and changes the total by the
    // size difference.
    b = malloc_list::resize(b, 1 << 20);  // the block in the middle of the list moves
    EXPECT_EQ(static_cast<uint8_t*>(b)[23], 7);
    EXPECT_EQ(malloc_list::total(), before + 40 + (1 << 20) + 8 + 3 * sizeof(HeapBlock));

    alignas(16) std::byte outsider[64];
    // A pointer whose header is not in the list is ignored by free.
    malloc_list::free(outsider + sizeof(HeapBlock));  // not in the list: ignored
    // Resizing to 0 frees the block and returns null, and once all three are gone the total is
    // back where it started.
    EXPECT_EQ(malloc_list::resize(b, 0), nullptr);
    malloc_list::free(a);
    malloc_list::free(c);
    EXPECT_EQ(malloc_list::total(), before);
    if (sysrec.heap_last) {
        EXPECT_EQ(sysrec.heap_last->next, nullptr);
    }
}

}  // namespace

namespace {

// In the sanitizer build a stale pointer into memory nobody may touch faults
// at once.
TEST_F(Memory, ForbiddenMemoryFaultsUnderTheSanitizer) {
#ifndef VEK_SANITIZE
    // Without VEK_SANITIZE, poisoned memory can't be detected, so the test is skipped.
    GTEST_SKIP() << "needs the sanitizer build";
#else
    // The read goes through a volatile pointer so that a real load takes place and can fault.
    auto touch = [](volatile std::byte* p) { (void)*p; };
    Node node = memory::alloc_bytes(16);
    SeriesBuffer* abandoned = node_buffer(node);
    // Expanding by 0 moves the buffer to a new area and poisons the old one. The gap past the live
    // area and the frame's free space are poisoned too, while the live area's last byte and the
    // old buffer's header stay readable.
    memory::expand_series(node, abandoned, 0);
    SeriesBuffer* live = node_buffer(node);
    EXPECT_DEATH(touch(abandoned->area()), "use-after-poison");
    EXPECT_DEATH(touch(live->area_end()), "use-after-poison");  // the gap
    EXPECT_DEATH(touch(region::at<std::byte>(mem.series_current->free)), "use-after-poison");
    touch(live->area_end() - 1);
    touch(reinterpret_cast<std::byte*>(abandoned));  // headers stay readable
#endif
}

}  // namespace
