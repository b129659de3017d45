#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "project/IniLines.h"

namespace quillmere {

// A failure to update an INI file. The message, Windows-1251 like the name itself, is
// "Не удалось записать файл <name>: <reason>" (`reasonUtf8`; without it when empty).
class IniWriteError : public std::runtime_error {
public:
    explicit IniWriteError(std::string_view fileName, std::string_view reasonUtf8 = {});
};

// An INI file of Windows-1251 text. Section and key names match without regard to letter case;
// a value reads without the blanks at its ends and without one pair of enclosing quotes (see
// IniLines). File names are Windows-1251, as the project holds them.
class TCustomIniFile {
public:
    explicit TCustomIniFile(std::string fileName);
    virtual ~TCustomIniFile() = default;

    const std::string& FileName() const { return m_fileName; }

    // True when the section holds at least one key.
    virtual bool SectionExists(std::string_view section) = 0;
    // The whole value, with no length limit; `defaultValue` when the key is missing.
    virtual std::string ReadString(
        std::string_view section, std::string_view key, std::string_view defaultValue)
        = 0;
    // Replaces the key's value where it stands, or adds the key to its section, adding the
    // section (and the file) when missing. Throws IniWriteError.
    virtual void WriteString(std::string_view section, std::string_view key, std::string_view value)
        = 0;
    // Makes every write so far part of the file. Throws IniWriteError.
    virtual void UpdateFile() = 0;

    // A text of more than two characters that begins with "0x" or "0X" is read as "$" and the
    // rest; then a decimal number, or a hexadecimal one after "$" (see ParseInteger). An empty or
    // unreadable text gives the default.
    std::int32_t ReadInteger(
        std::string_view section, std::string_view key, std::int32_t defaultValue);
    // ReadInteger with 1 or 0 as default; any number but 0 is true.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

private:
    std::string m_fileName;
};

// Works on the file itself: each read reads the file as it is at that moment, each write
// updates it at once. Nothing is read or tested at creation. A missing or unreadable file reads
// as an empty one.
class TIniFile final : public TCustomIniFile {
public:
    using TCustomIniFile::TCustomIniFile;

    bool SectionExists(std::string_view section) override;
    std::string ReadString(
        std::string_view section, std::string_view key, std::string_view defaultValue) override;
    void WriteString(
        std::string_view section, std::string_view key, std::string_view value) override;
    void UpdateFile() override { } // every write is in the file already
};

// Reads the file once, at creation (a missing file counts as empty), and keeps the writes in
// memory until UpdateFile puts the whole new text in place of the old file at once: written to a
// temporary file in the same folder, flushed to disk and renamed, keeping the old file's
// permissions. When that fails the old file stays as it was. A file that exists but cannot be
// read reads as empty and is never replaced.
class TMemIniFile final : public TCustomIniFile {
public:
    explicit TMemIniFile(std::string fileName);

    bool SectionExists(std::string_view section) override;
    std::string ReadString(
        std::string_view section, std::string_view key, std::string_view defaultValue) override;
    void WriteString(
        std::string_view section, std::string_view key, std::string_view value) override;
    void UpdateFile() override;

private:
    IniLines m_lines;
    bool m_unreadable = false; // the file exists but could not be read, so it must not be replaced
};

} // namespace quillmere
