#include "engine/TextSet.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace quillmere {
namespace {

constexpr std::size_t kFirstSlots = 64;
// A cleared set keeps a table up to this size, since the sets of a run's pages are much alike.
constexpr std::size_t kKeptSlots = 1024;

// The slot comes from the low bits of the hash, the tag from the high ones.
std::uint32_t TagOf(std::size_t hash)
{
    return static_cast<std::uint32_t>(std::uint64_t { hash } >> 32);
}

std::uint64_t Load64(const char* bytes)
{
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::uint64_t Load32(const char* bytes)
{
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Compares in line: the texts are mostly shorter than a call to memcmp costs.
[[gnu::always_inline]] inline bool SameBytes(const char* a, const char* b, std::size_t size)
{
    if (size >= 8) {
        for (std::size_t at = 0; at + 8 < size; at += 8)
            if (Load64(a + at) != Load64(b + at))
                return false;
        return Load64(a + size - 8) == Load64(b + size - 8);
    }
    if (size >= 4)
        return Load32(a) == Load32(b) && Load32(a + size - 4) == Load32(b + size - 4);
    for (std::size_t at = 0; at < size; ++at)
        if (a[at] != b[at])
            return false;
    return true;
}

// A multiply per eight bytes and a mix at the end, read in place: the texts are mostly short
// words, and each one is hashed once.
[[gnu::always_inline]] inline std::size_t HashText(std::string_view text)
{
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15;
    const char* bytes = text.data();
    std::size_t left = text.size();
    std::uint64_t hash = left * kMultiplier;
    for (; left > 8; bytes += 8, left -= 8) {
        hash = (hash ^ Load64(bytes)) * kMultiplier;
        hash ^= hash >> 29;
    }
    // The last one to eight bytes, read as whole words that may overlap those before.
    std::uint64_t last = 0;
    if (text.size() >= 8)
        last = Load64(text.data() + text.size() - 8);
    else if (left >= 4)
        last = Load32(bytes) | Load32(bytes + left - 4) << 32;
    else if (left > 0)
        last = std::uint64_t { static_cast<unsigned char>(bytes[0]) }
            | std::uint64_t { static_cast<unsigned char>(bytes[left / 2]) } << 8
            | std::uint64_t { static_cast<unsigned char>(bytes[left - 1]) } << 16;
    hash = (hash ^ last) * kMultiplier;
    hash ^= hash >> 32;
    hash *= 0xD6E8FEB86659FD93;
    hash ^= hash >> 32;
    return static_cast<std::size_t>(hash);
}

} // namespace

void TextSet::Clear()
{
    m_text.clear();
    m_bounds.resize(1);
    m_hashes.clear();
    // A giant set must not make every later one pay for clearing its table.
    if (m_slots.size() > kKeptSlots)
        m_slots = std::vector<Slot>(kKeptSlots);
    else
        std::fill(m_slots.begin(), m_slots.end(), Slot {});
}

[[gnu::always_inline]] inline std::size_t TextSet::Probe(
    std::string_view text, std::size_t hash) const
{
    const std::uint32_t tag = TagOf(hash);
    const std::size_t mask = m_slots.size() - 1;
    const Slot* const slots = m_slots.data();
    std::size_t at = hash & mask;
    for (; slots[at].entry != 0; at = (at + 1) & mask) {
        if (slots[at].tag != tag)
            continue;
        const std::uint32_t* const bounds = m_bounds.data() + (slots[at].entry - 1);
        if (bounds[1] - bounds[0] == text.size()
            && SameBytes(m_text.data() + bounds[0], text.data(), text.size()))
            break;
    }
    return at;
}

bool TextSet::Contains(std::string_view text) const { return Find(text) != kNone; }

std::size_t TextSet::Find(std::string_view text) const
{
    if (m_slots.empty())
        return kNone;
    const std::uint32_t entry = m_slots[Probe(text, HashText(text))].entry;
    return entry == 0 ? kNone : entry - 1;
}

std::pair<std::size_t, bool> TextSet::Place(std::string_view text)
{
    if ((m_hashes.size() + 1) * 2 > m_slots.size())
        Grow();
    // The one hash of the text: it finds the slot now and places the text again when the table
    // grows.
    const std::size_t hash = HashText(text);
    const std::size_t at = Probe(text, hash);
    if (m_slots[at].entry != 0)
        return { m_slots[at].entry - 1, false };
    Add(text, hash, at);
    return { m_hashes.size() - 1, true };
}

void TextSet::Add(std::string_view text, std::size_t hash, std::size_t slot)
{
    if (m_hashes.size() >= std::numeric_limits<std::uint32_t>::max() - 1
        || text.size() > std::numeric_limits<std::uint32_t>::max() - m_text.size())
        throw std::length_error("too many texts in one set");
    m_text += text;
    m_bounds.push_back(static_cast<std::uint32_t>(m_text.size()));
    m_hashes.push_back(hash);
    m_slots[slot] = Slot { TagOf(hash), static_cast<std::uint32_t>(m_hashes.size()) };
}

void TextSet::Grow()
{
    std::vector<Slot> slots(m_slots.empty() ? kFirstSlots : m_slots.size() * 2);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = 0; i < m_hashes.size(); ++i) {
        std::size_t at = m_hashes[i] & mask;
        while (slots[at].entry != 0)
            at = (at + 1) & mask;
        slots[at] = Slot { TagOf(m_hashes[i]), static_cast<std::uint32_t>(i + 1) };
    }
    m_slots = std::move(slots);
}

} // namespace quillmere
