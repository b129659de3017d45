#include "engine/TextHelpers.h"

#include <algorithm>

#include "engine/Cp1251.h"
#include "engine/Tools.h"

namespace quillmere {
namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

} // namespace

std::string_view Trim(std::string_view text)
{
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

void KeyWordList::Clear()
{
    m_entries.clear();
    m_folded.clear();
}

void KeyWordList::AddDistinct(std::string_view entry)
{
    m_scratch.resize(entry.size());
    std::transform(
        entry.begin(), entry.end(), m_scratch.begin(), [](char c) { return FoldCase(c); });
    if (m_folded.find(std::string_view(m_scratch)) != m_folded.end())
        return;
    m_folded.insert(m_scratch);
    m_entries.emplace_back(entry);
}

void PageLineList::Clear()
{
    m_text.clear();
    m_count = 0;
}

void PageLineList::Append(std::string_view line)
{
    m_text += line;
    ++m_count;
}

std::string CleanTitle(const RunParameters& params, std::string_view title)
{
    std::string_view rest = Trim(title);
    if (params.MinCharInTitle <= 0)
        return std::string(rest);
    const auto limit = static_cast<std::size_t>(params.MinCharInTitle);
    // A word of `limit` characters or fewer followed by a space is dropped; indices keep this
    // linear however many short words lead the title.
    for (std::size_t space = rest.find(' ');
         space != std::string_view::npos && space > 0 && space <= limit; space = rest.find(' ')) {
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
    if (Trim(text).empty())
        return;
    std::string_view rest = text;
    for (std::size_t end = rest.find(' '); end != std::string_view::npos; end = rest.find(' ')) {
        const std::string_view word = rest.substr(0, end + 1);
        if (word.find_first_of("\"/") == std::string_view::npos)
            KeyWords.AddDistinct(word);
        else
            KeyWords.AddDistinct(StripQuotesAndSlashes(word));
        rest.remove_prefix(end + 1);
    }
}

std::string MakeDescription(const RunParameters& params, const KeyWordList& KeyWords)
{
    std::string description = params.AdditionalDescription;
    const char separator = KeyWordSeparator(params);
    // The limit is tested after each addition, so the result may pass it by one keyword.
    for (const std::string& entry : KeyWords.Entries()) {
        description += separator;
        description += entry;
        if (description.size() > static_cast<std::size_t>(std::max(params.MaxDescriptionLength, 0)))
            break;
    }
    return description;
}

std::string JoinKeyWords(const RunParameters& params, const KeyWordList& KeyWords)
{
    const char separator = KeyWordSeparator(params);
    std::string joined;
    const std::vector<std::string>& entries = KeyWords.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            joined += separator;
        joined += entries[i];
    }
    return joined;
}

std::string_view JoinPageLines(const PageLineList& PageLines) { return PageLines.m_text; }

std::string StripQuotesAndSlashes(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (c != '"' && c != '/')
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
    result.insert(close == std::string::npos ? 0 : close, attribute);
    return result;
}

} // namespace quillmere
