#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

// The text of an INI file as its lines, Windows-1251. A section line is "[name]" after optional
// blanks; a key line is the key name up to the first "=". Names match without regard to letter
// case (FoldCase) and without the blanks around them. Lines of any other form, and keys before
// the first section, are kept as they are. The first occurrence of a section or key counts.
class IniLines {
public:
    IniLines() = default;
    // Lines end in CR LF, LF alone or CR alone.
    static IniLines Parse(std::string_view text);

    // True when the section holds at least one key line.
    bool SectionExists(std::string_view section) const;
    // The value after the first "=", without the blanks (0x20 or less) at both ends and without
    // one pair of matching quotes (' or ") that encloses all of it; nullopt when the key is
    // missing.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // Replaces the key's line where it stands, or adds "key=value" after the section's last key
    // line, adding the section at the end when missing. Any other line stays in its place.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);
    // The text with every line ended by CR LF.
    std::string Text() const;

private:
    std::vector<std::string> m_lines;
};

} // namespace quillmere
