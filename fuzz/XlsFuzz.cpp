// Feeds the .xls reader whole OLE2 files (when the input starts with the OLE2 signature) or bare
// BIFF Workbook streams, then loads every worksheet and reads its cells. A WorksheetError is the
// expected answer to bad input; anything else escaping, or a sanitizer report, is a bug.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/WorksheetAccess.h"
#include "workbook/XlsWorkbook.h"

namespace {
volatile std::size_t sink; // keeps the reads of the cells from being optimised away
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quillmere;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        const bool ole2 = bytes.compare(0, 4, "\xD0\xCF\x11\xE0") == 0;
        const auto book = ole2 ? OpenXlsWorkbookFromBytes(bytes) : OpenBiffWorkbookStream(bytes);
        for (std::size_t i = 0; i < book->Sheets().size(); ++i) {
            if (book->Sheets()[i].kind != SheetKind::Worksheet)
                continue;
            try {
                const SheetStore sheet = book->LoadSheet(i);
                for (int row = 1; row <= 32; ++row)
                    for (int column = 1; column <= 8; ++column)
                        sink = sheet.Text(row, column).size() + sheet.Font(row, column).bold;
                sink = static_cast<std::size_t>(sheet.ColumnWidth(256));
            } catch (const WorksheetError&) { }
        }
    } catch (const WorksheetError&) { }
    return 0;
}
