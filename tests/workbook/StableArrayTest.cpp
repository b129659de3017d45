/*
 * Grows an array element by element to its limit, checking that its address never moves, that
 * going past the limit throws, and that it can be used again after Release.
 */
#include "workbook/StableArray.h"

#include <cstdint>
#include <new>

#include <gtest/gtest.h>

namespace quillmere {
namespace {

TEST(StableArray, KeepsItsPlaceAsItGrowsAndRefusesPastItsLimit)
{
    constexpr std::size_t limit = 1'000'000;
    StableArray<std::uint32_t> values(limit);
    values.Commit(1);
    std::uint32_t* const first = values.data();
    for (std::uint32_t i = 0; i < limit; ++i) {
        // Element i needs i + 1 elements committed before it is written.
        values.Commit(i + 1);
        values[i] = i;
    }
    EXPECT_EQ(values.data(), first);
    EXPECT_EQ(values[0], 0u);
    EXPECT_EQ(values[limit - 1], limit - 1);
    EXPECT_THROW(values.Commit(2 * limit), std::bad_alloc);

    values.Release();
    values.Commit(3);
    EXPECT_EQ(values[2], 0u); // a fresh range, zero bytes again
}

} // namespace
} // namespace quillmere
