#include "project/IniLines.h"

#include "engine/Cp1251.h"
#include "engine/TextHelpers.h"

namespace quillmere {
namespace {

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}

// The name of a section line, or nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line)
{
    line = Trim(line);
    if (!line.starts_with('['))
        return std::nullopt;
    line.remove_prefix(1);
    return Trim(line.substr(0, line.find(']')));
}

// The name of a key line, or nullopt for any other line. A line with nothing before its
// first "=" names no key.
std::optional<std::string_view> KeyName(std::string_view line)
{
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || SectionName(line))
        return std::nullopt;
    const std::string_view name = Trim(line.substr(0, equals));
    if (name.empty())
        return std::nullopt;
    return name;
}

} // namespace

IniLines IniLines::Parse(std::string_view text)
{
    IniLines ini;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            ini.m_lines.emplace_back(text.substr(start));
            break;
        }
        ini.m_lines.emplace_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return ini;
}

bool IniLines::SectionExists(std::string_view section) const
{
    bool inSection = false;
    for (const std::string& line : m_lines) {
        if (const auto name = SectionName(line)) {
            if (inSection)
                return false; // only the first section of that name counts
            inSection = SameName(*name, section);
        } else if (inSection && KeyName(line)) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> IniLines::Value(std::string_view section, std::string_view key) const
{
    bool inSection = false;
    for (const std::string& line : m_lines) {
        if (const auto name = SectionName(line)) {
            if (inSection)
                return std::nullopt;
            inSection = SameName(*name, section);
            continue;
        }
        if (!inSection)
            continue;
        const auto name = KeyName(line);
        if (!name || !SameName(*name, key))
            continue;
        std::string_view value = Trim(std::string_view(line).substr(line.find('=') + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
            && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}

void IniLines::SetValue(std::string_view section, std::string_view key, std::string_view value)
{
    // A value is one line; what follows a line break would read back as lines of their own,
    // even as sections, so only the first line is written: all that a read could give back.
    value = value.substr(0, value.find_first_of("\r\n"));
    std::string line = std::string(key) + "=" + std::string(value);

    std::size_t sectionLine = m_lines.size();
    std::size_t insertAt = m_lines.size();
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (const auto name = SectionName(m_lines[i])) {
            if (sectionLine != m_lines.size())
                break;
            if (SameName(*name, section))
                sectionLine = insertAt = i;
            continue;
        }
        if (sectionLine == m_lines.size())
            continue;
        const auto name = KeyName(m_lines[i]);
        if (!name)
            continue;
        if (SameName(*name, key)) {
            m_lines[i] = std::move(line);
            return;
        }
        insertAt = i;
    }
    if (sectionLine == m_lines.size()) {
        m_lines.push_back("[" + std::string(section) + "]");
        m_lines.push_back(std::move(line));
        return;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt) + 1, std::move(line));
}

std::string IniLines::Text() const
{
    std::string text;
    for (const std::string& line : m_lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

} // namespace quillmere
