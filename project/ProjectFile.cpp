#include "project/ProjectFile.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "engine/Cp1251.h"
#include "project/PatchedIniFiles.h"
#include "project/SettingsCatalogue.h"

namespace quillmere {

ErrorCode LoadProjectFile(std::string_view fileName, RunParameters& params)
{
    try {
        std::error_code error;
        if (!std::filesystem::is_regular_file(Cp1251ToUtf8(fileName), error))
            return ErrorCode::IniFileNotFound;
        // One reading of the file for all keys: a save running meanwhile cannot mix two versions.
        TMemIniFile ini { std::string(fileName) };
        if (!ini.SectionExists(kExcelValuesSection) || !ini.SectionExists(kHtmlValuesSection))
            return ErrorCode::BadIniFormat;
        RunParameters loaded = params;
        for (const SettingEntry& entry : SettingsCatalogue()) {
            ApplyDefault(entry, entry.loadDefault, loaded);
            if (auto* text = std::get_if<std::string RunParameters::*>(&entry.field)) {
                loaded.*(*text) = ini.ReadString(entry.section, entry.key, loaded.*(*text));
                if (entry.kind == SettingKind::Choice)
                    loaded.*(*text) = CanonicalChoice(entry, loaded.*(*text));
            } else if (auto* number = std::get_if<std::int32_t RunParameters::*>(&entry.field))
                loaded.*(*number) = ini.ReadInteger(entry.section, entry.key, loaded.*(*number));
            else if (auto* flag = std::get_if<bool RunParameters::*>(&entry.field))
                loaded.*(*flag) = ini.ReadBool(entry.section, entry.key, loaded.*(*flag));
        }
        params = std::move(loaded);
        return ErrorCode::Success;
    } catch (const std::exception&) { // out of memory on a huge file: no project file for us
        return ErrorCode::BadIniFormat;
    }
}

void WriteProjectFile(std::string_view fileName, const RunParameters& params)
{
    // The whole new text is built first and replaces the old file in one step.
    TMemIniFile ini { std::string(fileName) };
    for (const SettingEntry& entry : SettingsCatalogue()) {
        if (auto* text = std::get_if<std::string RunParameters::*>(&entry.field))
            ini.WriteString(entry.section, entry.key, params.*(*text));
        else if (auto* number = std::get_if<std::int32_t RunParameters::*>(&entry.field))
            ini.WriteInteger(entry.section, entry.key, params.*(*number));
        else if (auto* flag = std::get_if<bool RunParameters::*>(&entry.field))
            ini.WriteBool(entry.section, entry.key, params.*(*flag));
    }
    ini.UpdateFile();
}

} // namespace quillmere
