#pragma once

// How a fuzz target cuts its one input into the parts of a workbook.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::fuzz {

// The pieces of `input` between NUL bytes (which XML cannot hold), at most `count` of them.
inline std::vector<std::string> SplitAtNul(std::string_view input, std::size_t count)
{
    std::vector<std::string> pieces;
    while (pieces.size() + 1 < count) {
        const std::size_t nul = input.find('\0');
        if (nul == std::string_view::npos)
            break;
        pieces.emplace_back(input.substr(0, nul));
        input.remove_prefix(nul + 1);
    }
    pieces.emplace_back(input);
    pieces.resize(count);
    return pieces;
}

} // namespace quillmere::fuzz
