#pragma once

#include <memory>

#include "workbook/WorkbookSource.h"
#include "workbook/ZipArchive.h"

namespace quillmere {

// OpenXlsxWorkbook for an archive already opened, from a file or from memory.
std::unique_ptr<WorkbookSource> OpenXlsxWorkbook(ZipArchive archive);

} // namespace quillmere
