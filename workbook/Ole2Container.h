// The Workbook stream of an OLE2 compound file, the container of .xls books (libgsf behind it).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillmere {

// The bytes of the Workbook stream (BIFF8) or, without one, the Book stream (BIFF5); stream
// names match without regard to case. Throws WorksheetError for a file that is no OLE2
// container or holds neither stream ("не книга Excel"), an encrypted .xlsx, a damaged
// container, or a stream past 512 MiB.
std::string ReadOle2WorkbookStream(const std::filesystem::path& file);
// The same for a whole file already in memory.
std::string ReadOle2WorkbookStreamFromBytes(std::string_view fileBytes);

} // namespace quillmere
