#include "engine/PageAssembly.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace quillmere {
namespace {

void AppendNumber(std::string& out, std::int64_t number)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, result.ptr);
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
    line += glue.open;
    bool first = true;
    if (params.AutoNumHtmlRow) {
        AppendNumber(line, number);
        first = false;
    }
    // A few columns at a time keep the scratch small however wide the row is said to be.
    constexpr std::int64_t kColumnsAtOnce = 64;
    for (std::int64_t done = 0; done < params.InfCells;) {
        const std::int64_t column = std::int64_t { params.InfColNumber } + done;
        if (column < 1 || column > std::numeric_limits<int>::max())
            throw WorksheetError("column " + std::to_string(column) + " is outside the sheet");
        const std::int64_t count = std::min({ kColumnsAtOnce, params.InfCells - done,
            std::int64_t { std::numeric_limits<int>::max() } - column + 1 });
        scratch.texts.resize(static_cast<std::size_t>(count));
        sheet.RowTextViews(row, static_cast<int>(column), scratch.texts, scratch.copies);
        for (const std::string_view text : scratch.texts) {
            if (!first)
                line += glue.between;
            first = false;
            if (IsBlankText(text)) {
                line += kBlankCell;
            } else {
                line += text;
                KeyWords.AddSpaceEndedWords(text);
            }
        }
        done += count;
    }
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
