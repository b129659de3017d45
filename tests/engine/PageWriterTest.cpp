#include "engine/PageWriter.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/PageFile.h"

namespace quillmere {
namespace {

TEST(PageWriter, RunsJobsInOrderAndBoundsWhatWaits)
{
    constexpr std::size_t kJobBytes = 4;
    constexpr int kJobs = 200;
    std::vector<int> order; // touched by the writer's jobs only, read after Wait
    std::atomic<int> submitted = 0;
    std::atomic<int> mostAhead = 0;
    {
        PageWriter writer(10); // two jobs' bytes fit, a third waits
        for (int i = 0; i < kJobs; ++i) {
            writer.Submit(
                [&, i] {
                    // Jobs handed over and not yet started: at most the queued ones.
                    const int ahead = submitted - static_cast<int>(order.size()) - 1;
                    mostAhead = std::max(mostAhead.load(), ahead);
                    order.push_back(i);
                },
                kJobBytes);
            ++submitted;
        }
        writer.Wait();
        EXPECT_NO_THROW(writer.ThrowIfFailed());
    }
    ASSERT_EQ(order.size(), std::size_t { kJobs });
    for (int i = 0; i < kJobs; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_LE(mostAhead, 1);

    // A job larger than the limit goes alone instead of waiting for ever.
    PageWriter writer(10);
    bool ran = false;
    writer.Submit([&ran] { ran = true; }, 1000);
    writer.Wait();
    EXPECT_TRUE(ran);
}

TEST(PageWriter, FirstFailureDropsLaterJobsAndReachesTheCaller)
{
    PageWriter writer;
    std::vector<std::string> ran;
    writer.Submit([&ran] { ran.push_back("first"); }, 1);
    writer.Submit([] { throw PageWriteError("disk full"); }, 1);
    try { // refused when the writer has met the failure already, else dropped: it never runs
        writer.Submit([&ran] { ran.push_back("after the failure"); }, 1);
    } catch (const PageWriteError&) { }
    writer.Wait();
    EXPECT_EQ(ran, std::vector<std::string> { "first" });
    try {
        writer.ThrowIfFailed();
        ADD_FAILURE() << "no failure";
    } catch (const PageWriteError& e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
    EXPECT_THROW(writer.Submit([&ran] { ran.push_back("refused"); }, 1), PageWriteError);
    writer.Wait();
    EXPECT_EQ(ran.size(), 1u);
}

TEST(PageWriter, CommitsInOrderWhatPreparesSideBySide)
{
    constexpr int kJobs = 300;
    constexpr int kFailing = 200; // its preparation fails
    for (const int threads : { 1, 3 }) {
        SCOPED_TRACE(threads);
        std::vector<int> committed; // commits run one after another
        std::atomic<int> alive = 0; // jobs whose shared state still lives
        {
            PageWriter writer(64, threads);
            for (int i = 0; i < kJobs; ++i) {
                std::shared_ptr<int> state(new int(i), [&alive](int* p) {
                    --alive;
                    delete p;
                });
                ++alive;
                try {
                    writer.Submit(
                        [state] {
                            if (*state == kFailing)
                                throw PageWriteError("disk full");
                        },
                        [state, &committed] { committed.push_back(*state); }, 4);
                } catch (const PageWriteError&) { // refused once the failure is known
                }
            }
            writer.Wait();
            EXPECT_THROW(writer.ThrowIfFailed(), PageWriteError);
            // Jobs prepared after the failing one are dropped with what they hold.
            EXPECT_EQ(alive, 0);
        }
        ASSERT_EQ(committed.size(), std::size_t { kFailing });
        for (int i = 0; i < kFailing; ++i)
            EXPECT_EQ(committed[static_cast<std::size_t>(i)], i);
    }
}

} // namespace
} // namespace quillmere
