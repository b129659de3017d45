#include "workbook/XlsxSheetRanges.h"

#include <exception>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/SmallPackages.h"
#include "workbook/SheetStream.h"
#include "workbook/XlsxSheet.h"
#include "workbook/XlsxWorkbook.h"
#include "workbook/ZipArchive.h"

namespace quillmere {
namespace {

constexpr const char* kPart = "xl/sheet1.xml";
constexpr int kDumpColumns = 4;

// Takes every batch into a window store on the reading thread, as the stream's queue would.
class WindowSink final : public SheetStore::RowSink {
public:
    void Take(SheetStore::Rows&& rows) override
    {
        std::vector<std::string> texts; // alive until the window has copied them
        window.TakeRows(std::move(rows),
            [&texts](SheetStore&, std::span<SheetStore::PendingCell> cells) {
                texts.reserve(cells.size());
                for (SheetStore::PendingCell& cell : cells) {
                    texts.push_back("s" + std::to_string(cell.pending));
                    cell.text = texts.back();
                }
            },
            {});
    }
    SheetStore window { kXlsxMaxRows, kXlsxMaxColumns };
};

const std::vector<CellFormat> kFormats = { {}, { { 14, true }, false }, { { 9, false }, true } };

// What a read gives: each row's texts and fonts up to the last row taken (or 60), the first
// columns' widths and the repairs; or the failure's message.
std::string Dump(const SheetStore& window, const ReadRepairs& repairs, const std::string& failure)
{
    // How far the rows went on before a failure hangs on where batches end: the run fails
    // whole either way.
    if (!failure.empty())
        return "failed: " + failure;
    std::string dump;
    const int last = std::min(window.RowsTaken(), 60);
    for (int row = 1; row <= last; ++row) {
        for (int column = 1; column <= kDumpColumns; ++column) {
            const CellFont font = window.Font(row, column);
            dump += std::string(window.Text(row, column)) + "/" + std::to_string(font.size)
                + (font.bold ? "b" : "") + " ";
        }
        dump += "\n";
    }
    for (int column = 1; column <= kDumpColumns; ++column)
        dump += std::to_string(window.ColumnWidth(column)) + " ";
    return dump + "\n" + repairs.Summary() + " taken " + std::to_string(window.RowsTaken());
}

// The sheet read on one thread, or in ranges of `rangeBytes` on three threads, in batches of
// `batchRows`.
std::string Read(const std::string& sheet, std::size_t rangeBytes, int batchRows = 2)
{
    const ZipArchive archive = ZipArchive::FromBytes(XlsxPackage(sheet, "<sst/>", "<styleSheet/>"));
    WindowSink sink;
    SheetStore store(kXlsxMaxRows, kXlsxMaxColumns);
    store.HandRowsOn(sink, batchRows);
    ReadRepairs repairs;
    std::string failure;
    try {
        if (rangeBytes == 0)
            ReadXlsxSheet(archive, kPart, store, kFormats, false, repairs);
        else
            ReadXlsxSheetInRanges(
                archive, kPart, store, kFormats, false, repairs, { rangeBytes, 3 });
        store.Finish();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    return Dump(sink.window, repairs, failure);
}

std::string NumberedRows(int from, int to, const std::string& between = "\n")
{
    std::string rows;
    for (int row = from; row <= to; ++row) {
        const std::string r = std::to_string(row);
        rows += "<row r=\"" + r + "\" spans=\"1:3\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>т"
            + r + "</t></is></c><c r=\"B" + r + "\" s=\"1\"><v>" + r + ".5</v></c><c r=\"C" + r
            + "\" t=\"s\"><v>" + r + "</v></c></row>" + between;
    }
    return rows;
}

std::string Sheet(
    const std::string& rows, const std::string& head = "", const std::string& tail = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
           "xmlns=\"urn:s\">"
           "<dimension ref=\"A1:C40\"/><sheetFormatPr defaultColWidth=\"11\"/><cols><col min=\"2\" "
           "max=\"3\" width=\"20\" style=\"1\"/></cols>"
        + head + "<sheetData>\n" + rows + "</sheetData>" + tail + "</worksheet>";
}

TEST(XlsxSheetRanges, ReadsWhatOneThreadReads)
{
    const std::string rows = NumberedRows(1, 40);
    const std::string long1 = std::string((std::size_t { 1 } << 20) + 100, 'x');
    const std::vector<std::string> sheets = {
        Sheet(rows),
        Sheet(""),
        Sheet(NumberedRows(1, 1)),
        // Rows without numbers take theirs from the rows before, wherever the ranges are cut.
        Sheet("<row><c><v>1</v></c></row><row spans=\"1:2\"><c><v>2</v></c><c><v>3</v></c></row>"
            + NumberedRows(5, 9) + "<row><c t=\"inlineStr\"><is><t>x</t></is></c></row>"
            + NumberedRows(12, 20) + "<row/><row><c><v>7</v></c></row>"),
        // An attribute whose value looks like a row number, and a row tag that is no tag.
        Sheet(NumberedRows(1, 4) + "<row x=\" r='9' \"><c><v>1</v></c></row>" + "<rows/>"
            + NumberedRows(6, 9)),
        // Rows in comments, CDATA sections and instructions between and inside the rows.
        Sheet(NumberedRows(1, 5) + "<!-- " + NumberedRows(30, 33) + " -->" + NumberedRows(6, 9)
            + "<?pi " + NumberedRows(40, 42) + "?>" + NumberedRows(10, 12)),
        Sheet(NumberedRows(1, 5) + "<row r=\"6\"><c r=\"A6\" t=\"inlineStr\"><is><t><![CDATA["
            + NumberedRows(30, 33) + "]]></t></is></c></row>" + NumberedRows(7, 12)),
        Sheet(NumberedRows(1, 5)
            + "<row r=\"6\"><c r=\"A6\" t=\"inlineStr\"><is><t>a</t><row r=\"7\">"
            + "</row></is></c></row>" + NumberedRows(8, 12)),
        // Rows out of order, twice, and a cell of a later row: where batches end decides whether
        // one thread refuses them.
        Sheet(NumberedRows(1, 10) + NumberedRows(4, 5) + NumberedRows(11, 14)),
        Sheet(NumberedRows(1, 10) + NumberedRows(10, 12)),
        Sheet(NumberedRows(1, 3) + "<row r=\"4\"><c r=\"A9\"><v>9</v></c></row>"
            + NumberedRows(5, 12)),
        Sheet(NumberedRows(1, 3) + "<row r=\"4\"><c r=\"A2\"><v>9</v></c></row>"
            + NumberedRows(5, 12)),
        // Damage in a later range: the same message on the same line.
        Sheet(NumberedRows(1, 20) + "<row r=\"21\"><c r=\"A21\"><v>1</v></row>"
            + NumberedRows(22, 25)),
        Sheet(NumberedRows(1, 20) + "<row r=\"0\"/>" + NumberedRows(22, 25)),
        Sheet(NumberedRows(1, 20) + "<row r=\"21\"><c r=\"A21\" t=\"s\"><v>-1</v></c></row>"),
        Sheet(NumberedRows(1, 20) + "<row r=\"21\">\x01</row>" + NumberedRows(22, 25)),
        Sheet(NumberedRows(1, 20)).substr(0, 1500),
        Sheet(NumberedRows(1, 20) + "</sheetData><sheetData>" + NumberedRows(21, 25)),
        Sheet(NumberedRows(1, 20) + "</sheetData><other>" + NumberedRows(21, 25)
            + "</other><sheetData>"),
        // Mended in the ranges, and in the head (read on one thread then).
        Sheet(NumberedRows(1, 5)
            + "<row r=\"6\" s=\"2\" customFormat=\"1\"><c r=\"A6\" s=\"77\"><v>1</v>" + "</c></row>"
            + NumberedRows(7, 12)),
        Sheet(rows, "<cols><col min=\"1\" max=\"1\" style=\"99\"/></cols>"),
        // What follows the merged areas is not read, damaged or not.
        Sheet(rows, "", "<mergeCells><mergeCell ref=\"A2:B3\"/></mergeCells><junk") + "<",
        // A row longer than any range may grow to.
        Sheet(NumberedRows(1, 5) + "<row r=\"6\"><c r=\"A6\" t=\"inlineStr\"><is><t>" + long1
            + "</t></is></c></row>" + NumberedRows(7, 12)),
        // Names with a prefix hold no "<row": one range.
        "<x:worksheet xmlns:x=\"urn:s\"><x:sheetData><x:row r=\"1\"><x:c "
        "r=\"A1\"><x:v>1</x:v></x:c>"
        "</x:row></x:sheetData></x:worksheet>",
        std::string("<?xml version=\"1.0\" encoding=\"windows-1251\"?><worksheet><sheetData>")
            + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>\xF2</t></is></c></row>"
            + "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row></sheetData></worksheet>",
        "<worksheet><sheetData><c r=\"A1\"><v>1</v></c>" + rows + "</sheetData></worksheet>",
    };
    for (const std::string& sheet : sheets) {
        const std::string alone = Read(sheet, 0);
        for (const std::size_t rangeBytes : { 1, 97, 400, 5000 })
            EXPECT_EQ(Read(sheet, rangeBytes), alone) << rangeBytes << " " << sheet.substr(0, 600);
    }
}

TEST(XlsxSheetRanges, RowsOutOfOrderReadAsOneThreadReadsThemInBatchesOfAnySize)
{
    // One thread mends a row given twice within a batch it has not handed on, and refuses it
    // past one: the ranges must do the same wherever they are cut.
    const std::string again = "<row r=\"20\"><c r=\"A20\"><v>99</v></c></row>";
    const std::vector<std::string> sheets = {
        Sheet(NumberedRows(1, 50) + again + NumberedRows(51, 60)),
        Sheet(NumberedRows(1, 22) + again + NumberedRows(23, 60)),
        Sheet(NumberedRows(1, 60) + "<row r=\"58\"><c r=\"A58\"><v>99</v></c></row>"),
        Sheet(NumberedRows(1, 19) + "<row r=\"19\"><c r=\"A20\"><v>1</v></c></row>"
            + NumberedRows(20, 60)),
    };
    for (const std::string& sheet : sheets) {
        for (const int batchRows : { 1, 3, 7, 1000 }) {
            const std::string alone = Read(sheet, 0, batchRows);
            for (const std::size_t rangeBytes : { 1, 150, 900 })
                EXPECT_EQ(Read(sheet, rangeBytes, batchRows), alone)
                    << batchRows << " " << rangeBytes;
        }
    }
}

TEST(XlsxSheetRanges, StreamOfAWorkbookGivesTheLoadedSheet)
{
    // Shared strings, rich text, fonts of formats and rows, widths and merged areas, through the
    // stream's queue and window, with the room of each range's batch handed back.
    std::string rows;
    for (int row = 1; row <= 3000; ++row) {
        const std::string r = std::to_string(row);
        rows += "<row r=\"" + r + "\"" + (row % 7 == 0 ? " s=\"1\" customFormat=\"1\"" : "")
            + "><c r=\"A" + r + "\" t=\"s\"><v>" + std::to_string(row % 3) + "</v></c><c r=\"B" + r
            + "\" s=\"" + std::to_string(row % 2) + "\"><v>" + r + "</v></c></row>";
    }
    const std::string sheet = "<worksheet><cols><col min=\"2\" max=\"2\" width=\"30\"/></cols>"
                              "<sheetData>"
        + rows + "</sheetData><mergeCells><mergeCell ref=\"A10:B12\"/></mergeCells></worksheet>";
    const std::string strings = "<sst><si><t>a</t></si><si><r><rPr><b/><sz val=\"15\"/></rPr>"
                                "<t>b</t></r></si><si><t>c</t></si></sst>";
    const std::string styles = "<styleSheet><fonts><font><sz val=\"11\"/></font><font><b/><sz "
                               "val=\"13\"/></font></fonts><cellXfs><xf fontId=\"0\"/><xf "
                               "fontId=\"1\"/></cellXfs></styleSheet>";
    const std::string package = XlsxPackage(sheet, strings, styles);
    SheetRanges ranges;
    ranges.rangeBytes = 300;
    ranges.minPartBytes = 0;
    SetSheetRanges(ranges);
    const auto book = OpenXlsxWorkbook(ZipArchive::FromBytes(package));
    const SheetStore loaded = book->LoadSheet(0);
    const auto streamed = book->StreamSheet(0, StreamLimits { 16, 2048, 64 });
    for (int row = 1; row <= 3001; ++row) {
        const SheetStore& window = streamed->Through(row);
        for (int column = 1; column <= 3; ++column) {
            ASSERT_EQ(window.Text(row, column), loaded.Text(row, column)) << row << " " << column;
            ASSERT_EQ(window.Font(row, column), loaded.Font(row, column)) << row << " " << column;
        }
        ASSERT_EQ(window.ColumnWidth(2), loaded.ColumnWidth(2));
        streamed->KeepRows(row, 1);
    }
    streamed->ReadToEnd();
    SetSheetRanges(std::nullopt);
}

} // namespace
} // namespace quillmere
