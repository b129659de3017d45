#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "engine/RunParameters.h"

namespace quillmere {

class ControlsModel;

// The two sections of a project file.
inline constexpr std::string_view kExcelValuesSection = "ExcelValues";
inline constexpr std::string_view kHtmlValuesSection = "HtmlValues";

enum class SettingKind {
    Integer,        // decimal text in a one-line box
    SingleLineText, // the control's whole text
    MultiLineText,  // the control's lines joined into one line by the validation
    Flag,           // a check box
};

// The RunParameters field that a setting lives in.
using SettingField = std::variant<std::string RunParameters::*, std::int32_t RunParameters::*,
    bool RunParameters::*>;

// A default value. Texts are plain ASCII; a flag is 0 or 1 in `number`.
struct SettingDefault {
    std::string_view text;
    std::int32_t number = 0;
    // The "HtmlPages" folder beside the running program stands in for `text`.
    bool pagesBesideExecutable = false;
};

struct SettingEntry {
    std::string_view key;     // also the RunParameters field's name
    std::string_view section; // kExcelValuesSection or kHtmlValuesSection
    std::string_view control; // the main window's control; "" for the six without one
    SettingKind kind;
    SettingDefault newProjectDefault;
    SettingDefault loadDefault; // when the key is missing or unreadable in a project file
    SettingField field;
};

// Every setting, once, in the order in which a project file stores them (ExcelValues first).
// This table drives the defaults, the display, the project file and the window's controls.
std::span<const SettingEntry> SettingsCatalogue();

// The entry of a key, matched exactly; nullptr when there is none.
const SettingEntry* FindSetting(std::string_view key);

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
