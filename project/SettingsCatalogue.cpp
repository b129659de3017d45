/*
 * Holds the table of settings and the functions that walk it. A row ties a key and section of the
 * project file to a window control, a kind, two defaults and a member pointer into RunParameters,
 * so defaults, display, loading and saving are loops over rows instead of code for each field.
 * VisitField hands the field to the lambda that fits its type. Default texts are UTF-8 here while
 * the record holds Windows-1251, so a default is converted when it is applied. The order of the
 * rows is part of the file format, as saving follows it.
 */
#include "project/SettingsCatalogue.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "engine/Cp1251.h"
#include "engine/OutputCharset.h"
#include "project/ControlsModel.h"

namespace quillmere {
namespace {

using P = RunParameters;
using K = SettingKind;

// Leaves `number` at 0 and the pages folder switch off, so ApplyDefault takes the text as given.
constexpr SettingDefault Text(std::string_view text) { return { .text = text }; }
// Serves flags as well as integers: ApplyDefault turns 0 into false and any other number into
// true.
constexpr SettingDefault Number(std::int32_t number) { return { .text = {}, .number = number }; }

// Short names that keep the rows below readable; the sections themselves are defined in the
// header, where the loader takes them from too.
constexpr std::string_view kExcel = kExcelValuesSection;
constexpr std::string_view kHtml = kHtmlValuesSection;
constexpr std::string_view kSite = kSiteValuesSection;

// CanonicalChoice returns these texts without converting them, so an entry has to read the same in
// UTF-8 and Windows-1251, which plain ASCII does. Their order is the order of the list that the
// user picks from.
constexpr std::array<std::string_view, 2> kCharsets = { kCharsetUtf8, kCharsetWindows1251 };

// A key of the HtmlValues section, with the same default for a new project and a load.
constexpr SettingEntry HtmlValue(std::string_view key, std::string_view control,
    std::string RunParameters::*field, std::string_view text, SettingKind kind = K::MultiLineText)
{
    // The field parameter accepts only string members, so `kind` has to be one of the text kinds.
    // It matters beyond display: validation joins the lines of a MultiLineText control into one,
    // and does not do so for SingleLineText.
    return { key, kHtml, control, kind, Text(text), Text(text), field };
}

// Each row spells out both defaults, which differ for some ExcelValues keys and for every
// SiteValues key: a new project gets a site, an older project file keeps making loose pages.
const std::array<SettingEntry, 56> kCatalogue = { {
    { "ExcellFileName", kExcel, "E_ExcellFileName", K::SingleLineText, Text(""), Text(""),
        &P::ExcellFileName },
    { "FirstRow", kExcel, "E_FirstRow", K::Integer, Number(2), Number(0), &P::FirstRow },
    { "InfCol", kExcel, "E_InfCol", K::Integer, Number(1), Number(0), &P::InfCol },
    { "InfCells", kExcel, "E_InfCells", K::Integer, Number(-1), Number(0), &P::InfCells },
    { "InfColNumber", kExcel, "E_InfColNumber", K::Integer, Number(1), Number(0),
        &P::InfColNumber },
    { "ExcellSheetName", kExcel, "E_ExcellSheetName", K::SingleLineText, Text("Sheet1"), Text(""),
        &P::ExcellSheetName },
    { "NotCuttedRowNum", kExcel, "E_NotCuttedRowNum", K::Integer, Number(30), Number(30),
        &P::NotCuttedRowNum },
    { "MinCharInTitle", kExcel, "E_MinCharInTitle", K::Integer, Number(1), Number(1),
        &P::MinCharInTitle },
    { "HeadRowNum", kExcel, "E_HeadRowNum", K::Integer, Number(1), Number(0), &P::HeadRowNum },
    HtmlValue("HtmlTop", "E_HtmlTop", &P::HtmlTop,
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"><html>"),
    HtmlValue("HtmlFoot", "E_HtmlFoot", &P::HtmlFoot, "</html>"),
    HtmlValue("SHtmlHeader", "E_SHtmlHeader", &P::SHtmlHeader, "<head>"),
    HtmlValue("EHtmlHeader", "E_EHtmlHeader", &P::EHtmlHeader, "</head>"),
    HtmlValue("SHtmlTitle", "", &P::SHtmlTitle, "<title>", K::SingleLineText),
    HtmlValue("EHtmlTitle", "", &P::EHtmlTitle, "</title>", K::SingleLineText),
    HtmlValue("HtmlMetaContent", "E_HtmlMetaContent", &P::HtmlMetaContent,
        "<META HTTP-EQUIV=\"Content-type\" CONTENT=\"text/html; charset=windows-1251\">"),
    HtmlValue("HtmlOtherMeta", "E_HtmlOtherMeta", &P::HtmlOtherMeta,
        "<meta NAME=\"ROBOTS\" CONTENT=\"INDEX, ALL\">"),
    HtmlValue("HtmlMetaUrl", "E_HtmlMetaUrl", &P::HtmlMetaUrl,
        "<META NAME=\"URL\" CONTENT=\"https://www.example.com/\">"),
    // Ends in a blank, which a load drops: the file format trims every value.
    HtmlValue("SHtmlMetaKeyWords", "", &P::SHtmlMetaKeyWords, "<meta name=\"keywords\" content=\" ",
        K::SingleLineText),
    HtmlValue("EHtmlMetaKeyWords", "", &P::EHtmlMetaKeyWords, "\">", K::SingleLineText),
    HtmlValue("SHtmlMetaDescription", "", &P::SHtmlMetaDescription,
        "<meta name=\"description\" content=\"", K::SingleLineText),
    HtmlValue("EHtmlMetaDescription", "", &P::EHtmlMetaDescription, "\">", K::SingleLineText),
    HtmlValue("SHtmlBody", "E_SHtmlBody", &P::SHtmlBody, "<body>"),
    HtmlValue("EHtmlBody", "E_EHtmlBody", &P::EHtmlBody, "</body>"),
    HtmlValue("SHtmlTbl", "E_SHtmlTbl", &P::SHtmlTbl,
        "<table border=1 cellpadding=0 cellspacing=0 width=90%>"),
    HtmlValue("EHtmlTbl", "E_EHtmlTbl", &P::EHtmlTbl, "</table>"),
    HtmlValue("HtmlSTblTitle", "E_HtmlSTblTitle", &P::HtmlSTblTitle,
        "<tr align=center><div align=\"center\"><b><u><font color=\"#0000cc\">"),
    // The section fragments end and begin inside the colspan attribute that the run fills.
    HtmlValue("HtmlSSectionWithAutoNum", "E_HtmlSSectionWithAutoNum", &P::HtmlSSectionWithAutoNum,
        "<tr align=center><td>&nbsp;</td><td colspan=\""),
    HtmlValue("HtmlETblTitle", "E_HtmlETblTitle", &P::HtmlETblTitle, "</font></u></b></div> </tr>"),
    HtmlValue("HtmlSTblRec", "E_HtmlSTblRec", &P::HtmlSTblRec, "<tr>"),
    HtmlValue("HtmlETblRec", "E_HtmlETblRec", &P::HtmlETblRec, "</tr>"),
    HtmlValue("HtmlSTblCol", "E_HtmlSTblCol", &P::HtmlSTblCol, "<td>"),
    HtmlValue("HtmlETblCol", "E_HtmlETblCol", &P::HtmlETblCol, "</td>"),
    HtmlValue(
        "HtmlSSection", "E_HtmlSSection", &P::HtmlSSection, "<tr align=center><td colspan=\""),
    HtmlValue(
        "HtmlMSection", "E_HtmlMSection", &P::HtmlMSection, "\"><div align=\"center\"><b><u>"),
    HtmlValue("HtmlESection", "E_HtmlESection", &P::HtmlESection, "</u></b></div></td></tr>"),
    HtmlValue("HtmlAddressRec", "E_HtmlAddressRec", &P::HtmlAddressRec, ""),
    HtmlValue("HtmlBannerCode", "E_HtmlBannerCode", &P::HtmlBannerCode, ""),
    HtmlValue("HtmlReturnLink", "E_HtmlReturnLink", &P::HtmlReturnLink, ""),
    HtmlValue("HtmlSHeaderTblCol", "E_HtmlSHeaderTblCol", &P::HtmlSHeaderTblCol,
        "<td><div align=\"center\"><b><font color=gray>"),
    HtmlValue("HtmlEHeaderTblCol", "E_HtmlEHeaderTblCol", &P::HtmlEHeaderTblCol,
        "</font></b></div></td>"),
    HtmlValue("Delimeter", "E_Delimeter", &P::Delimeter, " ", K::SingleLineText),
    HtmlValue("TitleContent", "E_TitleContent", &P::TitleContent, ""),
    HtmlValue("AdditionalKeyWords", "E_AdditionalKeyWords", &P::AdditionalKeyWords, ""),
    HtmlValue("AdditionalDescription", "E_AdditionalDescription", &P::AdditionalDescription, ""),
    { "MaxDescriptionLength", kHtml, "E_MaxDescriptionLength", K::Integer, Number(255), Number(255),
        &P::MaxDescriptionLength },
    { "OutHtmlDir", kHtml, "E_OutDirName", K::SingleLineText, Text("/tmp"),
        { .text = {}, .number = 0, .pagesBesideExecutable = true }, &P::OutHtmlDir },
    { "MaxHtmlRow", kHtml, "E_MaxHtmlRow", K::Integer, Number(100), Number(100), &P::MaxHtmlRow },
    { "AutoNumHtmlRow", kHtml, "CB_AutoNumHtmlRow", K::Flag, Number(0), Number(0),
        &P::AutoNumHtmlRow },
    { "TranslitHtmlFileName", kHtml, "CB_Translit", K::Flag, Number(1), Number(1),
        &P::TranslitHtmlFileName },
    { "AutoTblWidth", kHtml, "CB_AutoTblWidth", K::Flag, Number(1), Number(1), &P::AutoTblWidth },
    { "IndexFileName", kSite, "E_IndexFileName", K::SingleLineText, Text("index.html"), Text(""),
        &P::IndexFileName },
    { "IndexTitle", kSite, "E_IndexTitle", K::SingleLineText, Text("Прайс-лист"),
        Text("Прайс-лист"), &P::IndexTitle },
    { "PageLinks", kSite, "CB_PageLinks", K::Flag, Number(1), Number(0), &P::PageLinks },
    { "SitemapUrl", kSite, "E_SitemapUrl", K::SingleLineText, Text(""), Text(""), &P::SitemapUrl },
    { "OutputCharset", kSite, "CMB_OutputCharset", K::Choice, Text(kCharsetUtf8),
        Text(kCharsetWindows1251), &P::OutputCharset },
} };

} // namespace

// The span points into a constant of static lifetime, so callers may keep it, and pointers to its
// entries, for as long as the program runs.
std::span<const SettingEntry> SettingsCatalogue() { return kCatalogue; }

// Walks the rows from the top and compares letter case too, so "firstrow" finds nothing. The
// pointer leads into the table itself and is not the caller's to free.
const SettingEntry* FindSetting(std::string_view key)
{
    for (const SettingEntry& entry : kCatalogue)
        if (entry.key == key)
            return &entry;
    // A caller that dereferences the result unchecked, as the validation does with its list of
    // number keys, relies on its key being spelled exactly as in the table.
    return nullptr;
}

// The texts hang on the key, not just on the kind. Another Choice setting needs its own branch
// here; without one its list is empty and CanonicalChoice turns whatever the user picks into the
// load default.
std::span<const std::string_view> ChoicesOf(const SettingEntry& entry)
{
    if (entry.kind == K::Choice && entry.key == "OutputCharset")
        return kCharsets;
    return {};
}

// Both sides are folded before the comparison, and the table's spelling is returned, so a file
// edited by hand with other capitals still ends up with the exact text that the rest of the
// program compares against.
std::string CanonicalChoice(const SettingEntry& entry, std::string_view value)
{
    const std::string folded = FoldCase(value);
    for (const std::string_view choice : ChoicesOf(entry))
        if (FoldCase(choice) == folded)
            return std::string(choice);
    // This is the load default even when the value comes from a control rather than a file. For
    // OutputCharset that means kCharsetWindows1251, although a new project starts with
    // kCharsetUtf8.
    return Utf8ToCp1251(entry.loadDefault.text);
}

// Asks the system for the path of the running program, so the result does not depend on the folder
// it was started from: "/opt/tool/app" gives "/opt/tool/HtmlPages". The folder is only named here,
// not created.
std::string PagesFolderBesideExecutable()
{
    std::error_code error;
    // The overload with an error code reports a failed lookup through `error` instead of throwing,
    // which lets the next step choose the fallback.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without /proc the current folder stands in for the program's.
    const std::filesystem::path folder
        = error ? std::filesystem::current_path(error) : program.parent_path();
    // The path is put together in the file system's encoding and converted last, because the
    // record keeps its texts in Windows-1251.
    return Utf8ToCp1251((folder / "HtmlPages").string());
}

// The type of the field decides which part of the default counts: a string uses the text or the
// pages folder, an integer the number, a flag whether the number is 0. The other parts are
// ignored, so a Number default on a string field would give an empty text.
void ApplyDefault(const SettingEntry& entry, const SettingDefault& value, RunParameters& params)
{
    VisitField(entry, params,
        Overloaded {
            [&](std::string& text) {
                // The pages folder is worked out at the moment the default is applied, since it
                // depends on where the program is installed and cannot stand in a constant table.
                text = value.pagesBesideExecutable ? PagesFolderBesideExecutable()
                                                   : Utf8ToCp1251(value.text);
            },
            [&](std::int32_t& number) { number = value.number; },
            [&](bool& flag) { flag = value.number != 0; },
        });
}

// Overwrites each field that has a row, whatever it held before. A RunParameters member without a
// row would keep its old value when a new project is made.
void SetDefaultValues(RunParameters& params)
{
    for (const SettingEntry& entry : kCatalogue)
        ApplyDefault(entry, entry.newProjectDefault, params);
}

// Copies one way, from the record to the controls model; ValidateParameters is the way back. Texts
// pass unchanged, as the record already holds them in the encoding of the window's interface.
void ShowValues(const RunParameters& params, ControlsModel& controls)
{
    for (const SettingEntry& entry : kCatalogue) {
        // Rows without a control, such as SHtmlTitle, take part in defaults, loading and saving
        // but have no place to be shown. Skipping them keeps an empty control name out of the
        // model.
        if (entry.control.empty())
            continue;
        VisitField(entry, params,
            Overloaded {
                [&](const std::string& text) { controls.SetText(entry.control, text); },
                [&](std::int32_t number) {
                    // Decimal text with a minus sign where needed, a form that ParseInteger reads
                    // back to the same number: -1 is shown as "-1".
                    controls.SetText(entry.control, std::to_string(number));
                },
                [&](bool flag) { controls.SetChecked(entry.control, flag); },
            });
    }
}

} // namespace quillmere
