// Feeds the .xlsx reader either a whole file (an input that starts like a zip) or the XML of three
// parts, separated by NUL bytes: the first worksheet, the shared strings and the styles, packed
// into a workbook whose other parts are fixed. Every worksheet is loaded and its cells read. A
// WorksheetError is the expected answer to bad input; anything else escaping, or a sanitizer
// report, is a bug.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/WorksheetAccess.h"
#include "fuzz/Packages.h"
#include "fuzz/ReadEverySheet.h"
#include "workbook/XlsxWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quillmere;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        const bool zip = bytes.compare(0, 2, "PK") == 0;
        const auto book
            = OpenXlsxWorkbook(ZipArchive::FromBytes(zip ? bytes : fuzz::XlsxPackage(bytes)));
        fuzz::ReadEverySheet(*book, 16384);
    } catch (const WorksheetError&) { }
    return 0;
}
