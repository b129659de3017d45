#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

struct inflate_state;

namespace quillmere {

// What a zip's directory says of a deflated entry; the inflated bytes must agree with it.
struct DeclaredEntry {
    std::uint64_t size = 0; // inflated
    std::uint32_t crc = 0;  // CRC-32 of the inflated bytes
    bool checkCrc = true;   // false skips the CRC-32, which costs a quarter of the inflate
};

// A deflate stream that is damaged, ends early or disagrees with its declaration; the message (in
// UTF-8) is the reason alone, for the caller to name the entry.
class InflateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Inflates a raw deflate stream (a zip entry's compressed bytes) with ISA-L, checking the
// inflated size and CRC-32 against what the directory declares once the stream ends. Throws
// InflateError for a bad stream; what the source throws passes through.
class RawInflate final {
public:
    // Fills up to `capacity` bytes with compressed bytes and returns how many; 0 at their end.
    using Source = std::function<std::size_t(char* buffer, std::size_t capacity)>;

    RawInflate(Source source, DeclaredEntry declared);
    ~RawInflate();
    RawInflate(const RawInflate&) = delete;
    RawInflate& operator=(const RawInflate&) = delete;

    // Fills up to `capacity` bytes and returns how many; 0 once the stream ended and was checked.
    std::size_t Read(char* buffer, std::size_t capacity);

private:
    bool Refill();
    void CheckEnd() const;

    Source m_source;
    DeclaredEntry m_declared;
    std::unique_ptr<inflate_state> m_state;
    std::string m_input;
    bool m_inputEnded = false;
    bool m_finished = false;
    std::uint64_t m_inflated = 0;
};

} // namespace quillmere
