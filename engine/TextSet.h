#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmere {

// Distinct byte strings in the order added, kept end to end, with an open-addressing hash table
// over them: a test for presence hashes the text once, compares it in place and costs no
// allocation, so a set of millions of short texts stays linear.
class TextSet final {
public:
    // Empties the set; a table grown large is given back.
    void Clear();
    // Adds the text unless an equal one is present; true when it was added. Throws
    // std::length_error past 2^32 - 2 texts or 4 GiB of them.
    bool Insert(std::string_view text) { return Place(text).second; }
    // The index of the text equal to `text`, which is added when there is none, and whether it
    // was added. Throws as Insert does.
    std::pair<std::size_t, bool> Place(std::string_view text);
    bool Contains(std::string_view text) const;
    // The index of the text equal to `text`, kNone for none.
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t Find(std::string_view text) const;

    std::size_t Count() const { return m_hashes.size(); }
    // All texts' bytes together.
    std::size_t Bytes() const { return m_text.size(); }
    // Index from 0 in the order added; valid until the set changes.
    std::string_view Text(std::size_t index) const
    {
        return { m_text.data() + m_bounds[index], m_bounds[index + 1] - m_bounds[index] };
    }
    // Where text `index` starts among the bytes of all texts.
    std::size_t Begin(std::size_t index) const { return m_bounds[index]; }

private:
    struct Slot {
        std::uint32_t tag = 0;   // high bits of the text's hash
        std::uint32_t entry = 0; // index + 1; 0 for a free slot
    };
    // The slot that holds a text equal to `text`, else the free slot where it would go.
    std::size_t Probe(std::string_view text, std::size_t hash) const;
    // Out of line, since most texts offered are present already.
    [[gnu::noinline]] void Add(std::string_view text, std::size_t hash, std::size_t slot);
    void Grow();

    std::string m_text;
    // Where each text starts in m_text, and after them its size: text i is [m_bounds[i],
    // m_bounds[i + 1]), so a lookup needs no test for the first.
    std::vector<std::uint32_t> m_bounds { 0 };
    std::vector<std::size_t> m_hashes; // of each text: the table grows without hashing again
    std::vector<Slot> m_slots;         // a power of two in size, at most half full
};

} // namespace quillmere
