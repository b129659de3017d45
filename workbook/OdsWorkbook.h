#pragma once

#include <filesystem>
#include <memory>

#include "workbook/WorkbookSource.h"
#include "workbook/ZipArchive.h"

namespace quillmere {

// The .ods reader. Throws WorksheetError when the file is not of its format or is broken.
std::unique_ptr<WorkbookSource> OpenOdsWorkbook(const std::filesystem::path& file);

// OpenOdsWorkbook for an archive already opened, from a file or from memory.
std::unique_ptr<WorkbookSource> OpenOdsWorkbook(ZipArchive archive);

} // namespace quillmere
