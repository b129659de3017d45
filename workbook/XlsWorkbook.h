#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "workbook/WorkbookSource.h"

namespace quillmere {

// The .xls reader: a BIFF8 or BIFF5 book in an OLE2 container, one under the default password
// decrypted; an .xlsx package that the container holds encrypted is read as .xlsx. Throws
// WorkbookReadError when the file is no such book, needs another password, or is broken.
std::unique_ptr<WorkbookSource> OpenXlsWorkbook(const std::filesystem::path& file);

// The same on bytes already in memory, for tests and fuzzing: the whole OLE2 file, which must
// outlive the book (its stream is read from there as it is reached), or the BIFF Workbook
// stream alone, which is copied. Both fail as OpenXlsWorkbook does.
std::unique_ptr<WorkbookSource> OpenXlsWorkbookFromBytes(std::string_view fileBytes);
std::unique_ptr<WorkbookSource> OpenBiffWorkbookStream(std::string_view stream);

} // namespace quillmere
