#pragma once

#include <memory>

#include "workbook/WorkbookSource.h"
#include "workbook/ZipArchive.h"

namespace quillmere {

// OpenOdsWorkbook for an archive already opened, from a file or from memory.
std::unique_ptr<WorkbookSource> OpenOdsWorkbook(ZipArchive archive);

} // namespace quillmere
