// The globals of a BIFF Workbook stream: what every sheet of the book shares, and its sheet list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/BiffStream.h"
#include "workbook/BiffText.h"
#include "workbook/ReadRepairs.h"
#include "workbook/WorkbookSource.h"
#include "workbook/XlsFonts.h"
#include "workbook/XlsSharedStrings.h"

namespace quillmere {

// A cell format (XF record): the indexes of its font and number format.
struct XlsCellFormat {
    std::uint16_t font = 0;
    std::uint16_t format = 0;
};

struct XlsGlobals {
    BiffTextForm textForm;
    bool date1904 = false;
    XlsFonts fonts;
    std::vector<XlsCellFormat> cellFormats;              // by XF index
    std::unordered_map<std::uint16_t, bool> dateFormats; // by custom FORMAT id: shows a date
    XlsSharedStrings sharedStrings;
    std::vector<SheetEntry> sheets;
    std::vector<std::uint32_t> sheetOffsets; // of each sheet's BOF in the stream, as sheets
    // Past the globals' EOF: a sheet listed at an offset before it lies in the globals, which
    // are no sheet (and whose shared string table was let go once read).
    std::size_t globalsEnd = 0;
    ReadRepairs repairs; // the damage mended in the globals

    // Throws WorksheetError naming the index when the book has no such cell format.
    const XlsCellFormat& CellFormatAt(std::uint32_t index) const;
};

// Reads the globals from the start of `stream` up to their EOF, and tells each listed worksheet
// from a macro or dialog sheet by the sheet's own first records. The pages of the shared string
// table are given back as it is read: the sheets need only their own bytes. Throws
// WorksheetError for a stream that is no BIFF5 or BIFF8 book, an encrypted one, or damage.
XlsGlobals ReadXlsGlobals(BiffStream& stream);

} // namespace quillmere
