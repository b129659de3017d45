/*
 * Prepares the texts of a page: cleaned titles, keywords, the description, and the storage of its
 * table lines. For keywords, StartPageKeyWords must come first, because it empties the list;
 * AddTextKeyWords then adds to it, and MakeDescription and JoinKeyWords read the result.
 * PageLineList gathers lines in blocks until TakeBlocks hands them over or Clear drops them, and
 * carries a size estimate from one page to the next.
 */
#include "engine/TextHelpers.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "engine/Cp1251.h"
#include "engine/Tools.h"

namespace quillmere {
namespace {

// The cast keeps Windows-1251 letters from 0x80 up from counting as blanks where char is signed.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool IsQuoteOrSlash(char c) { return c == '"' || c == '/'; }

} // namespace

std::string_view Trim(std::string_view text)
{
    // In a text of blanks alone, begin runs up to end, the second loop does nothing and the view
    // is empty. The result points into the caller's text and lives no longer than that.
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

char KeyWordSeparator(const RunParameters& params)
{
    return params.Delimeter.empty() ? ' ' : params.Delimeter.front();
}

void PageLineList::Clear()
{
    // The first block stays for the next page to fill again; the others are released.
    m_blocks.resize(std::min<std::size_t>(m_blocks.size(), 1));
    if (!m_blocks.empty())
        m_blocks.front().clear();
    m_count = 0;
}

// The size is tested before the line goes in, so a line is never split and a block may pass
// kBlockSize by its last line; the extra eighth reserved is room for that. Finish the line before
// the next call, which may add a block and so move the strings the reference points to.
std::string& PageLineList::AppendInPlace()
{
    constexpr std::size_t kBlockSize = 1 << 20;
    if (m_blocks.empty() || m_blocks.back().size() >= kBlockSize) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(
            m_blocks.size() == 1 ? m_firstBlockSize : kBlockSize + kBlockSize / 8);
    }
    ++m_count;
    return m_blocks.back();
}

std::vector<std::string> PageLineList::TakeBlocks()
{
    // A page's first block is about the size the page before needed, since the pages of a list
    // are much alike, most are far below a block, and the blocks of every page waiting for the
    // page writer hold their unused room too.
    constexpr std::size_t kSmallest = 1 << 12;
    constexpr std::size_t kLargest = 1 << 16;
    if (!m_blocks.empty()) {
        const std::size_t used = m_blocks.front().size();
        // 40000 bytes used reserve 45000 for the next page; 1000 are raised to 4096, and 100000
        // are held to 65536.
        m_firstBlockSize = std::clamp(used + used / 8, kSmallest, kLargest);
    }
    m_count = 0;
    // The list is left without blocks, so the next line opens a first block of the size just
    // computed.
    return std::exchange(m_blocks, {});
}

void PageLineList::Append(std::string_view line) { AppendInPlace() += line; }

// With a limit of 2, "A 1 Big pump" loses "A", then "1", and stops at "Big", whose space is at
// position 3.
std::string CleanTitle(const RunParameters& params, std::string_view title)
{
    std::string_view rest = Trim(title);
    // This also keeps a negative limit from becoming a huge one in the cast below.
    if (params.MinCharInTitle <= 0)
        return std::string(rest);
    const auto limit = static_cast<std::size_t>(params.MinCharInTitle);
    // A word of `limit` characters or fewer followed by a space is dropped; indices keep this
    // linear however many short words lead the title.
    for (std::size_t space = rest.find(' ');
         space != std::string_view::npos && space > 0 && space <= limit; space = rest.find(' ')) {
        // Trimming again removes further spaces after the dropped word; otherwise the next space
        // would be at position 0 and end the loop early.
        rest = Trim(rest.substr(space + 1));
    }
    return std::string(rest);
}

void StartPageKeyWords(const RunParameters& params, KeyWordList& KeyWords)
{
    KeyWords.Clear();
    const char separator = KeyWordSeparator(params);
    std::string_view rest = params.AdditionalKeyWords;
    for (std::size_t end = rest.find(separator); end != std::string_view::npos;
         end = rest.find(separator)) {
        KeyWords.AddDistinct(rest.substr(0, end + 1));
        rest.remove_prefix(end + 1);
    }
}

void AddTextKeyWords(KeyWordList& KeyWords, std::string_view text)
{
    if (!IsBlankText(text))
        KeyWords.AddSpaceEndedWords(text);
}

std::string MakeDescription(const RunParameters& params, const KeyWordList& KeyWords)
{
    // A negative limit counts as 0. Even then the first keyword goes in, because the length is
    // tested only after it.
    const auto limit = static_cast<std::size_t>(std::max(params.MaxDescriptionLength, 0));
    std::string description;
    description.reserve(params.AdditionalDescription.size()
        + std::min(KeyWords.Bytes() + KeyWords.Count(), limit + 64));
    description += params.AdditionalDescription;
    const char separator = KeyWordSeparator(params);
    // The limit is tested after each addition, so the result may pass it by one keyword.
    for (std::size_t i = 0; i < KeyWords.Count(); ++i) {
        description += separator;
        description += KeyWords.Entry(i);
        // With a limit of 10, "Price" and "pump" make "Price pump", exactly 10 long, so "valve" is
        // still added and ends the loop at 16.
        if (description.size() > limit)
            break;
    }
    return description;
}

std::string JoinKeyWords(const RunParameters& params, const KeyWordList& KeyWords)
{
    const char separator = KeyWordSeparator(params);
    std::string joined;
    joined.reserve(KeyWords.Bytes() + KeyWords.Count());
    for (std::size_t i = 0; i < KeyWords.Count(); ++i) {
        if (i > 0)
            joined += separator;
        joined += KeyWords.Entry(i);
    }
    return joined;
}

std::string JoinPageLines(const PageLineList& PageLines)
{
    std::string joined;
    for (const std::string& block : PageLines.Blocks())
        joined += block;
    return joined;
}

std::string StripQuotesAndSlashes(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (!IsQuoteOrSlash(c))
            result += c;
    }
    return result;
}

std::string AddWidthAttribute(
    std::string_view fragment, std::int32_t width, std::int32_t totalWidth)
{
    const std::int32_t share = Percent(width, totalWidth);
    if (fragment.find("width") != std::string_view::npos)
        return std::string(fragment);
    const std::string attribute = " width=" + std::to_string(share) + "%";
    std::string result(fragment);
    const std::size_t close = result.find('>');
    // A width of 1 in a total of 3 turns "<td>" into "<td width=33%>".
    result.insert(close == std::string::npos ? 0 : close, attribute);
    return result;
}

} // namespace quillmere
