#pragma once

#include <string>
#include <string_view>

#include "engine/RunParameters.h"
#include "engine/Tools.h"

namespace quillmere {

// Reads the project file at `fileName` (Windows-1251) into the record: every setting, each with
// its load default when missing or unreadable, values whole whatever their length. Returns
// Success, IniFileNotFound when no file is there (a folder is no file), or BadIniFormat when
// the ExcelValues or HtmlValues section holds no key; on a failure the record is unchanged.
// Nothing escapes.
ErrorCode LoadProjectFile(std::string_view fileName, RunParameters& params);

// Writes every setting into the file at `fileName` (Windows-1251) in catalogue order, creating
// it when missing. An existing file keeps its other lines and sections, and its keys keep their
// places. The new text replaces the old file in one step, so a failure leaves the old file
// intact; it throws IniWriteError ("Не удалось записать файл", the name and the reason).
void WriteProjectFile(std::string_view fileName, const RunParameters& params);

// A path as a project holds it (the workbook, the output folder), taken from the folder of the
// project file when it is relative, so that a project and its files can move together. An
// empty or absolute path, or a project without a file, gives the path as it is. Windows-1251.
std::string ProjectRelativePath(std::string_view path, std::string_view projectFileName);

} // namespace quillmere
