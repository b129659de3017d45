#include "engine/PageAssembly.h"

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
    WorksheetAccess& sheet, int row, std::int64_t number, KeyWordList& KeyWords)
{
    if (!params.AutoNumHtmlRow && params.InfCells <= 0) {
        line += glue.empty;
        return;
    }
    line += glue.open;
    bool first = true;
    std::string scratch;
    if (params.AutoNumHtmlRow) {
        AppendNumber(line, number);
        first = false;
    }
    for (std::int64_t i = 0; i < params.InfCells; ++i) {
        const std::int64_t column = std::int64_t { params.InfColNumber } + i;
        if (column < 1 || column > std::numeric_limits<int>::max())
            throw WorksheetError("column " + std::to_string(column) + " is outside the sheet");
        const std::string_view text = sheet.CellTextView(row, static_cast<int>(column), scratch);
        if (!first)
            line += glue.between;
        first = false;
        if (Trim(text).empty()) {
            line += kBlankCell;
        } else {
            line += text;
            AddTextKeyWords(KeyWords, text);
        }
    }
    line += glue.close;
}

void WritePageHead(PageText& file, const RunParameters& params, std::string_view PageTitle)
{
    file.Write(params.HtmlTop);
    file.Write(params.SHtmlHeader);
    file.Write(params.SHtmlTitle);
    file.Write(params.TitleContent.empty() ? PageTitle : std::string_view(params.TitleContent));
    file.Write(params.EHtmlTitle);
    file.Write(params.HtmlMetaContent);
    file.Write(params.HtmlOtherMeta);
    file.Write(params.HtmlMetaUrl);
}

void WritePageTail(PageText& file, const RunParameters& params, const KeyWordList& KeyWords,
    PageLineList& PageLines)
{
    PageLines.Append(params.EHtmlTbl);
    const std::string description = MakeDescription(params, KeyWords);
    file.Write(params.SHtmlMetaKeyWords);
    file.Write(JoinKeyWords(params, KeyWords));
    file.Write(params.EHtmlMetaKeyWords);
    file.Write(params.SHtmlMetaDescription);
    file.Write(description);
    file.Write(params.EHtmlMetaDescription);
    file.Write(params.EHtmlHeader);
    file.Write(params.SHtmlBody);
    file.Take(PageLines.TakeBlocks());
}

void WritePageEnd(PageText& file, const RunParameters& params, std::string_view pageLinks)
{
    file.Write(pageLinks);
    file.Write(params.HtmlAddressRec);
    file.Write(params.HtmlReturnLink);
    file.Write(params.HtmlBannerCode);
    file.Write(params.EHtmlBody);
    file.Write(params.HtmlFoot);
}

} // namespace quillmere
