#include "workbook/XlsxRowStarts.h"

#include <algorithm>

namespace quillmere {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

enum class Tag { Numbered, Unnumbered, Unfinished };

// Whether the row's start tag whose attributes start at `p` has an `r`; Unfinished while the
// bytes end inside it. A tag that is not well-formed counts as Unnumbered: its parse tells.
Tag RowTag(std::string_view bytes, std::size_t p)
{
    const auto skipBlanks = [&bytes](std::size_t at) {
        while (at < bytes.size() && IsBlank(bytes[at]))
            ++at;
        return at;
    };
    for (;;) {
        p = skipBlanks(p);
        if (p == bytes.size())
            return Tag::Unfinished;
        if (bytes[p] == '>' || bytes[p] == '/')
            return Tag::Unnumbered;
        const std::size_t name = p;
        while (p < bytes.size() && !IsBlank(bytes[p]) && bytes[p] != '=' && bytes[p] != '>'
            && bytes[p] != '/')
            ++p;
        const std::string_view attribute = bytes.substr(name, p - name);
        p = skipBlanks(p);
        if (p == bytes.size())
            return Tag::Unfinished;
        if (bytes[p] != '=')
            return Tag::Unnumbered;
        p = skipBlanks(p + 1);
        if (p == bytes.size())
            return Tag::Unfinished;
        if (bytes[p] != '"' && bytes[p] != '\'')
            return Tag::Unnumbered;
        const std::size_t close = bytes.find(bytes[p], p + 1);
        if (close == std::string_view::npos)
            return Tag::Unfinished;
        if (attribute == "r")
            return Tag::Numbered;
        p = close + 1;
    }
}

} // namespace

RowStart FindRowStart(std::string_view bytes, std::size_t from, bool numbered)
{
    constexpr std::string_view kRow = "<row";
    for (;;) {
        const std::size_t at = bytes.find(kRow, from);
        if (at == std::string_view::npos) // "<ro" at the end may be completed by the next bytes
            return { RowStart::Kind::None,
                std::max(from, bytes.size() - std::min(bytes.size(), kRow.size() - 1)) };
        const std::size_t after = at + kRow.size();
        if (after == bytes.size())
            return { RowStart::Kind::Unfinished, at };
        const char next = bytes[after];
        if (IsBlank(next) || next == '>' || next == '/') {
            const Tag tag = !numbered ? Tag::Numbered : RowTag(bytes, after);
            if (tag == Tag::Numbered)
                return { RowStart::Kind::Found, at };
            if (tag == Tag::Unfinished)
                return { RowStart::Kind::Unfinished, at };
        }
        from = at + 1;
    }
}

} // namespace quillmere
