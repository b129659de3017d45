// One table of an .ods content.xml read into the store: rows, cells, repeats, fonts and widths.
#pragma once

#include <cstddef>

#include "workbook/OdsStyles.h"
#include "workbook/OdsTableRead.h"
#include "workbook/ReadRepairs.h"
#include "workbook/SheetStore.h"
#include "workbook/ZipArchive.h"

namespace quillmere {

// The edge of an .ods sheet.
inline constexpr int kOdsMaxRows = 1048576;
inline constexpr int kOdsMaxColumns = 16384;

// Reads the table of that index (from 0, in content.xml's order) into the store: cells, their
// fonts, column widths and merged areas. False when content.xml has no such table; throws
// WorksheetError for a damaged part. The tables before it are only scanned (TableNameScanner
// tells where it starts), the ones after it not read at all. A cell's text past
// SheetStore::kMaxCellText is cut there and noted in `repairs`, once for the cell however often
// it repeats. `progress`, when given, is kept up to date. Given `place` (see
// TableNameScan::TakePlace), the read goes on from there instead of from the part's start.
bool ReadOdsTable(const ZipArchive& archive, const OdsStyles& styles, std::size_t tableIndex,
    SheetStore& store, ReadRepairs& repairs, OdsReadProgress* progress = nullptr,
    SheetPlace* place = nullptr);

} // namespace quillmere
