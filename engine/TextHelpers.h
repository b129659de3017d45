#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/RunParameters.h"

namespace quillmere {

// Removes every character of code 0x20 or less (blanks and control characters) from both ends.
std::string_view Trim(std::string_view text);

// The keyword separator: the first character of Delimeter; one space when it is empty, as the
// validation would make it.
char KeyWordSeparator(const RunParameters& params);

// The keywords of the page being built: distinct entries in the order found, where "distinct"
// ignores letter case (Latin and Cyrillic). The presence test is a hash lookup, so a page of a
// million rows stays linear.
class KeyWordList {
public:
    void Clear();
    // Appends the entry unless one equal to it regardless of case is present.
    void AddDistinct(std::string_view entry);
    const std::vector<std::string>& Entries() const { return m_entries; }

private:
    struct FoldedHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const
        {
            return std::hash<std::string_view> {}(key);
        }
    };
    std::vector<std::string> m_entries;
    std::unordered_set<std::string, FoldedHash, std::equal_to<>> m_folded;
    std::string m_scratch;
};

// The table lines of the page being built, kept end to end.
class PageLineList {
public:
    void Clear();
    void Append(std::string_view line);
    std::size_t Count() const { return m_count; }

private:
    friend std::string_view JoinPageLines(const PageLineList& PageLines);
    std::string m_text;
    std::size_t m_count = 0;
};

// Trims the title, then drops leading words of MinCharInTitle characters or fewer while a space
// follows them; the last word always stays. Idempotent.
std::string CleanTitle(const RunParameters& params, std::string_view title);

// Empties the list and seeds it with the pieces of AdditionalKeyWords, each ended by the
// separator; text after the last separator is not taken.
void StartPageKeyWords(const RunParameters& params, KeyWordList& KeyWords);

// Adds every space-ended word of the text (space kept, quotes and slashes removed); the word
// after the last space is never taken.
void AddTextKeyWords(KeyWordList& KeyWords, std::string_view text);

// AdditionalDescription, then separator + entry for each keyword until the length first passes
// MaxDescriptionLength.
std::string MakeDescription(const RunParameters& params, const KeyWordList& KeyWords);

// The entries with one separator between each two; "" for none.
std::string JoinKeyWords(const RunParameters& params, const KeyWordList& KeyWords);

// All lines one after another; valid until the list changes.
std::string_view JoinPageLines(const PageLineList& PageLines);

// The text without double quotes and forward slashes; backslashes stay.
std::string StripQuotesAndSlashes(std::string_view text);

// The fragment with " width=N%" before its first ">" (or at its start without one), N being
// Percent(width, totalWidth); unchanged when it already holds "width". Percent is computed first
// in every case, so a total of 0 throws std::domain_error even then.
std::string AddWidthAttribute(
    std::string_view fragment, std::int32_t width, std::int32_t totalWidth);

} // namespace quillmere
