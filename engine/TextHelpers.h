#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/KeyWordList.h"
#include "engine/RunParameters.h"

namespace quillmere {

// Removes every character of code 0x20 or less (blanks and control characters) from both ends.
std::string_view Trim(std::string_view text);

// Whether Trim leaves nothing of the text; it stops at the first character that stays.
inline bool IsBlankText(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) > 0x20)
            return false;
    return true;
}

// The keyword separator: the first character of Delimeter; one space when it is empty, as the
// validation would make it.
char KeyWordSeparator(const RunParameters& params);

// The table lines of the page being built, kept end to end in blocks of about a megabyte, so a
// page of a million rows is never copied to grow and is written block by block.
class PageLineList {
public:
    void Clear();
    void Append(std::string_view line);
    // Counts one more line and gives the text to append it to in place.
    std::string& AppendInPlace();
    std::size_t Count() const { return m_count; }
    // The lines one after another, in blocks; each block ends where a line ends.
    const std::vector<std::string>& Blocks() const { return m_blocks; }
    // Gives the blocks away and empties the list.
    std::vector<std::string> TakeBlocks();

private:
    std::vector<std::string> m_blocks;
    std::size_t m_count = 0;
    std::size_t m_firstBlockSize = std::size_t { 1 } << 16; // reserved for a page's first block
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

// All lines one after another.
std::string JoinPageLines(const PageLineList& PageLines);

// The text without double quotes and forward slashes; backslashes stay.
std::string StripQuotesAndSlashes(std::string_view text);

// The fragment with " width=N%" before its first ">" (or at its start without one), N being
// Percent(width, totalWidth); unchanged when it already holds "width". Percent is computed first
// in every case, so a total of 0 throws std::domain_error even then.
std::string AddWidthAttribute(
    std::string_view fragment, std::int32_t width, std::int32_t totalWidth);

} // namespace quillmere
