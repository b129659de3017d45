#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "engine/RunParameters.h"

namespace quillmere {

class ControlsModel;

// The sections of a project file. A file counts as a project file by the first two; SiteValues
// came later, so a file without it loads with the values that write no site around the pages.
inline constexpr std::string_view kExcelValuesSection = "ExcelValues";
inline constexpr std::string_view kHtmlValuesSection = "HtmlValues";
inline constexpr std::string_view kSiteValuesSection = "SiteValues";

enum class SettingKind {
    Integer,        // decimal text in a one-line box
    SingleLineText, // the control's whole text
    MultiLineText,  // the control's lines joined into one line by the validation
    Flag,           // a check box
    Choice,         // one of the texts ChoicesOf gives, picked from a list
};

// The RunParameters field that a setting lives in.
using SettingField = std::variant<std::string RunParameters::*, std::int32_t RunParameters::*,
    bool RunParameters::*>;

// A default value. Texts are UTF-8 (most are plain ASCII); a flag is 0 or 1 in `number`.
struct SettingDefault {
    std::string_view text;
    std::int32_t number = 0;
    // The "HtmlPages" folder beside the running program stands in for `text`.
    bool pagesBesideExecutable = false;
};

struct SettingEntry {
    std::string_view key;     // also the RunParameters field's name
    std::string_view section; // one of the three sections above
    std::string_view control; // the main window's control; "" for the six without one
    SettingKind kind;
    SettingDefault newProjectDefault;
    SettingDefault loadDefault; // when the key is missing or unreadable in a project file
    SettingField field;
};

// Every setting, once, in the order in which a project file stores them (ExcelValues, then
// HtmlValues, then SiteValues).
// This table drives the defaults, the display, the project file and the window's controls.
std::span<const SettingEntry> SettingsCatalogue();

// Calls `visit` with the entry's field in `params` as std::string&, std::int32_t& or bool&
// (const when `params` is), so one overload set handles the three types of a setting.
template <typename Params, typename Visitor>
void VisitField(const SettingEntry& entry, Params& params, Visitor&& visit)
{
    std::visit([&](auto member) { visit(params.*member); }, entry.field);
}

// Lambdas joined into one overload set, for VisitField.
template <typename... Lambdas> struct Overloaded : Lambdas... {
    using Lambdas::operator()...;
};
// Spelled out for compilers without deduction from aggregate initialisation (clang 14).
template <typename... Lambdas> Overloaded(Lambdas...) -> Overloaded<Lambdas...>;

// The entry of a key, matched exactly; nullptr when there is none.
const SettingEntry* FindSetting(std::string_view key);

// The values a Choice setting may take, in the order a list shows them; empty for other kinds.
std::span<const std::string_view> ChoicesOf(const SettingEntry& entry);

// The choice that the value names, matched without regard to letter case, in its own spelling;
// the load default when it names none (like an unreadable number).
std::string CanonicalChoice(const SettingEntry& entry, std::string_view value);

// The folder "HtmlPages" inside the folder of the running executable, Windows-1251.
std::string PagesFolderBesideExecutable();

// The value of a default as the field's type gives it: text, number or flag.
void ApplyDefault(const SettingEntry& entry, const SettingDefault& value, RunParameters& params);

// Sets all settings to the defaults of a new project, the six without a control included.
void SetDefaultValues(RunParameters& params);

// Puts each setting that has a control into it: an integer as its decimal text, a text as the
// control's whole text, a flag as the tick. The six settings without a control are not shown.
void ShowValues(const RunParameters& params, ControlsModel& controls);

} // namespace quillmere
