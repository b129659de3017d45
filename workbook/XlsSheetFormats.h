// The cell formats of a BIFF book as one sheet's store sees them: a store font and a date flag
// each.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "workbook/SheetStore.h"
#include "workbook/XlsGlobals.h"

namespace quillmere {

class XlsSheetFormats final {
public:
    // Adds the font of every cell format to `store` and sets its default font: that of the
    // default cell format 15, else of format 0, else the book's first font.
    XlsSheetFormats(const XlsGlobals& globals, SheetStore& store);

    // The font of a cell in format `xf`. Throws WorksheetError for a format the book lacks or
    // one whose font it lacks, which fails only when a cell uses it.
    SheetStore::FontId FontOf(std::uint16_t xf) const
    {
        const XlsCellFormat& format = m_globals.CellFormatAt(xf);
        if (m_fonts[xf] < 0)
            m_globals.fonts.At(format.font); // throws, naming the font
        return static_cast<SheetStore::FontId>(m_fonts[xf]);
    }
    // The same for the formats of rows and columns, which leave a bad one out instead.
    std::optional<SheetStore::FontId> KnownFontOf(std::uint16_t xf) const
    {
        if (xf >= m_fonts.size() || m_fonts[xf] < 0)
            return std::nullopt;
        return static_cast<SheetStore::FontId>(m_fonts[xf]);
    }
    // `xf` is one FontOf accepted.
    bool ShowsDate(std::uint16_t xf) const { return m_dates[xf]; }

private:
    const XlsGlobals& m_globals;
    std::vector<int> m_fonts; // by cell format: the store's font, or -1 for a bad font index
    std::vector<bool> m_dates;
};

} // namespace quillmere
