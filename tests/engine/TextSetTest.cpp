/*
 * Checks that TextSet keeps distinct texts and numbers them in the order they were added. Insert
 * reports whether a text was new, and the tests read the stored texts back by number to see that a
 * refused duplicate takes no place. A set of its own in each test keeps the tests independent of
 * one another.
 */
#include "engine/TextSet.h"

#include <string>

#include <gtest/gtest.h>

namespace quillmere {
namespace {

TEST(TextSet, KeepsDistinctTextsInTheOrderAdded)
{
    TextSet set;
    EXPECT_FALSE(set.Contains("a"));
    EXPECT_TRUE(set.Insert("abc"));
    EXPECT_TRUE(set.Insert(""));
    EXPECT_TRUE(set.Insert("ab"));
    EXPECT_FALSE(set.Insert("abc"));
    EXPECT_FALSE(set.Insert(""));
    EXPECT_TRUE(set.Contains("ab"));
    EXPECT_FALSE(set.Contains("abcd"));
    ASSERT_EQ(set.Count(), 3U);
    EXPECT_EQ(set.Text(0), "abc");
    EXPECT_EQ(set.Text(1), "");
    EXPECT_EQ(set.Text(2), "ab");
    // Texts lie end to end: "abc" fills bytes 0 to 2 and the empty text none, so "ab" begins at 3
    // and the total is 5.
    EXPECT_EQ(set.Begin(2), 3U);
    EXPECT_EQ(set.Bytes(), 5U);
}

TEST(TextSet, TellsTextsApartThatDifferInOneByteAnywhere)
{
    // Every length around the steps of four and eight bytes the comparison reads, with the one
    // differing byte at each place; the table grows many times on the way.
    TextSet set;
    std::size_t count = 0;
    // A length n adds its base and n variants, so the lengths 1 to 26 give 26 + 351 = 377 texts.
    for (std::size_t length = 1; length <= 26; ++length) {
        const std::string base(length, 'q');
        ASSERT_TRUE(set.Insert(base));
        ++count;
        for (std::size_t at = 0; at < length; ++at) {
            std::string other = base;
            other[at] = 'z';
            ASSERT_TRUE(set.Insert(other)) << length << " " << at;
            ASSERT_FALSE(set.Insert(other));
            ++count;
        }
        ASSERT_FALSE(set.Insert(base));
    }
    EXPECT_EQ(set.Count(), count);
    for (std::size_t length = 1; length <= 26; ++length)
        EXPECT_TRUE(set.Contains(std::string(length, 'q')));
}

TEST(TextSet, ClearForgetsEveryText)
{
    TextSet set;
    for (int i = 0; i < 5000; ++i)
        set.Insert(std::to_string(i));
    set.Clear();
    EXPECT_EQ(set.Count(), 0U);
    EXPECT_EQ(set.Bytes(), 0U);
    EXPECT_FALSE(set.Contains("17"));
    EXPECT_TRUE(set.Insert("17"));
    // Numbering starts again from 0 after Clear.
    EXPECT_EQ(set.Text(0), "17");
}

} // namespace
} // namespace quillmere
