#include "workbook/ReadAhead.h"

#include <atomic>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace quillmere {
namespace {

// A source that gives `text` in reads of at most `step` bytes, then throws `error` if set.
ReadAhead::Source Pieces(const std::string& text, std::size_t step, const char* error = nullptr)
{
    return [&text, step, error, at = std::size_t { 0 }](
               char* buffer, std::size_t capacity) mutable -> std::size_t {
        const std::size_t got = std::min({ step, capacity, text.size() - at });
        if (got == 0 && error)
            throw std::runtime_error(error);
        text.copy(buffer, got, at);
        at += got;
        return got;
    };
}

std::string Varied(std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i)
        text += std::to_string(i * 7919 % 1000) + ',';
    return text;
}

TEST(ReadAhead, HandsOutEveryChunkInOrderThenTheSourcesError)
{
    const std::string text = Varied(100000);
    struct Case {
        std::size_t step, chunkBytes, chunks;
    };
    const Case cases[] = { { 1000, 4096, 4 }, { 4096, 4096, 1 }, { 10000, 4096, 2 }, { 7, 8, 3 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.step) + " " + std::to_string(c.chunkBytes));
        for (const char* error : { static_cast<const char*>(nullptr), "broken" }) {
            ReadAhead ahead(Pieces(text, c.step, error), c.chunkBytes, c.chunks);
            std::string got;
            try {
                for (std::string_view chunk = ahead.Next(); !chunk.empty(); chunk = ahead.Next()) {
                    EXPECT_LE(chunk.size(), std::min(c.step, c.chunkBytes));
                    got += chunk;
                }
                EXPECT_FALSE(error);
                EXPECT_TRUE(ahead.Next().empty()); // the end stays the end
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), error);
            }
            EXPECT_EQ(got, text);
        }
    }
}

// A reader that stops early (a handler that threw, a parse asked to stop) leaves a source that
// would never end: the thread still stops.
TEST(ReadAhead, StopsWhenTheReaderLeavesEarly)
{
    std::atomic<int> reads = 0;
    {
        ReadAhead ahead(
            [&reads](char* buffer, std::size_t capacity) {
                ++reads;
                std::fill_n(buffer, capacity, 'x');
                return capacity;
            },
            16, 2);
        EXPECT_EQ(ahead.Next(), std::string(16, 'x'));
    }
    const int after = reads;
    EXPECT_GE(after, 1);
    EXPECT_LE(after, 4); // the chunk held, the ones ahead, and the read under way
}

} // namespace
} // namespace quillmere
