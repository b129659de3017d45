// The cell formats of an .xlsx book as one sheet's store sees them, and the sheet's columns.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "workbook/ReadRepairs.h"
#include "workbook/SheetStore.h"
#include "workbook/XlsxStyles.h"
#include "workbook/XmlValues.h"

namespace quillmere {

class XlsxSheetFormats final {
public:
    // Sets the store's default font to that of format 0 when the book has formats. The store,
    // the formats and the repairs must outlive it.
    XlsxSheetFormats(
        SheetStore& store, const std::vector<CellFormat>& formats, ReadRepairs& repairs)
        : m_store(store)
        , m_repairs(repairs)
        , m_formats(formats)
        , m_formatFonts(formats.size(), -1)
    {
        if (!formats.empty())
            m_store.SetDefaultFont(FontOfFormat(0));
    }

    // The store's font of a format; the store's default font when the workbook has no styles.
    SheetStore::FontId FontOfFormat(std::size_t format)
    {
        if (format >= m_formats.size())
            return SheetStore::FontId { 0 };
        if (m_formatFonts[format] < 0) {
            const SheetStore::FontId id = m_store.AddFont(m_formats[format].font);
            m_formatFonts[format] = id;
        }
        return static_cast<SheetStore::FontId>(m_formatFonts[format]);
    }

    // The format of an `s` attribute; a cell without one has the default format, and so has one
    // that names a format the book lacks (s="" among them), as a repair.
    std::size_t FormatIndex(const std::string_view* style)
    {
        if (!style)
            return 0;
        long long index = 0;
        if (!ParseXmlInteger(*style, index) || index < 0
            || (static_cast<std::size_t>(index) >= m_formats.size() && index != 0)) {
            m_repairs.Note(Repair::UnknownCellFormat);
            return 0;
        }
        return static_cast<std::size_t>(index);
    }

    CellFont FontOf(std::size_t format) const
    {
        return format < m_formats.size() ? m_formats[format].font : CellFont {};
    }

    bool IsDate(std::size_t format) const
    {
        return format < m_formats.size() && m_formats[format].isDate;
    }

    // A <sheetFormatPr>: the default width of the columns.
    void DefaultWidth(const char** attributes);
    // A <col>: the width, or hiding, and the font of the columns it spans.
    void Column(const char** attributes);

private:
    SheetStore& m_store;
    ReadRepairs& m_repairs;
    const std::vector<CellFormat>& m_formats;
    std::vector<int> m_formatFonts; // the store's font of each format, -1 until needed
};

} // namespace quillmere
