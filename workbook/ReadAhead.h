#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace quillmere {

// Runs a source of bytes (an entry being inflated) on a thread of its own, a few chunks ahead of
// the one who uses them (a parser), so that the two overlap. Chunks come in the source's order,
// each as full as one call of the source made it; what the source throws comes in its place,
// after every chunk before it. Destroying it stops the thread once its current read returns.
class ReadAhead final {
public:
    // Fills up to `capacity` bytes and returns how many; 0 at the end. Runs on the thread only.
    using Source = std::function<std::size_t(char* buffer, std::size_t capacity)>;

    ReadAhead(Source source, std::size_t chunkBytes, std::size_t chunks);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next chunk, valid until the next call; empty at the end. Rethrows what the source threw.
    std::string_view Next();

    // Whether this process may use enough cores for a thread beside the parser to pay.
    static bool Pays();

private:
    void Run();
    // Fills chunk `slot`; false once the source ended or threw (recorded for Next).
    bool Fill(std::size_t slot);

    Source m_source;
    std::size_t m_chunkBytes;
    std::vector<std::unique_ptr<char[]>> m_chunks;
    std::vector<std::size_t> m_sizes;
    std::mutex m_mutex;
    std::condition_variable m_filled; // the reader waits for a chunk
    std::condition_variable m_freed;  // the thread waits for room
    std::size_t m_written = 0;        // chunks filled so far
    std::size_t m_taken = 0;          // chunks handed out so far
    bool m_holding = false;           // the last chunk handed out is still in use
    bool m_ended = false;
    bool m_stop = false;
    std::exception_ptr m_error;
    std::thread m_thread; // last: it starts once everything above is ready
};

} // namespace quillmere
