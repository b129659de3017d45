#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/RunParameters.h"
#include "engine/Tools.h"
#include "project/ControlsModel.h"

namespace quillmere {

// The tab pages of the main window, by their names.
inline constexpr std::string_view kPrjPropertiesPage = "TS_PrjProperties";
inline constexpr std::string_view kCommonParametersPage = "TS_CommonParameters";
inline constexpr std::string_view kHtmlPropertiesPage = "TS_HtmlProperties";
inline constexpr std::string_view kHtmlTblPropertiesPage = "TS_HtmlTblProperties";

// What a validation asks of the window besides its result: the tab page to bring to the front
// and the control to focus, by name; both "" when nothing is to move (a success, or a failure
// that only the final heading-row test found). `field` names the control whose value failed,
// which may differ from the one focused; "" on success.
struct ValidationOutcome {
    ErrorCode result = ErrorCode::Success;
    std::string page;
    std::string focus;
    std::string field;
};

// Copies the controls into the record and checks it. The result is Success, FieldsIncomplete,
// DelimiterTooLong, IndexFileNameInvalid, SitemapUrlInvalid, WorkbookNotFound or
// HeadingRowMissing; nothing escapes. The site's names and address are trimmed. A failed number
// leaves the record partly refreshed: the values converted before it hold their new values.
// The six settings without a control are left as they are. A relative ExcellFileName is
// tested in the folder of `projectFileName` (ProjectRelativePath), in the current folder when
// the project has no file; the record keeps it as typed.
ValidationOutcome ValidateParameters(
    const ControlsModel& controls, RunParameters& params, std::string_view projectFileName = {});

// A whole signed 32-bit number after optional leading blanks: decimal digits with an optional
// sign, or hexadecimal digits after "$", "x", "X", "0x" or "0X". Anything after the number,
// a fraction or a value out of range gives nullopt.
std::optional<std::int32_t> ParseInteger(std::string_view text);

// Every run of spaces (0x20 only; tabs stay) becomes one space.
std::string SqueezeSpaces(std::string_view text);

// The lines squeezed and joined with nothing between them: no break, no space.
std::string JoinMemoLines(const std::vector<std::string>& lines);

// The lines of a multi-line control's text; "\r\n", "\n" and "\r" each end a line. An empty
// text has no lines; a break at the very end starts no further line.
std::vector<std::string> SplitMemoLines(std::string_view text);

} // namespace quillmere
