#pragma once

// What every reader's fuzz target does once a workbook has opened: load each worksheet and read
// its cells, fonts and the widest column, then read it once more as it streams, through the
// smallest hand-over, and abort on any cell that differs. A WorksheetError is the expected answer
// to bad input; a streamed sheet may also refuse rows that come out of order.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "engine/WorksheetAccess.h"
#include "workbook/WorkbookSource.h"

namespace quillmere::fuzz {

inline volatile std::size_t sink; // keeps the reads of the cells from being optimised away

inline void CompareStreamed(WorkbookSource& book, std::size_t index, const SheetStore& loaded)
{
    // Rows out of order are refused once the reader finds them, and the rows before may then
    // differ already: a difference counts only when the sheet reads to its end without that.
    int differs = 0;
    try {
        const auto streamed = book.StreamSheet(index, StreamLimits { 1, 1, 1 });
        const int last = std::min(loaded.LastUsedRow() + 1, std::min(loaded.MaxRows(), 4096));
        for (int row = 1; row <= last && differs == 0; ++row) {
            const SheetStore& rows = streamed->Through(row);
            for (int column = 1; column <= std::min(8, loaded.MaxColumns()); ++column)
                if (rows.Text(row, column) != loaded.Text(row, column)
                    || !(rows.Font(row, column) == loaded.Font(row, column))
                    || rows.ColumnWidth(column) != loaded.ColumnWidth(column))
                    differs = row;
            streamed->KeepRows(row, 1);
        }
        streamed->ReadToEnd();
    } catch (const WorksheetError& e) {
        if (std::string(e.what()).find("не по порядку") != std::string::npos)
            return;
        std::fprintf(stderr, "the streamed sheet failed, the loaded one did not: %s\n", e.what());
        std::abort();
    }
    if (differs != 0) {
        std::fprintf(stderr, "the streamed sheet differs in row %d\n", differs);
        std::abort();
    }
}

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
            CompareStreamed(book, i, sheet);
        } catch (const WorksheetError&) { }
    }
}

} // namespace quillmere::fuzz
