#pragma once

#include <filesystem>
#include <memory>

#include "workbook/WorkbookSource.h"
#include "workbook/ZipArchive.h"

namespace quillmere {

// The .xlsx and .xlsm reader. Throws WorksheetError when the file is not of its format or is
// broken.
std::unique_ptr<WorkbookSource> OpenXlsxWorkbook(const std::filesystem::path& file);

// OpenXlsxWorkbook for an archive already opened, from a file or from memory.
std::unique_ptr<WorkbookSource> OpenXlsxWorkbook(ZipArchive archive);

} // namespace quillmere
