#pragma once

// What every reader's fuzz target does once a workbook has opened: load each worksheet and read
// its cells, fonts and the widest column. A WorksheetError is the expected answer to bad input.
#include <algorithm>
#include <cstddef>
#include <limits>

#include "engine/WorksheetAccess.h"
#include "workbook/WorkbookSource.h"

namespace quillmere::fuzz {

inline volatile std::size_t sink; // keeps the reads of the cells from being optimised away

inline void ReadEverySheet(WorkbookSource& book, int lastColumn,
    std::size_t maxSheets = std::numeric_limits<std::size_t>::max())
{
    const std::size_t count = std::min(book.Sheets().size(), maxSheets);
    for (std::size_t i = 0; i < count; ++i) {
        if (book.Sheets()[i].kind != SheetKind::Worksheet)
            continue;
        try {
            const SheetStore sheet = book.LoadSheet(i);
            for (int row = 1; row <= 32; ++row)
                for (int column = 1; column <= 8; ++column)
                    sink = sheet.Text(row, column).size() + sheet.Font(row, column).bold;
            sink = static_cast<std::size_t>(sheet.ColumnWidth(lastColumn));
        } catch (const WorksheetError&) { }
    }
}

} // namespace quillmere::fuzz
