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
    // default cell format 15, else of format 0, else the book's first font. Repairs are counted
    // in `repairs`.
    XlsSheetFormats(const XlsGlobals& globals, SheetStore& store, ReadRepairs& repairs);

    // The cell format a cell in format `xf` shows: `xf`, or for a format the book lacks the
    // default one, as a repair. Throws WorksheetError when the book has no formats at all.
    std::uint16_t Known(std::uint16_t xf) const;
    // The font of a cell in format `xf` (Known). Throws WorksheetError for a format whose font
    // the book lacks, which fails only when a cell uses it.
    SheetStore::FontId FontOf(std::uint16_t xf) const
    {
        xf = Known(xf);
        if (m_fonts[xf] < 0)
            m_globals.fonts.At(m_globals.cellFormats[xf].font); // throws, naming the font
        return static_cast<SheetStore::FontId>(m_fonts[xf]);
    }
    // The same for the formats of rows and columns, which leave a bad one out instead.
    std::optional<SheetStore::FontId> KnownFontOf(std::uint16_t xf) const
    {
        if (xf >= m_fonts.size() || m_fonts[xf] < 0)
            return std::nullopt;
        return static_cast<SheetStore::FontId>(m_fonts[xf]);
    }
    // `xf` is one FontOf accepted; these count no repair again.
    bool ShowsDate(std::uint16_t xf) const { return m_dates[Substitute(xf)]; }
    std::uint16_t BookFontOf(std::uint16_t xf) const
    {
        return m_globals.cellFormats[Substitute(xf)].font;
    }

private:
    std::uint16_t Substitute(std::uint16_t xf) const
    {
        return xf < m_fonts.size() ? xf : m_default;
    }

    const XlsGlobals& m_globals;
    ReadRepairs& m_repairs;
    std::uint16_t m_default = 0; // the format that stands in for one the book lacks
    std::vector<int> m_fonts;    // by cell format: the store's font, or -1 for a bad font index
    std::vector<bool> m_dates;
};

} // namespace quillmere
