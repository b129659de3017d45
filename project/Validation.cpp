/*
 * Moves what the window's controls hold into the settings record and judges whether a run can
 * start. ValidateParameters first parses and stores the values, stopping at the first number box
 * it cannot read, and then tests the stored record: workbook, required fields, delimiter, site
 * settings. The outcome carries an error code, a page and two control names. Numbers, flags, memo
 * texts and site texts are found through the catalogue, while the remaining one-line boxes are
 * read by name, so a new one outside SiteValues needs its own line here.
 */
#include "project/Validation.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "engine/Cp1251.h"
#include "engine/Sitemap.h"
#include "engine/TextHelpers.h"
#include "project/ProjectFile.h"
#include "project/SettingsCatalogue.h"

namespace quillmere {
namespace {

// The number boxes in the order they are converted; a failure leaves the later ones as
// they were, so this order is visible in the record.
constexpr std::array<std::string_view, 9> kNumberKeys = {
    "FirstRow",
    "InfCol",
    "InfCells",
    "InfColNumber",
    "MaxHtmlRow",
    "MinCharInTitle",
    "NotCuttedRowNum",
    "HeadRowNum",
    "MaxDescriptionLength",
};

// Digits only, at least one, up to the end; the magnitude may reach `limit`.
std::optional<std::int64_t> Digits(std::string_view text, int base, std::int64_t limit)
{
    // Refusing empty text here also covers a bare "-" or "$", whose prefix the caller has already
    // cut off.
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        // One lookup serves both bases: the letter A counts as 10, which base 10 then refuses.
        const int digit = HexDigitValue(c);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        // The limit is tested after each digit, so `value` is at most 2147483648 before the next
        // step and the 64-bit product cannot overflow, however long the text is.
        value = value * base + digit;
        if (value > limit)
            return std::nullopt;
    }
    return value;
}

bool IsFile(std::string_view fileName)
{
    if (fileName.empty())
        return false;
    // With an error code, a path that cannot be examined counts as no file instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(Cp1251ToUtf8(fileName), error);
}

// The control of the first setting a run cannot do without that is missing or below 1; "" when
// all are set.
std::string_view FirstUnsetField(const RunParameters& params)
{
    // The order of these tests decides which field is named when several are unset. The limits
    // apply to the stored numbers, so a FirstRow missing from a loaded file, which becomes 0, is
    // caught here.
    if (params.FirstRow <= 0)
        return "E_FirstRow";
    if (params.InfCol <= 0)
        return "E_InfCol";
    if (params.OutHtmlDir.empty())
        return "E_OutDirName";
    if (params.MaxHtmlRow <= 0)
        return "E_MaxHtmlRow";
    if (params.InfColNumber <= 0)
        return "E_InfColNumber";
    if (params.NotCuttedRowNum <= 0)
        return "E_NotCuttedRowNum";
    if (params.ExcellSheetName.empty())
        return "E_ExcellSheetName";
    return "";
}

// std::get throws bad_variant_access when the field is not a string, so callers pick entries by a
// text kind or Choice first.
void Store(const SettingEntry& entry, std::string value, RunParameters& params)
{
    params.*std::get<std::string RunParameters::*>(entry.field) = std::move(value);
}

// The site's texts are names and addresses: blanks at their ends are never meant.
void StoreSiteValues(const ControlsModel& controls, RunParameters& params)
{
    // The site's flags are not handled here; the loop over all flags in ValidateParameters stores
    // them.
    for (const SettingEntry& entry : SettingsCatalogue()) {
        if (entry.section != kSiteValuesSection)
            continue;
        if (entry.kind == SettingKind::SingleLineText)
            Store(entry, std::string(Trim(controls.Text(entry.control))), params);
        else if (entry.kind == SettingKind::Choice)
            Store(entry, CanonicalChoice(entry, controls.Text(entry.control)), params);
    }
}

// The index goes into the pages' folder under a name of its own; the sitemap's name is taken.
bool IsIndexFileName(std::string_view name)
{
    // The length 2 is given because the second character is a NUL, at which a plain literal would
    // end. The slash is refused so that the name cannot lead into another folder.
    return name != "." && name != ".." && !IsSitemapFileName(name)
        && name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The site settings are tested once the others have passed, the index name first.
ValidationOutcome ValidateSite(const RunParameters& params)
{
    if (!IsIndexFileName(params.IndexFileName))
        return { ErrorCode::IndexFileNameInvalid, std::string(kCommonParametersPage),
            "E_IndexFileName", "E_IndexFileName" };
    // An empty address is accepted and leaves the sitemap setting unset; only a given one has to
    // pass the test.
    if (!params.SitemapUrl.empty() && !IsSitemapBaseUrl(params.SitemapUrl))
        return { ErrorCode::SitemapUrlInvalid, std::string(kCommonParametersPage), "E_SitemapUrl",
            "E_SitemapUrl" };
    return {};
}

} // namespace

// Accepts leading blanks, then either a hex number marked by "$", "x" or "0x", or a decimal one
// with an optional sign: "$1F" and " 31" both give 31. Trailing blanks, a sign before a hex prefix
// and values outside 32 bits give nullopt.
std::optional<std::int32_t> ParseInteger(std::string_view text)
{
    constexpr std::int64_t kMax = 2147483647;
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    std::size_t hexPrefix = 0;
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X'))
        hexPrefix = 1;
    else if (text.starts_with("0x") || text.starts_with("0X"))
        hexPrefix = 2;
    if (hexPrefix > 0) {
        // Hex is read as a magnitude and not as a bit pattern: "$7FFFFFFF" is the largest value,
        // and "$FFFFFFFF" is refused rather than read as -1.
        const auto value = Digits(text.substr(hexPrefix), 16, kMax);
        if (!value)
            return std::nullopt;
        return static_cast<std::int32_t>(*value);
    }
    bool negative = false;
    if (text.starts_with('-') || text.starts_with('+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The negative side reaches one further, so "-2147483648" is accepted while "2147483648" is
    // not. The sign is applied in 64 bits, before the cast.
    const auto value = Digits(text, 10, negative ? kMax + 1 : kMax);
    if (!value)
        return std::nullopt;
    return static_cast<std::int32_t>(negative ? -*value : *value);
}

// Drops a blank that follows a blank already kept: "a   b" becomes "a b", and leading blanks
// shrink to one. Tabs stay. The test for an empty result must come before back(), which needs a
// character.
std::string SqueezeSpaces(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (const char c : text)
        if (c != ' ' || result.empty() || result.back() != ' ')
            result += c;
    return result;
}

// Lines are joined with nothing between them, so "<td" and "width=5>" become "<tdwidth=5>" unless
// one of them carries a blank. Each line is squeezed on its own, and two blanks meeting at a join
// both stay.
std::string JoinMemoLines(const std::vector<std::string>& lines)
{
    std::string result;
    for (const std::string& line : lines)
        result += SqueezeSpaces(line);
    return result;
}

// Takes CR LF, a lone CR or a lone LF as one line end: "a\r\n\r\nb" gives "a", "" and "b". A line
// end at the very end of the text adds no empty last line.
std::vector<std::string> SplitMemoLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

// Fills `params` as it goes, so a failure does not leave the record unchanged. `projectFileName`
// serves only to find a workbook given by a relative path; the record keeps the path as it was
// typed, without the blanks around it.
ValidationOutcome ValidateParameters(
    const ControlsModel& controls, RunParameters& params, std::string_view projectFileName)
{
    params.ExcellFileName = std::string(Trim(controls.Text("E_ExcellFileName")));

    for (const std::string_view key : kNumberKeys) {
        const SettingEntry& entry = *FindSetting(key);
        const auto value = ParseInteger(controls.Text(entry.control));
        // The first control name is E_FirstRow whichever box failed, and the second names the box
        // itself.
        if (!value)
            return { ErrorCode::FieldsIncomplete, std::string(kCommonParametersPage), "E_FirstRow",
                std::string(entry.control) };
        params.*std::get<std::int32_t RunParameters::*>(entry.field) = *value;
    }

    params.OutHtmlDir = controls.Text("E_OutDirName");
    for (const SettingEntry& entry : SettingsCatalogue())
        if (entry.kind == SettingKind::Flag)
            params.*std::get<bool RunParameters::*>(entry.field) = controls.Checked(entry.control);
    params.ExcellSheetName = std::string(Trim(controls.Text("E_ExcellSheetName")));
    params.Delimeter = controls.Text("E_Delimeter");
    // An empty box stands for a single blank, which is also the catalogue's default delimiter.
    if (params.Delimeter.empty())
        params.Delimeter.assign(1, ' ');
    // Settings without a control are not touched by any of these steps and keep what the record
    // held.
    for (const SettingEntry& entry : SettingsCatalogue())
        if (entry.kind == SettingKind::MultiLineText && !entry.control.empty())
            Store(entry, JoinMemoLines(SplitMemoLines(controls.Text(entry.control))), params);
    StoreSiteValues(controls, params);

    ValidationOutcome outcome;
    if (!IsFile(ProjectRelativePath(params.ExcellFileName, projectFileName))) {
        outcome = { ErrorCode::WorkbookNotFound, std::string(kPrjPropertiesPage),
            "E_ExcellFileName", "E_ExcellFileName" };
    } else if (const std::string_view empty = FirstUnsetField(params); empty.empty()) {
        // The size is in bytes, which in Windows-1251 equals the number of characters.
        if (params.Delimeter.size() >= 2)
            outcome = { ErrorCode::DelimiterTooLong, std::string(kCommonParametersPage),
                "E_Delimeter", "E_Delimeter" };
        else
            outcome = ValidateSite(params);
    } else {
        outcome = { ErrorCode::FieldsIncomplete, std::string(kCommonParametersPage), "E_FirstRow",
            std::string(empty) };
    }
    // Without a count and without a heading row the run could not count the columns; this
    // replaces the result above but not the page and focus it chose.
    if (params.InfCells < 0 && params.HeadRowNum < 0)
        outcome.result = ErrorCode::HeadingRowMissing;
    // By now the record holds the values of all controls, even when the outcome is a failure.
    return outcome;
}

} // namespace quillmere
