/*
 * Reads and writes INI files by loading the whole text, turning it into IniLines and putting the
 * whole text back. TIniFile does this on its calls one by one, while TMemIniFile loads in its
 * constructor, works on m_lines and touches the disk again only in UpdateFile. The integer and
 * bool methods of the base class go through the virtual ReadString and WriteString, so both
 * classes share them.
 */
#include "project/PatchedIniFiles.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/Cp1251.h"
#include "engine/ReplaceFile.h"
#include "engine/Tools.h"
#include "project/Validation.h"

namespace quillmere {
namespace {

std::filesystem::path PathOf(std::string_view fileName)
{
    return std::filesystem::path(Cp1251ToUtf8(fileName));
}

enum class FileState { Missing, Read, Unreadable };

// Why a file that is there but cannot be read is not replaced: its settings would be lost.
constexpr std::string_view kUnreadable = "его прежнее содержимое не читается";

// Reads a regular file whole; anything else that stands at the path is unreadable.
FileState ReadWholeFile(const std::filesystem::path& path, std::string& text)
{
    // With an error_code, status reports a failure instead of throwing; one other than a missing
    // file gives a type that is not regular and so ends as Unreadable.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return FileState::Missing;
    if (status.type() != std::filesystem::file_type::regular)
        return FileState::Unreadable;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return FileState::Unreadable;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.bad() ? FileState::Unreadable : FileState::Read;
}

IniLines ReadLines(std::string_view fileName)
{
    // The state is dropped: for a missing file the text stays empty and parses to no lines, so
    // lookups find nothing.
    std::string text;
    ReadWholeFile(PathOf(fileName), text);
    return IniLines::Parse(text);
}

// Puts `text` in place of the file in one rename (see ReplaceFileContents).
void ReplaceFile(std::string_view fileName, std::string_view text)
{
    // errno has to be read straight after the failed call, before another call can overwrite it.
    if (!ReplaceFileContents(PathOf(fileName), text))
        throw IniWriteError(fileName, SystemErrorText(errno));
}

} // namespace

// The name is already Windows-1251 and is joined as it is; only the literal and the reason are
// converted from UTF-8.
IniWriteError::IniWriteError(std::string_view fileName, std::string_view reasonUtf8)
    : std::runtime_error(Utf8ToCp1251("Не удалось записать файл ") + std::string(fileName)
        + (reasonUtf8.empty() ? "" : ": " + Utf8ToCp1251(reasonUtf8)))
{ }

TCustomIniFile::TCustomIniFile(std::string fileName)
    : m_fileName(std::move(fileName))
{ }

std::int32_t TCustomIniFile::ReadInteger(
    std::string_view section, std::string_view key, std::int32_t defaultValue)
{
    // A missing key comes back as "", which is no number, so it ends in the default too. "0x1F"
    // becomes "$1F" and gives 31, while a bare "0x" is left alone.
    std::string text = ReadString(section, key, "");
    if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X")))
        text.replace(0, 2, "$");
    return ParseInteger(text).value_or(defaultValue);
}

bool TCustomIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue)
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteInteger(
    std::string_view section, std::string_view key, std::int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void TCustomIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(std::string_view section)
{
    return ReadLines(FileName()).SectionExists(section);
}

std::string TIniFile::ReadString(
    std::string_view section, std::string_view key, std::string_view defaultValue)
{
    return ReadLines(FileName()).Value(section, key).value_or(std::string(defaultValue));
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    std::string text;
    // Only Unreadable stops the write; a missing file gives an empty text, so the first write
    // creates the file with its section and key.
    if (ReadWholeFile(PathOf(FileName()), text) == FileState::Unreadable)
        throw IniWriteError(FileName(), kUnreadable);
    IniLines lines = IniLines::Parse(text);
    lines.SetValue(section, key, value);
    ReplaceFile(FileName(), lines.Text());
}

TMemIniFile::TMemIniFile(std::string fileName)
    : TCustomIniFile(std::move(fileName))
{
    std::string text;
    m_unreadable = ReadWholeFile(PathOf(FileName()), text) == FileState::Unreadable;
    m_lines = IniLines::Parse(text);
}

bool TMemIniFile::SectionExists(std::string_view section) { return m_lines.SectionExists(section); }

std::string TMemIniFile::ReadString(
    std::string_view section, std::string_view key, std::string_view defaultValue)
{
    return m_lines.Value(section, key).value_or(std::string(defaultValue));
}

void TMemIniFile::WriteString(
    std::string_view section, std::string_view key, std::string_view value)
{
    m_lines.SetValue(section, key, value);
}

void TMemIniFile::UpdateFile()
{
    // Goes by the state found at creation: m_lines was then built without the file's real content,
    // and writing it would wipe the settings there.
    if (m_unreadable)
        throw IniWriteError(FileName(), kUnreadable);
    ReplaceFile(FileName(), m_lines.Text());
}

} // namespace quillmere
