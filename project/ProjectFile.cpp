/*
 * Loads and saves the settings record as an ini file, driven by the rows of SettingsCatalogue, so
 * both directions use the same sections, keys and field types. Loading checks the file, fills a
 * copy of the record row by row and hands it over only at the end; failures come back as an
 * ErrorCode. Saving puts each field into the ini object and writes once, and its exceptions go on
 * to the caller. ProjectRelativePath resolves stored paths without touching the disk or the stored
 * text.
 */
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
        // SiteValues is not asked for: a file without it still loads, its site settings taking
        // their load defaults.
        if (!ini.SectionExists(kExcelValuesSection) || !ini.SectionExists(kHtmlValuesSection))
            return ErrorCode::BadIniFormat;
        // The work goes into a copy, so an exception halfway through the rows leaves the caller's
        // record as it was.
        RunParameters loaded = params;
        for (const SettingEntry& entry : SettingsCatalogue()) {
            // The load default goes in first because the reads below pass the field's present
            // value as their fallback. Without this step a missing FirstRow would keep the number
            // of the project open before instead of becoming 0.
            ApplyDefault(entry, entry.loadDefault, loaded);
            VisitField(entry, loaded,
                Overloaded {
                    [&](std::string& text) {
                        text = ini.ReadString(entry.section, entry.key, text);
                        if (entry.kind == SettingKind::Choice)
                            text = CanonicalChoice(entry, text);
                    },
                    [&](std::int32_t& number) {
                        number = ini.ReadInteger(entry.section, entry.key, number);
                    },
                    [&](bool& flag) { flag = ini.ReadBool(entry.section, entry.key, flag); },
                });
        }
        params = std::move(loaded);
        return ErrorCode::Success;
    } catch (const std::exception&) { // out of memory on a huge file: no project file for us
        return ErrorCode::BadIniFormat;
    }
}

std::string ProjectRelativePath(std::string_view path, std::string_view projectFileName)
{
    const std::filesystem::path given(Cp1251ToUtf8(path));
    // An absolute path must be caught here, and a project without a file has no folder to start
    // from.
    if (path.empty() || given.is_absolute() || projectFileName.empty())
        return std::string(path);
    const std::filesystem::path folder
        = std::filesystem::path(Cp1251ToUtf8(projectFileName)).parent_path();
    // The result is normalised by its text alone: "../in/book.xls" in the project
    // "/data/shop/a.ini" gives "/data/in/book.xls".
    return Utf8ToCp1251((folder / given).lexically_normal().string());
}

void WriteProjectFile(std::string_view fileName, const RunParameters& params)
{
    // The whole new text is built first and replaces the old file in one step.
    TMemIniFile ini { std::string(fileName) };
    for (const SettingEntry& entry : SettingsCatalogue()) {
        VisitField(entry, params,
            Overloaded {
                [&](const std::string& text) { ini.WriteString(entry.section, entry.key, text); },
                [&](std::int32_t number) { ini.WriteInteger(entry.section, entry.key, number); },
                [&](bool flag) { ini.WriteBool(entry.section, entry.key, flag); },
            });
    }
    // Up to this call the loop has changed only the ini object in memory.
    ini.UpdateFile();
}

} // namespace quillmere
