// A worksheet of a BIFF Workbook stream, read into a SheetStore.
#pragma once

#include <cstddef>

#include "workbook/BiffStream.h"
#include "workbook/ReadRepairs.h"
#include "workbook/SheetStore.h"
#include "workbook/XlsGlobals.h"

namespace quillmere {

// Reads sheet `sheet` (an index into globals.sheets) of `stream` into a finished store, 65,536
// rows by 256 columns; the bytes of the stream behind the reading are let go of as it goes. The
// shared strings in `globals` keep what they learn of their fonts for the next sheet. Small
// damage is mended and counted in `repairs`; other damage throws WorksheetError.
SheetStore ReadXlsSheet(
    BiffStream& stream, XlsGlobals& globals, std::size_t sheet, ReadRepairs& repairs);

} // namespace quillmere
