// The 8-bit code pages of old workbooks, decoded by iconv.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

// `bytes` in a Windows or Macintosh code page by its number (1250, 1252, 10000 Mac Roman, 10007
// Mac Cyrillic, 10029 Mac Central European, ...) as UTF-8; nullopt for a code page iconv does not
// know or a byte the page leaves undefined.
std::optional<std::string> CodePageToUtf8(std::string_view bytes, int codePage);

// The code page of a FONT record's character set (204 gives 1251, 238 gives 1250, 0 gives 1252),
// or nullopt for a set that names none (the default and symbol sets, an unknown one).
std::optional<int> CodePageOfCharset(int charset);

// Tells the code page of a book that does not declare one from the character sets of its fonts:
// the most frequent set other than Western wins (the first to reach that count on a tie), and a
// book with Western fonts alone is Windows-1252.
class CharsetVote final {
public:
    void Add(int charset);
    int CodePage() const;

private:
    std::array<unsigned, 256> m_counts {};
    int m_leader = -1; // the winning set so far
};

} // namespace quillmere
