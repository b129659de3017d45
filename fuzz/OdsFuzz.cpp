// Feeds the .ods reader either a whole file (an input that starts like a zip) or the XML of two
// parts, separated by a NUL byte: content.xml and styles.xml, packed into a document whose other
// parts are fixed. Every table is loaded and its cells read. A WorksheetError is the expected
// answer to bad input; anything else escaping, or a sanitizer report, is a bug.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/WorksheetAccess.h"
#include "fuzz/Packages.h"
#include "fuzz/ReadEverySheet.h"
#include "workbook/OdsWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quillmere;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        const bool zip = bytes.compare(0, 2, "PK") == 0;
        const auto book
            = OpenOdsWorkbook(ZipArchive::FromBytes(zip ? bytes : fuzz::OdsPackage(bytes)));
        fuzz::ReadEverySheet(*book, 16384, 4);
    } catch (const WorksheetError&) { }
    return 0;
}
