// The heap's address space: a reservation placed so that a chosen address
// in it lies on a large-page boundary, and pages backed by large pages that
// still give back single small pages, which read zeros when committed again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/address_space.h"

namespace {

namespace platform = vek::platform;

constexpr size_t SMALL_PAGE = 4096;

TEST(AddressSpace, ReservationPutsTheChosenAddressOnALargePageBoundary) {
    for (size_t aligned_at : {size_t(0), size_t(64) * 1024, platform::LARGE_PAGE - SMALL_PAGE}) {
        size_t bytes = 4 * platform::LARGE_PAGE;
        auto* start = static_cast<uint8_t*>(platform::reserve_address_space(bytes, aligned_at));
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(start + aligned_at) % platform::LARGE_PAGE, 0u) << aligned_at;
        // The whole reservation can be committed, to its last byte.
        ASSERT_TRUE(platform::commit_range(start, bytes));
        start[0] = 1;
        start[bytes - 1] = 2;
        EXPECT_TRUE(platform::decommit_range(start, bytes));
    }
}

TEST(AddressSpace, SmallPageGivenBackFromLargePagesReadsZerosAgain) {
    size_t bytes = 2 * platform::LARGE_PAGE;
    auto* start = static_cast<uint8_t*>(platform::reserve_address_space(bytes, 0));
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(platform::commit_range(start, bytes));
    platform::advise_large_pages(start, bytes);
    std::memset(start, 0xA5, bytes);
    uint8_t* middle = start + platform::LARGE_PAGE + 5 * SMALL_PAGE;
    ASSERT_TRUE(platform::decommit_range(middle, SMALL_PAGE));
    ASSERT_TRUE(platform::commit_range(middle, SMALL_PAGE));
    for (size_t i = 0; i < SMALL_PAGE; i++) ASSERT_EQ(middle[i], 0) << i;
    EXPECT_EQ(middle[-1], 0xA5);
    EXPECT_EQ(middle[SMALL_PAGE], 0xA5);
    EXPECT_EQ(start[0], 0xA5);
    EXPECT_TRUE(platform::decommit_range(start, bytes));
}

}  // namespace
