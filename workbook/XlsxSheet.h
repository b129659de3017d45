#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "workbook/CellValues.h"
#include "workbook/ReadRepairs.h"
#include "workbook/SheetStore.h"
#include "workbook/XlsxStyles.h"
#include "workbook/XmlHandler.h"
#include "workbook/ZipArchive.h"

namespace quillmere {

// The worksheet part of an .xlsx: its cells, fonts, widths and merged areas into a SheetStore.

// The edge of an .xlsx sheet.
inline constexpr int kXlsxMaxRows = 1048576;
inline constexpr int kXlsxMaxColumns = 16384;

// "B3" gives row 3, column 2; false for anything else or past the sheet's edge.
bool ParseCellReference(std::string_view reference, int& row, int& column);

// The number of the row being read, for the references of its cells, which nearly always repeat
// it: those need no second parse.
class KnownRow final {
public:
    // The row's number as written and its value; forgotten unless written as plain digits of a
    // row within the sheet.
    void Set(std::string_view rowNumber, int row);
    void Forget() { m_size = 0; }
    // As the free function.
    bool ParseCellReference(std::string_view reference, int& row, int& column) const;

private:
    char m_digits[7] = {};
    std::size_t m_size = 0;
    int m_row = 0;
};

class MergedAreaList;
// A <mergeCell> into `merges`; a reference that names no area is left out.
void AddMergedArea(const XmlAttributes& attributes, MergedAreaList& merges);

// What reading a worksheet part leaves for the workbook to finish once the shared strings are in.
struct XlsxSheetRead {
    std::vector<MergedArea> merges;
};

// A worksheet part parsed from its bytes, fed in order, into a store, as ReadXlsxSheet reads it.
// Failures as ReadXlsxSheet's.
class XlsxSheetParser final {
public:
    XlsxSheetParser(std::string_view partName, SheetStore& store,
        const std::vector<CellFormat>& formats, bool date1904, ReadRepairs& repairs);
    ~XlsxSheetParser();
    XlsxSheetParser(const XlsxSheetParser&) = delete;
    XlsxSheetParser& operator=(const XlsxSheetParser&) = delete;

    // False once nothing more of the part is needed (the rest is then not read).
    bool Feed(std::string_view bytes);
    void Finish();
    // Whether every byte fed is parsed and the parse stands between two rows of the cells' area
    // inside the same elements as `other`: a parse of the same part that is fed what follows
    // after `other`'s bytes reads it as this one would.
    bool BetweenRowsAs(const XlsxSheetParser& other) const;
    XlsxSheetRead Take();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Reads the worksheet part into the store; cells of shared strings are left pending for
// SheetStore::ResolvePendingCells. Throws WorksheetError for a damaged part; what it mends is
// noted in `repairs`.
XlsxSheetRead ReadXlsxSheet(const ZipArchive& archive, std::string_view part, SheetStore& store,
    const std::vector<CellFormat>& formats, bool date1904, ReadRepairs& repairs);

// How ReadXlsxMergedAreas reads the cells: passed over by bytes in a UTF-8 part where they hold no
// comment, CDATA section or instruction (the markup before and after them is parsed with all
// checks; the cells themselves are left to ReadXlsxSheet), or parsed like the rest.
enum class CellsRead { SkipWherePlain, Parse };

// Only the merged areas of a worksheet part, the same whichever way the cells are read; it ends
// early, with what it has, once `cancel` is set.
std::vector<MergedArea> ReadXlsxMergedAreas(const ZipArchive& archive, std::string_view part,
    const std::atomic<bool>& cancel, CellsRead cells = CellsRead::SkipWherePlain);
// The same by passing over the cells only: nothing where that cannot be done and the part needs
// the full parse. The entry's CRC is left to ReadXlsxSheet.
std::optional<std::vector<MergedArea>> ReadXlsxMergedAreasPastCells(
    const ZipArchive& archive, std::string_view part, const std::atomic<bool>& cancel);

} // namespace quillmere
