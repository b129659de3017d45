#pragma once

#include <cstddef>
#include <string_view>

namespace quillmere {

// Where a worksheet part's bytes may be cut into ranges that each start at a row.

// The next "<row" start tag in `bytes` from `from` on; with `numbered`, only one with an `r`
// attribute (found by its attributes, so that a value that holds ` r="` is no number). A tag
// that is not well-formed counts as one without a number: its parse tells what is wrong.
struct RowStart {
    enum class Kind { Found, None, Unfinished } kind;
    std::size_t at; // where the tag starts; where to look on when it is not found (yet)
};
RowStart FindRowStart(std::string_view bytes, std::size_t from, bool numbered);

} // namespace quillmere
