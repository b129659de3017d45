// Feeds the .ods reader either a whole file (an input that starts like a zip) or the XML of two
// parts, separated by a NUL byte: content.xml and styles.xml, packed into a document whose other
// parts are fixed. Every table is loaded and its cells read. A WorksheetError is the expected
// answer to bad input; anything else escaping, or a sanitizer report, is a bug.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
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

// A sheet read on from where the list's scan stopped gives what a read from the start of the part
// gives (the list then read whole, so that no scan is left to go on from), or fails as it does.
void ExpectTheSameSheetWhereTheListStopped(const std::string& package)
{
    using namespace quillmere;
    const auto lazy = OpenOdsWorkbook(ZipArchive::FromBytes(package));
    const auto found
        = lazy->FindSheet([](const SheetEntry& sheet) { return sheet.name.size() % 2 == 1; });
    if (!found)
        return;
    const auto whole = OpenOdsWorkbook(ZipArchive::FromBytes(package));
    try {
        (void)whole->Sheets();
    } catch (const WorksheetError&) {
        return;
    }
    const auto load = [](WorkbookSource& book, std::size_t index) -> std::optional<SheetStore> {
        try {
            return book.LoadSheet(index);
        } catch (const WorksheetError&) {
            return std::nullopt;
        }
    };
    const std::optional<SheetStore> there = load(*lazy, found->index);
    const std::optional<SheetStore> fromStart = load(*whole, found->index);
    if (there.has_value() != fromStart.has_value())
        std::abort();
    for (int row = 1; there && row <= 32; ++row) {
        for (int column = 1; column <= 8; ++column) {
            if (there->Text(row, column) != fromStart->Text(row, column)
                || !(there->Font(row, column) == fromStart->Font(row, column)))
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quillmere;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        const bool zip = bytes.compare(0, 2, "PK") == 0;
        const std::string package = zip ? bytes : fuzz::OdsPackage(bytes);
        const auto book = OpenOdsWorkbook(ZipArchive::FromBytes(package));
        ExpectTheSameSheetWhereTheListStopped(package);
        ExpectTheSameSheetFoundLazily(*book);
        fuzz::ReadEverySheet(*book, 16384, 4);
    } catch (const WorksheetError&) { }
    return 0;
}
