#pragma once

#include <cstdint>
#include <string>

namespace quillmere {

// The settings of the current project in parsed form, one field per project-file key, spelled as
// the keys are ("Excell", "Delimeter" and "NotCutted" included). Texts are Windows-1251 bytes.
struct RunParameters {
    std::string Delimeter;
    std::string TitleContent;
    std::string AdditionalKeyWords;
    std::string AdditionalDescription;
    std::string HtmlTop;
    std::string HtmlFoot;
    std::string SHtmlHeader;
    std::string EHtmlHeader;
    std::string SHtmlTitle;
    std::string EHtmlTitle;
    std::string HtmlMetaContent;
    std::string HtmlOtherMeta;
    std::string HtmlMetaUrl;
    std::string SHtmlMetaKeyWords;
    std::string EHtmlMetaKeyWords;
    std::string SHtmlMetaDescription;
    std::string EHtmlMetaDescription;
    std::string SHtmlBody;
    std::string EHtmlBody;
    std::string SHtmlTbl;
    std::string EHtmlTbl;
    std::string HtmlSTblTitle;
    std::string HtmlSSectionWithAutoNum;
    std::string HtmlETblTitle;
    std::string HtmlSTblRec;
    std::string HtmlETblRec;
    std::string HtmlSTblCol;
    std::string HtmlETblCol;
    std::string HtmlSSection;
    std::string HtmlMSection;
    std::string HtmlESection;
    std::string HtmlAddressRec;
    std::string HtmlBannerCode;
    std::string HtmlReturnLink;
    std::string HtmlSHeaderTblCol;
    std::string HtmlEHeaderTblCol;
    std::string ExcellSheetName;
    std::string OutHtmlDir;
    std::string ExcellFileName;
    std::int32_t MaxDescriptionLength = 0;
    std::int32_t MinCharInTitle = 0;
    std::int32_t HeadRowNum = 0; // below 1: no heading row, see HasHeadingRow
    std::int32_t NotCuttedRowNum = 0;
    std::int32_t InfColNumber = 0;
    std::int32_t MaxHtmlRow = 0;
    std::int32_t InfCells = 0; // below 1: the run counts the columns and stores the count here
    std::int32_t InfCol = 0;
    std::int32_t FirstRow = 0;
    bool AutoTblWidth = false;
    bool TranslitHtmlFileName = false;
    bool AutoNumHtmlRow = false;
    // The site around the pages. Their zero values write no index, no sitemap and no link
    // lines, in Windows-1251: what a project file without them has always given.
    std::string IndexFileName; // "": no index page; else a file name in OutHtmlDir
    std::string IndexTitle;
    std::string SitemapUrl;    // "": no sitemap; else an absolute http(s) address
    std::string OutputCharset; // "utf-8" in any letter case; anything else is Windows-1251
    bool PageLinks = false;
};

inline bool HasHeadingRow(const RunParameters& params) { return params.HeadRowNum > 0; }

} // namespace quillmere
