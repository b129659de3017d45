#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

// The bytes of a page as the walk builds them, in blocks, so a page built in memory is handed to
// the page writer whole without being copied into one string.
class PageText final {
public:
    void Write(std::string_view bytes);
    // Moves the blocks in after what is there; they are never copied.
    void Take(std::vector<std::string>&& blocks);

    std::size_t Size() const { return m_size; }
    const std::vector<std::string>& Blocks() const { return m_blocks; }
    // All blocks one after another.
    std::string Joined() const;

private:
    std::vector<std::string> m_blocks;
    std::size_t m_size = 0;
};

} // namespace quillmere
