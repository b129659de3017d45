#pragma once

#include <memory>
#include <string>

#include "workbook/WorkbookSource.h"

namespace quillmere {

// The .xls reader on bytes already in memory, for tests and fuzzing: the whole OLE2 file, or the
// BIFF Workbook stream alone. Both fail as OpenXlsWorkbook does.
std::unique_ptr<WorkbookSource> OpenXlsWorkbookFromBytes(std::string fileBytes);
std::unique_ptr<WorkbookSource> OpenBiffWorkbookStream(std::string stream);

} // namespace quillmere
