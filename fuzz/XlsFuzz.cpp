// Feeds the .xls reader whole OLE2 files (when the input starts with the OLE2 signature) or bare
// BIFF Workbook streams, then loads every worksheet and reads its cells. A WorksheetError is the
// expected answer to bad input; anything else escaping, or a sanitizer report, is a bug.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/WorksheetAccess.h"
#include "fuzz/ReadEverySheet.h"
#include "workbook/XlsWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quillmere;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        const bool ole2 = bytes.compare(0, 4, "\xD0\xCF\x11\xE0") == 0;
        const auto book = ole2 ? OpenXlsWorkbookFromBytes(bytes) : OpenBiffWorkbookStream(bytes);
        fuzz::ReadEverySheet(*book, 256);
    } catch (const WorksheetError&) { }
    return 0;
}
