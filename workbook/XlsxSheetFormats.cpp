/*
 * Turns a sheet's column attributes into widths and fonts in the store; a column's style goes
 * through the header's format lookup, which adds a format's font on first use and notes an unknown
 * format as a repair.
 */
#include "workbook/XlsxSheetFormats.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "workbook/CellValues.h"
#include "workbook/ReadFailure.h"
#include "workbook/XlsxSheet.h"

namespace quillmere {

void XlsxSheetFormats::DefaultWidth(const char** attributes)
{
    if (const auto stored = ParseXmlDouble(AttributeOr(attributes, "defaultColWidth"))) {
        m_store.SetDefaultColumnWidth(ColumnWidthFromStored(*stored));
    } else if (const auto base = ParseXmlDouble(AttributeOr(attributes, "baseColWidth"))) {
        // NaN fails this test too; a base of 10 gives 75 pixels, rounded up to 80.
        if (*base >= 0 && *base <= 255) {
            // Character widths plus padding, rounded up to whole 8-pixel steps.
            const double pixels = std::ceil((*base * 7 + 5) / 8) * 8;
            m_store.SetDefaultColumnWidth(ColumnWidthFromPixels(pixels));
        }
    }
}

void XlsxSheetFormats::Column(const char** attributes)
{
    const auto first = ParseXmlInteger(AttributeOr(attributes, "min"));
    const auto last = ParseXmlInteger(AttributeOr(attributes, "max"));
    if (!first || !last || *first < 1 || *first > *last || *first > kXlsxMaxColumns)
        return;
    // The checks above keep both casts in range and the span non-empty: min 5 with max 20000
    // becomes 5 to 16384.
    const int from = static_cast<int>(*first);
    const int to = static_cast<int>(std::min<long long>(*last, kXlsxMaxColumns));
    // Hiding is stored as width 0 and wins over a width given beside it.
    if (ParseXmlBool(FindAttribute(attributes, "hidden")).value_or(false))
        m_store.SetColumnWidth(from, to, 0);
    else if (const auto width = ParseXmlDouble(AttributeOr(attributes, "width")))
        m_store.SetColumnWidth(from, to, ColumnWidthFromStored(*width));
    if (const char* style = FindAttribute(attributes, "style")) {
        const std::string_view value = style;
        m_store.SetColumnFont(from, to, FontOfFormat(FormatIndex(&value)));
    }
}

} // namespace quillmere
