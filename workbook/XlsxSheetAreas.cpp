// The worksheet part's cell references and merged areas, apart from its cells.
#include "workbook/XlsxSheet.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "workbook/MergedAreas.h"
#include "workbook/XmlParts.h"
#include "workbook/XmlValues.h"

namespace quillmere {

namespace {

constexpr int kMaxRows = kXlsxMaxRows;
constexpr int kMaxColumns = kXlsxMaxColumns;

// Only the merged areas of a worksheet part, taken where the sheet handler takes them: outside the
// cells and outside the sheet data, up to the end of the first list of them.
class MergedAreasHandler final : public XmlHandler {
public:
    explicit MergedAreasHandler(const std::atomic<bool>& cancel)
        : m_cancel(cancel)
    { }
    void StartTag(std::string_view name, const XmlAttributes& attributes) override
    {
        const std::string_view local = LocalName(name);
        if (m_cancel.load(std::memory_order_relaxed))
            RequestStop();
        else if (m_inCell)
            return;
        else if (m_inSheetData)
            m_inCell = local == "c";
        else if (local == "sheetData")
            m_inSheetData = true;
        else if (local == "mergeCell")
            AddMergedArea(attributes, merges);
    }
    void EndElement(std::string_view name) override
    {
        const std::string_view local = LocalName(name);
        if (m_inCell)
            m_inCell = local != "c";
        else if (local == "sheetData")
            m_inSheetData = false;
        else if (local == "mergeCells")
            RequestStop();
    }
    void Text(std::string_view) override { }

    MergedAreaList merges { kMaxRows, kMaxColumns };

private:
    const std::atomic<bool>& m_cancel;
    bool m_inSheetData = false;
    bool m_inCell = false;
};

} // namespace

namespace {

// The number of letters that start the reference, with the column they name; 0 when there are
// none, more than three, or they name a column past the sheet's edge.
inline std::size_t ColumnLetters(std::string_view reference, int& column)
{
    const char* p = reference.data();
    const char* const lettersEnd = p + std::min<std::size_t>(reference.size(), 4);
    column = 0;
    for (; p < lettersEnd; ++p) {
        // Setting bit 5 folds upper case to lower case and moves no other byte onto a letter.
        const unsigned letter = (static_cast<unsigned char>(*p) | 0x20u) - 'a';
        if (letter >= 26)
            break;
        column = column * 26 + static_cast<int>(letter) + 1;
    }
    const std::size_t letters = static_cast<std::size_t>(p - reference.data());
    return letters > 3 || column > kMaxColumns ? 0 : letters;
}

// Whether the `size` bytes (at most 8) at `a` and `b` are equal: from four bytes on by two words
// that overlap, since a call of memcmp would cost more than the compare.
inline bool SameShortBytes(const char* a, const char* b, std::size_t size)
{
    if (size >= 4) {
        std::uint32_t a0, a1, b0, b1;
        std::memcpy(&a0, a, 4);
        std::memcpy(&a1, a + size - 4, 4);
        std::memcpy(&b0, b, 4);
        std::memcpy(&b1, b + size - 4, 4);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

} // namespace

bool ParseCellReference(std::string_view reference, int& row, int& column)
{
    const std::size_t letters = ColumnLetters(reference, column);
    if (letters == 0 || letters == reference.size())
        return false;
    row = 0;
    for (const char c : reference.substr(letters)) {
        const unsigned digit = static_cast<unsigned char>(c) - unsigned { '0' };
        if (digit > 9)
            return false;
        row = row * 10 + static_cast<int>(digit);
        if (row > kMaxRows)
            return false;
    }
    return row >= 1;
}

void KnownRow::Set(std::string_view rowNumber, int row)
{
    m_size = 0;
    // Only digits that ParseCellReference reads as this very row: no blanks, sign or leading 0.
    if (rowNumber.empty() || rowNumber.size() > sizeof m_digits || rowNumber[0] == '0' || row < 1
        || row > kMaxRows)
        return;
    for (const char c : rowNumber) {
        if (c < '0' || c > '9')
            return;
    }
    std::copy(rowNumber.begin(), rowNumber.end(), m_digits);
    m_size = rowNumber.size();
    m_row = row;
}

bool KnownRow::ParseCellReference(std::string_view reference, int& row, int& column) const
{
    // One capital letter and the row's digits: nearly every reference of a sheet of few columns.
    if (m_size != 0 && reference.size() == m_size + 1) {
        const unsigned letter = static_cast<unsigned char>(reference[0]) - unsigned { 'A' };
        if (letter < 26 && SameShortBytes(m_digits, reference.data() + 1, m_size)) {
            column = static_cast<int>(letter) + 1;
            row = m_row;
            return true;
        }
    }
    const std::size_t letters = ColumnLetters(reference, column);
    if (letters != 0 && m_size != 0 && reference.size() - letters == m_size
        && SameShortBytes(m_digits, reference.data() + letters, m_size)) {
        row = m_row;
        return true;
    }
    return quillmere::ParseCellReference(reference, row, column);
}

void AddMergedArea(const XmlAttributes& attributes, MergedAreaList& merges)
{
    const std::string_view* const ref = attributes.Find("ref");
    const std::string_view reference = ref ? *ref : std::string_view();
    const std::size_t colon = reference.find(':');
    MergedArea area {};
    if (colon == std::string_view::npos
        || !ParseCellReference(reference.substr(0, colon), area.firstRow, area.firstColumn)
        || !ParseCellReference(reference.substr(colon + 1), area.lastRow, area.lastColumn))
        return;
    merges.Add(area.firstRow, area.firstColumn, area.lastRow, area.lastColumn);
}

std::vector<MergedArea> ReadXlsxMergedAreas(
    const ZipArchive& archive, std::string_view part, const std::atomic<bool>& cancel)
{
    MergedAreasHandler handler(cancel);
    ParseXmlEntry(archive, part, handler);
    return handler.merges.Take();
}

} // namespace quillmere
