/*
 * Builds the HTML lines of a page's table and writes the parts of the page around them. Row lines
 * are built first, and building them also gathers the keywords; the page text then takes the head,
 * the tail and the end, in that order. The head element is left open by the first part and closed
 * by the second, because the keywords and description inside it depend on rows already read. The
 * table's lines therefore wait in a list of their own until the body has been opened.
 */
#include "engine/PageAssembly.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace quillmere {
namespace {

void AppendNumber(std::string& out, std::int64_t number)
{
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room. to_chars writes no terminating zero, hence the append by end pointer.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, result.ptr);
}

// Copies in line and gives the end: the pieces of a row line are mostly shorter than a call to
// memcpy costs. Overlapping moves cover every length up to 16.
[[gnu::always_inline]] inline char* Put(char* out, std::string_view bytes)
{
    const char* const in = bytes.data();
    const std::size_t size = bytes.size();
    if (size > 16) {
        std::memcpy(out, in, size);
    } else if (size >= 8) {
        // Both ends are loaded before either is stored. For 11 bytes the head covers 0 to 7 and
        // the tail 3 to 10, so bytes 3 to 7 are stored twice with the same values.
        std::uint64_t head;
        std::uint64_t tail;
        std::memcpy(&head, in, 8);
        std::memcpy(&tail, in + size - 8, 8);
        std::memcpy(out, &head, 8);
        std::memcpy(out + size - 8, &tail, 8);
    } else if (size >= 4) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, in, 4);
        std::memcpy(&tail, in + size - 4, 4);
        std::memcpy(out, &head, 4);
        std::memcpy(out + size - 4, &tail, 4);
    } else if (size > 0) {
        // Three single bytes cover lengths 1 to 3 without a loop: length 2 writes indexes 0, 1, 1
        // and length 1 writes index 0 three times.
        out[0] = in[0];
        out[size / 2] = in[size / 2];
        out[size - 1] = in[size - 1];
    }
    return out + size;
}

} // namespace

std::string TitleLine(const RunParameters& params, std::string_view PageTitle)
{
    std::string line = params.HtmlSTblTitle;
    line += PageTitle;
    line += params.HtmlETblTitle;
    return line;
}

std::string SectionLine(const RunParameters& params, std::string_view title)
{
    std::string line = params.AutoNumHtmlRow ? params.HtmlSSectionWithAutoNum : params.HtmlSSection;
    AppendNumber(line, params.InfCells);
    line += params.HtmlMSection;
    line += title;
    line += params.HtmlESection;
    return line;
}

// The joined strings are copies, so a fragment changed in params later, for instance by
// DeclareUtf8InFragments, does not reach a glue already built.
DataRowGlue::DataRowGlue(const RunParameters& params)
    : open(params.HtmlSTblRec + params.HtmlSTblCol)
    , between(params.HtmlETblCol + params.HtmlSTblCol)
    , close(params.HtmlETblCol + params.HtmlETblRec)
    , empty(params.HtmlSTblRec + params.HtmlETblRec)
{ }

void BuildDataRowLine(std::string& line, const RunParameters& params, const DataRowGlue& glue,
    WorksheetAccess& sheet, int row, std::int64_t number, KeyWordList& KeyWords,
    DataRowScratch& scratch)
{
    if (!params.AutoNumHtmlRow && params.InfCells <= 0) {
        line += glue.empty;
        return;
    }
    // What goes before the next cell: the row's opening, or after the number or a cell the glue
    // between two cells.
    std::string_view before = glue.open;
    if (params.AutoNumHtmlRow) {
        line += glue.open;
        AppendNumber(line, number);
        before = glue.between;
    }
    // A few columns at a time keep the scratch small however wide the row is said to be.
    constexpr std::int64_t kColumnsAtOnce = 64;
    for (std::int64_t done = 0; done < params.InfCells;) {
        const std::int64_t column = std::int64_t { params.InfColNumber } + done;
        // Checked in 64 bits for each batch, before the cast to int below. A throw in a later
        // batch leaves the cells of the earlier ones in `line`.
        if (column < 1 || column > std::numeric_limits<int>::max())
            throw WorksheetError("column " + std::to_string(column) + " is outside the sheet");
        // 130 cells are read as 64, 64 and 2. The last bound keeps a batch from running past the
        // greatest int: from column 2147483647 it reads one cell, and if more are wanted the next
        // round throws.
        const std::int64_t count = std::min({ kColumnsAtOnce, params.InfCells - done,
            std::int64_t { std::numeric_limits<int>::max() } - column + 1 });
        scratch.texts.resize(static_cast<std::size_t>(count));
        sheet.RowTextViews(row, static_cast<int>(column), scratch.texts, scratch.copies);
        done += count;
        const bool last = done == params.InfCells;
        // The keywords first, then the cells' bytes in one stretch of the line, sized once.
        std::size_t size = before.size() + (last ? glue.close.size() : 0);
        // Taken by reference, so that the blank filler replaces the view itself and the copying
        // loop below writes it; the filler never reaches the keywords.
        for (std::string_view& text : scratch.texts) {
            if (IsBlankText(text))
                text = kBlankCell;
            else
                KeyWords.AddSpaceEndedWords(text);
            size += glue.between.size() + text.size();
        }
        const std::size_t start = line.size();
        // The size counts `between` once per cell although the first cell is preceded by `before`,
        // so it is exactly one `between` too large. Put checks no bounds and relies on this room;
        // the resize after the loop cuts the surplus off.
        line.resize(start + size);
        char* out = line.data() + start;
        for (const std::string_view text : scratch.texts) {
            out = Put(Put(out, before), text);
            before = glue.between;
        }
        if (last)
            out = Put(out, glue.close);
        line.resize(static_cast<std::size_t>(out - line.data()));
    }
    // Reached without cells only when rows are numbered: the loop never ran, so the number cell
    // and the row are still open.
    if (params.InfCells <= 0)
        line += glue.close;
}

void WritePageHead(PageText& page, const RunParameters& params, std::string_view PageTitle)
{
    page.Write(params.HtmlTop);
    page.Write(params.SHtmlHeader);
    page.Write(params.SHtmlTitle);
    page.Write(params.TitleContent.empty() ? PageTitle : std::string_view(params.TitleContent));
    page.Write(params.EHtmlTitle);
    page.Write(params.HtmlMetaContent);
    page.Write(params.HtmlOtherMeta);
    page.Write(params.HtmlMetaUrl);
}

void WritePageTail(PageText& page, const RunParameters& params, const KeyWordList& KeyWords,
    PageLineList& PageLines)
{
    // Has to come before TakeBlocks below, which empties the list; by then the list must hold all
    // the table's lines, and KeyWords the words of all its rows.
    PageLines.Append(params.EHtmlTbl);
    const std::string description = MakeDescription(params, KeyWords);
    page.Write(params.SHtmlMetaKeyWords);
    page.Write(JoinKeyWords(params, KeyWords));
    page.Write(params.EHtmlMetaKeyWords);
    page.Write(params.SHtmlMetaDescription);
    page.Write(description);
    page.Write(params.EHtmlMetaDescription);
    page.Write(params.EHtmlHeader);
    page.Write(params.SHtmlBody);
    page.Take(PageLines.TakeBlocks());
}

void WritePageEnd(PageText& page, const RunParameters& params, std::string_view pageLinks)
{
    page.Write(pageLinks);
    page.Write(params.HtmlAddressRec);
    page.Write(params.HtmlReturnLink);
    page.Write(params.HtmlBannerCode);
    page.Write(params.EHtmlBody);
    page.Write(params.HtmlFoot);
}

} // namespace quillmere
