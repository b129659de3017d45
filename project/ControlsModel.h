#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace quillmere {

// What the settings controls of the main window hold, by control name ("E_FirstRow",
// "CB_Translit"): the text of each edit field, Windows-1251, a multi-line field's lines separated
// by "\n" (any of "\r\n", "\n", "\r" is read as a line break); the tick of each check box. A
// control that was never set reads as "" or unticked. The window copies it to and from its
// widgets; the command line and the tests use it as it is.
class ControlsModel {
public:
    const std::string& Text(std::string_view control) const;
    void SetText(std::string_view control, std::string text);
    bool Checked(std::string_view control) const;
    void SetChecked(std::string_view control, bool ticked);

    bool operator==(const ControlsModel&) const = default;

private:
    std::map<std::string, std::string, std::less<>> m_texts;
    std::map<std::string, bool, std::less<>> m_ticks;
};

} // namespace quillmere
