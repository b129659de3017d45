/*
 * Picks a workbook reader by the file's first bytes and answers cell queries from one selected
 * sheet. Calls go in the order open, select, query, quit: opening sets m_source, selecting records
 * an index and a name, and the first query starts m_sheet. Cell queries pass through Sheet(row),
 * which waits for that row and puts the sheet's name before a failure. A running sheet is stopped
 * before its source is searched again or released, and m_repairs is refreshed at that stop.
 */
#include "workbook/WorkbookFile.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <fstream>

#include "engine/Cp1251.h"
#include "workbook/OdsWorkbook.h"
#include "workbook/ReadFailure.h"
#include "workbook/XlsWorkbook.h"
#include "workbook/XlsxWorkbook.h"
#include "workbook/ZipArchive.h"

namespace quillmere {

namespace {
constexpr std::array<unsigned char, 8> kOle2Magic
    = { 0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1 };

std::unique_ptr<WorkbookSource> OpenByContent(const std::filesystem::path& file)
{
    // With an error code these queries return false instead of throwing filesystem_error, so a
    // path that cannot be examined still ends in a WorkbookReadError.
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        throw WorkbookReadError(ReadFailureKind::FileUnavailable, "файл не найден");
    if (std::filesystem::is_directory(file, ec))
        throw WorkbookReadError(ReadFailureKind::FileUnavailable, "это папка, а не файл");
    // A pipe or a device could block the read below, or never end.
    if (!std::filesystem::is_regular_file(file, ec))
        throw WorkbookReadError(ReadFailureKind::FileUnavailable, "не обычный файл");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw WorkbookReadError(ReadFailureKind::FileUnavailable, "файл не открывается для чтения");
    std::array<char, 8> head {};
    in.read(head.data(), head.size());
    // A file under 8 bytes fails the read, but the count still tells what arrived: 3 bytes can
    // match the zip test, 0 bytes match nothing.
    const auto got = static_cast<std::size_t>(in.gcount());
    in.close();
    // Compared as unsigned: where char is signed, the byte 0xD0 is -48 and would never equal 208.
    if (got == head.size()
        && std::equal(head.begin(), head.end(), kOle2Magic.begin(),
            [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; }))
        return OpenXlsWorkbook(file);
    // Two bytes only suggest a zip archive; DetectZipWorkbook decides whether it holds a book.
    if (got >= 2 && head[0] == 'P' && head[1] == 'K') {
        switch (DetectZipWorkbook(file)) {
        case ZipWorkbookKind::Xlsx:
            return OpenXlsxWorkbook(file);
        case ZipWorkbookKind::Ods:
            return OpenOdsWorkbook(file);
        case ZipWorkbookKind::Unknown:
            break;
        }
        throw WorkbookReadError(
            ReadFailureKind::NotAWorkbook, "не книга: архив zip без книги Excel или OpenDocument");
    }
    throw WorkbookReadError(ReadFailureKind::NotAWorkbook, "не книга: формат файла не распознан");
}

std::string Quoted(std::string_view cp1251) { return "«" + Cp1251ToUtf8(cp1251) + "»"; }
} // namespace

void WorkbookFile::OpenWorkbookCopy(std::string_view fileName)
{
    ReleaseApplication();
    // Cleared after the release, because StopSheet in it fills m_repairs from the previous book.
    m_repairs = {};
    const std::filesystem::path file(Cp1251ToUtf8(fileName));
    try {
        m_source = OpenByContent(file);
        m_repairs = m_source->Repairs();
    } catch (const std::exception&) {
        RethrowWithContext("книга " + Quoted(fileName) + ": ");
    }
}

void WorkbookFile::SelectWorksheet(std::string_view sheetName)
{
    if (!m_source)
        throw WorksheetError("книга не открыта");
    // Cleared before the search, so that a failed selection leaves no sheet chosen rather than the
    // previous one.
    m_sheetIndex.reset();
    m_sheetFailure = nullptr;
    // Joins the previous sheet's reader thread before FindSheet uses the same source.
    StopSheet();
    const std::string wanted = FoldCase(sheetName);
    std::optional<FoundSheet> found;
    try {
        found = m_source->FindSheet(
            [&wanted](const SheetEntry& sheet) { return FoldCase(sheet.name) == wanted; });
    } catch (const WorkbookReadError&) {
        // A book that lists its sheets among the cells can be found damaged while the sheet is
        // sought: that fails the read of the sheet, as damage inside the sheet does.
        m_sheetFailure = std::current_exception();
        // Only marks a sheet as chosen: Sheet rethrows m_sheetFailure before it would use the
        // index.
        m_sheetIndex = 0;
        m_sheetName = std::string(sheetName);
        return;
    }
    if (!found)
        throw WorksheetError("в книге нет листа " + Quoted(sheetName));
    const SheetEntry& sheet = found->entry;
    if (sheet.kind == SheetKind::Chart)
        throw WorksheetError("лист " + Quoted(sheet.name) + " - диаграмма, а не рабочий лист");
    if (sheet.kind != SheetKind::Worksheet)
        throw WorksheetError("лист " + Quoted(sheet.name) + " - не рабочий лист");
    m_sheetIndex = found->index;
    m_sheetName = sheet.name;
}

void WorkbookFile::RethrowForSheet() { RethrowWithContext("лист " + Quoted(m_sheetName) + ": "); }

const SheetStore& WorkbookFile::Sheet(int row)
{
    try {
        if (!m_sheet) {
            if (!m_source || !m_sheetIndex)
                throw WorksheetError("лист не выбран");
            if (m_sheetFailure)
                std::rethrow_exception(m_sheetFailure);
            // Assigned only on success; after a throw m_sheet stays null and the next query tries
            // again.
            m_sheet = m_source->StreamSheet(*m_sheetIndex, m_limits);
        }
        return m_sheet->Through(row);
    } catch (const std::exception&) {
        // With no sheet chosen there is no name to put before the message.
        if (!m_source || !m_sheetIndex)
            throw;
        RethrowForSheet();
    }
}

std::string WorkbookFile::CellText(int row, int column)
{
    return std::string(Sheet(row).Text(row, column));
}

std::string_view WorkbookFile::CellTextView(int row, int column, std::string&)
{
    return Sheet(row).Text(row, column);
}

void WorkbookFile::RowTextViews(
    int row, int firstColumn, std::span<std::string_view> texts, std::vector<std::string>&)
{
    Sheet(row).RowTexts(row, firstColumn, texts);
}

double WorkbookFile::CellColumnWidth(int row, int column)
{
    const SheetStore& sheet = Sheet(row);
    sheet.Text(row, column); // the row is checked against the edge as well
    return sheet.ColumnWidth(column);
}

double WorkbookFile::CellFontSize(int row, int column) { return Sheet(row).Font(row, column).size; }

bool WorkbookFile::CellBold(int row, int column) { return Sheet(row).Font(row, column).bold; }

int WorkbookFile::LastUsedRow()
{
    // Row 0 is outside the sheet, so this creates m_sheet without waiting for rows.
    Sheet(0);
    try {
        return m_sheet->LastUsedRow();
    } catch (const std::exception&) {
        RethrowForSheet();
    }
}

int WorkbookFile::EstimatedLastRow() { return m_sheet ? m_sheet->EstimatedLastRow() : 0; }

// The row limit of the store, not the last row in use.
int WorkbookFile::LastRow() { return Sheet(0).MaxRows(); }

void WorkbookFile::KeepRows(int firstKept, int alsoKept)
{
    if (m_sheet)
        m_sheet->KeepRows(firstKept, alsoKept);
}

bool WorkbookFile::QuitApplication(const std::function<bool()>& cancelled)
{
    bool read = true;
    if (m_sheet) {
        try {
            read = m_sheet->ReadToEnd(cancelled);
        } catch (const std::exception&) {
            RethrowForSheet();
        }
    }
    // Reached after a cancelled read too, but not after a failed one, which leaves the book open
    // until it is released.
    ReleaseApplication();
    return read;
}

std::string WorkbookFile::RepairsSummary() const
{
    if (!m_sheet)
        return m_repairs.Summary();
    // While the sheet is read: what was mended in the rows read so far (the opening included).
    const ReadRepairs& soFar = m_sheet->RepairsSoFar();
    ReadRepairs repairs = soFar.Any() ? soFar : m_repairs;
    // Noted on a local copy, so that repeated calls do not add the same cut texts twice.
    repairs.Note(Repair::LongCellText, m_sheet->CutTextsSoFar());
    return repairs.Summary();
}

void WorkbookFile::StopSheet() noexcept
{
    if (!m_sheet)
        return;
    // Stop waits for the reader thread, so the source's repairs are final when they are read
    // below.
    const std::uint64_t cut = m_sheet->Stop();
    m_sheet.reset();
    try {
        m_repairs = m_source->Repairs();
        m_repairs.Note(Repair::LongCellText, cut);
    } catch (...) { // only the summary of what was mended is lost
    }
}

void WorkbookFile::ReleaseApplication() noexcept
{
    StopSheet();
    m_sheetIndex.reset();
    m_sheetFailure = nullptr;
    m_sheetName.clear();
    // Goes last, since StopSheet still reads its repairs; m_repairs stays for RepairsSummary.
    m_source.reset();
}

} // namespace quillmere
