// The FONT records of a BIFF book by index, as cell formats and rich-text runs name them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/BiffRecords.h"
#include "workbook/SheetStore.h"

namespace quillmere {

class XlsFonts final {
public:
    // The next FONT record. The format skips the index 4; it holds a copy of the font after it,
    // which is what a writer that forgot the gap means by it. Fonts past the 16-bit index that
    // records use are dropped.
    void Add(CellFont font)
    {
        if (m_fonts.size() == 4)
            m_fonts.push_back(font);
        if (m_fonts.size() <= kMaxRecordIndex)
            m_fonts.push_back(font);
    }

    std::size_t Size() const { return m_fonts.size(); }
    bool Has(std::uint32_t index) const { return index < m_fonts.size(); }
    // Throws WorksheetError naming the index when the book has no such font.
    const CellFont& At(std::uint32_t index) const
    {
        if (index >= m_fonts.size())
            ThrowDamaged("ссылка на несуществующий шрифт " + std::to_string(index));
        return m_fonts[index];
    }

private:
    std::vector<CellFont> m_fonts;
};

} // namespace quillmere
