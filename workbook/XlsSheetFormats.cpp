// The cell formats of a BIFF book as one sheet's store sees them.
#include "workbook/XlsSheetFormats.h"

#include "workbook/CellValues.h"

namespace quillmere {

namespace {
// Cells with no format of their own take the default cell format.
constexpr std::size_t kDefaultCellFormat = 15;
} // namespace

XlsSheetFormats::XlsSheetFormats(const XlsGlobals& globals, SheetStore& store, ReadRepairs& repairs)
    : m_globals(globals)
    , m_repairs(repairs)
    , m_default(globals.cellFormats.size() > kDefaultCellFormat ? kDefaultCellFormat : 0)
    , m_fonts(globals.cellFormats.size(), -1)
    , m_dates(globals.cellFormats.size(), false)
{
    const std::vector<XlsCellFormat>& formats = globals.cellFormats;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (globals.fonts.Has(formats[i].font))
            m_fonts[i] = store.AddFont(globals.fonts.At(formats[i].font));
        const auto custom = globals.dateFormats.find(formats[i].format);
        m_dates[i] = custom != globals.dateFormats.end() ? custom->second
                                                         : IsDateFormatId(formats[i].format);
    }
    if (formats.size() > kDefaultCellFormat && m_fonts[kDefaultCellFormat] >= 0)
        store.SetDefaultFont(static_cast<SheetStore::FontId>(m_fonts[kDefaultCellFormat]));
    else if (!formats.empty() && m_fonts[0] >= 0)
        store.SetDefaultFont(static_cast<SheetStore::FontId>(m_fonts[0]));
    else if (globals.fonts.Size() > 0)
        store.SetDefaultFont(store.AddFont(globals.fonts.At(0)));
}

std::uint16_t XlsSheetFormats::Known(std::uint16_t xf) const
{
    if (xf < m_fonts.size())
        return xf;
    m_globals.CellFormatAt(m_default); // throws when there are none
    m_repairs.Note(Repair::UnknownCellFormat);
    return m_default;
}

} // namespace quillmere
