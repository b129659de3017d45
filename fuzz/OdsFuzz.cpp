// Feeds the .ods reader either a whole file (an input that starts like a zip) or the XML of two
// parts, separated by a NUL byte: content.xml and styles.xml, packed into a document whose other
// parts are fixed. Every table is loaded and its cells read. A WorksheetError is the expected
// answer to bad input; anything else escaping, or a sanitizer report, is a bug.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/WorksheetAccess.h"
#include "fuzz/Packages.h"
#include "fuzz/ReadEverySheet.h"
#include "workbook/OdsWorkbook.h"

namespace {

// The list of tables read only as far as a sheet sought finds the sheet the whole list shows.
void ExpectTheSameSheetFoundLazily(quillmere::WorkbookSource& book)
{
    using quillmere::SheetEntry;
    const auto odd = [](const SheetEntry& sheet) { return sheet.name.size() % 2 == 1; };
    const auto found = book.FindSheet(odd);
    const std::vector<SheetEntry>& sheets = book.Sheets();
    const auto first = std::find_if(sheets.begin(), sheets.end(), odd);
    const bool same = found
        ? first != sheets.end() && found->index == static_cast<std::size_t>(first - sheets.begin())
            && found->entry.name == first->name
        : first == sheets.end();
    if (!same)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quillmere;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        const bool zip = bytes.compare(0, 2, "PK") == 0;
        const auto book
            = OpenOdsWorkbook(ZipArchive::FromBytes(zip ? bytes : fuzz::OdsPackage(bytes)));
        ExpectTheSameSheetFoundLazily(*book);
        fuzz::ReadEverySheet(*book, 16384, 4);
    } catch (const WorksheetError&) { }
    return 0;
}
