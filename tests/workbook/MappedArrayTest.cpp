#include "workbook/MappedArray.h"

#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quillmere {
namespace {

TEST(MappedArray, KeepsItsValuesThroughGrowingAndShrinking)
{
    MappedArray<std::uint32_t> values;
    for (std::uint32_t i = 0; i < 100'000; ++i)
        values.push_back(i);
    values.resize(1024); // one page exactly: the trimmed array is full
    values.ShrinkToFit();
    const std::uint32_t tail[] = { 7, 8, 9 };
    values.Append(tail, 3);
    ASSERT_EQ(values.size(), 1027u);
    for (std::uint32_t i = 0; i < 1024; ++i)
        ASSERT_EQ(values[i], i);
    EXPECT_EQ(values[1024], 7u);
    EXPECT_EQ(values[1026], 9u);

    MappedArray<std::uint32_t> moved(std::move(values));
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(moved[1023], 1023u);
}

// Each reader thread fills arrays of its own, and the ranges one array gives up as it grows
// are soon handed to another thread's. Under the thread checker this must not look like a race.
TEST(MappedArray, GrowsInThreadsOfTheirOwn)
{
    const auto fill = [](char mark) {
        for (int round = 0; round < 20; ++round) {
            MappedArray<char> bytes;
            const char piece[1000] = { mark };
            for (int i = 0; i < 300; ++i)
                bytes.Append(piece, sizeof piece);
            for (std::size_t at = 0; at < bytes.size(); at += sizeof piece)
                ASSERT_EQ(bytes[at], mark);
        }
    };
    std::vector<std::jthread> threads;
    for (char mark = 'a'; mark < 'e'; ++mark)
        threads.emplace_back(fill, mark);
}

} // namespace
} // namespace quillmere
