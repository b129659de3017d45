/*
 * Tells whether the output charset is UTF-8 and rewrites the charset declarations inside the HTML
 * settings. A scan tries the declaration word at each position of a fragment, a second check looks
 * for the old value behind it, and just the bytes of that value are replaced. The settings are
 * changed in place in the run's parameters, so anything that copies them, such as DataRowGlue, has
 * to be built afterwards to see the change.
 */
#include "engine/OutputCharset.h"

#include <array>

#include "engine/Cp1251.h"

namespace quillmere {
namespace {

using P = RunParameters;

// Every setting that goes into a page or the index as HTML as it stands.
constexpr std::array<std::string RunParameters::*, 32> kFragments = {
    &P::HtmlTop,
    &P::HtmlFoot,
    &P::SHtmlHeader,
    &P::EHtmlHeader,
    &P::SHtmlTitle,
    &P::EHtmlTitle,
    &P::HtmlMetaContent,
    &P::HtmlOtherMeta,
    &P::HtmlMetaUrl,
    &P::SHtmlMetaKeyWords,
    &P::EHtmlMetaKeyWords,
    &P::SHtmlMetaDescription,
    &P::EHtmlMetaDescription,
    &P::SHtmlBody,
    &P::EHtmlBody,
    &P::SHtmlTbl,
    &P::EHtmlTbl,
    &P::HtmlSTblTitle,
    &P::HtmlSSectionWithAutoNum,
    &P::HtmlETblTitle,
    &P::HtmlSTblRec,
    &P::HtmlETblRec,
    &P::HtmlSTblCol,
    &P::HtmlETblCol,
    &P::HtmlSSection,
    &P::HtmlMSection,
    &P::HtmlESection,
    &P::HtmlAddressRec,
    &P::HtmlBannerCode,
    &P::HtmlReturnLink,
    &P::HtmlSHeaderTblCol,
    &P::HtmlEHeaderTblCol,
};

constexpr std::string_view kCharsetWord = "charset";
constexpr std::string_view kOldValue = "windows-1251";

// `at` must not exceed the text's length, or the unsigned subtraction wraps round. Only the text
// is folded, so lowerWord has to be in lower case already.
bool StartsWithFolded(std::string_view text, std::size_t at, std::string_view lowerWord)
{
    if (text.size() - at < lowerWord.size())
        return false;
    for (std::size_t i = 0; i < lowerWord.size(); ++i)
        if (FoldCase(text[at + i]) != lowerWord[i])
            return false;
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
        || c == '_';
}

// Where the value windows-1251 of a declaration starting at `at` begins; npos when the
// declaration at `at` is none or names something else.
std::size_t OldValueAt(std::string_view text, std::size_t at)
{
    // The caller has matched the word at `at`, so i starts no further than the end of the text,
    // and each later step forward first checks that a character is there.
    std::size_t i = at + kCharsetWord.size();
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i == text.size() || text[i] != '=')
        return std::string_view::npos;
    ++i;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '"' || text[i] == '\''))
        ++i;
    if (!StartsWithFolded(text, i, kOldValue))
        return std::string_view::npos;
    const std::size_t end = i + kOldValue.size();
    if (end < text.size() && IsNameCharacter(text[end])) // windows-12510 is another name
        return std::string_view::npos;
    return i;
}

} // namespace

bool WritesUtf8(const RunParameters& params)
{
    return FoldCase(params.OutputCharset) == kCharsetUtf8;
}

std::string DeclareUtf8(std::string_view fragment)
{
    std::string result;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < fragment.size(); ++at) {
        if (!StartsWithFolded(fragment, at, kCharsetWord))
            continue;
        const std::size_t value = OldValueAt(fragment, at);
        if (value == std::string_view::npos)
            continue;
        // Copies from the end of the last replaced value up to this one. For charset=windows-1251
        // the value begins at 8, copied becomes 20 and at 19, which the loop's ++at turns into 20.
        result.append(fragment.substr(copied, value - copied));
        result.append(kCharsetUtf8);
        copied = value + kOldValue.size();
        at = copied - 1;
    }
    // When nothing was replaced, copied is still 0 and the whole fragment is returned as it came.
    result.append(fragment.substr(copied));
    return result;
}

void DeclareUtf8InFragments(RunParameters& params)
{
    for (std::string RunParameters::*fragment : kFragments)
        params.*fragment = DeclareUtf8(params.*fragment);
}

} // namespace quillmere
