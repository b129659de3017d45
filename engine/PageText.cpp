#include "engine/PageText.h"

namespace quillmere {

void PageText::Write(std::string_view bytes)
{
    if (m_blocks.empty()) {
        // Room for a page's head at once: it is written in a dozen pieces.
        constexpr std::size_t kFirstRoom = 4096;
        m_blocks.emplace_back().reserve(kFirstRoom);
    }
    m_blocks.back() += bytes;
    m_size += bytes.size();
}

void PageText::Take(std::vector<std::string>&& blocks)
{
    for (std::string& block : blocks) {
        m_size += block.size();
        m_blocks.push_back(std::move(block));
    }
    blocks.clear();
}

std::string PageText::Joined() const
{
    std::string joined;
    joined.reserve(m_size);
    for (const std::string& block : m_blocks)
        joined += block;
    return joined;
}

} // namespace quillmere
