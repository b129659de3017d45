#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/SmallPackages.h"
#include "workbook/XlsxSheet.h"
#include "workbook/ZipArchive.h"

namespace quillmere {
namespace {

constexpr const char* kPart = "xl/sheet1.xml";
constexpr const char* kMerges
    = "<mergeCells count=\"2\"><mergeCell ref=\"A1:C1\"/><mergeCell ref=\"B3:B4\"/></mergeCells>";

// The areas as "first:last" corners, or the message the read failed with.
std::string Outcome(const std::string& sheet, CellsRead cells)
{
    const ZipArchive archive = ZipArchive::FromBytes(XlsxPackage(sheet, "<sst/>", "<styleSheet/>"));
    const std::atomic<bool> cancel = false;
    try {
        std::string text;
        for (const MergedArea& area : ReadXlsxMergedAreas(archive, kPart, cancel, cells))
            text += std::to_string(area.firstRow) + "," + std::to_string(area.firstColumn) + ":"
                + std::to_string(area.lastRow) + "," + std::to_string(area.lastColumn) + " ";
        return text;
    } catch (const std::exception& error) {
        return std::string("failed: ") + error.what();
    }
}

std::string Rows(int count)
{
    std::string rows;
    for (int row = 1; row <= count; ++row) {
        const std::string r = std::to_string(row);
        rows += "<row r=\"" + r + "\">\n<c r=\"A" + r + "\" t=\"inlineStr\"><is><t>т" + r
            + "</t></is></c></row>\n";
    }
    return rows;
}

TEST(XlsxMergedAreas, PassingOverTheCellsFindsWhatTheFullParseFinds)
{
    const std::string rows = Rows(3);
    const std::string data = "<sheetData>" + rows + "</sheetData>";
    const std::string m = kMerges;
    const std::vector<std::string> sheets = {
        "<worksheet>" + data + m + "</worksheet>",
        "<worksheet>" + m + data + "</worksheet>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<x:worksheet xmlns:x=\"urn:x\">\n<x:sheetData "
        "a=\">\">"
            + rows + "</x:sheetData >\n<x:mergeCells><x:mergeCell ref=\"C2:D9\"/></x:mergeCells>"
            + "</x:worksheet>",
        // Text and markup in the cells that a look by bytes could take for what it is not.
        "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>mergeCell ref=\"A1:B2\" "
        "&lt;!-- ?&gt;</t></is></c></row></sheetData>"
            + m + "</worksheet>",
        "<worksheet><sheetData><row><c><is><t>sheetData</t></is></c></row></sheetData>" + m
            + "</worksheet>",
        "<worksheet><sheetData><!-- </sheetData>" + m + " -->" + rows + "</sheetData></worksheet>",
        "<worksheet><sheetData><row><c><is><t><![CDATA[</sheetData>" + m + "]]></t></is></c></row>"
            + "</sheetData><mergeCells><mergeCell ref=\"E5:F6\"/></mergeCells></worksheet>",
        "<worksheet><sheetData><?pi </sheetData>" + m + "?></sheetData></worksheet>",
        "<worksheet><sheetData><mergeCell ref=\"A1:B2\"/><sheetData/><mergeCell ref=\"C1:D2\"/>"
        "</sheetData>"
            + m + "</worksheet>",
        "<worksheet><!-- <sheetData> --><sheetData/>" + m + "</worksheet>",
        "<worksheet><sheetData/>" + m + "</worksheet>",
        "<worksheet>" + m + "</worksheet>",
        std::string("\xEF\xBB\xBF") + "<worksheet>" + data + m + "</worksheet>",
        // Not in UTF-8: the full parse reads them.
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?><worksheet><sheetData><row><c><is><t>"
        "\xF2</t></is></c></row></sheetData>"
            + m + "</worksheet>",
        std::string("\xFF\xFE<\0w\0/\0>\0", 10),
        // Damage before, after and at the end of the cells: the same message, on the same line.
        "<worksheet><cols><col></cols>" + data + m + "</worksheet>",
        "<worksheet>" + data + "<mergeCells><mergeCell ref=\"A1:B2\">\n</mergeCells></worksheet>",
        "<worksheet>" + data + "</sheetDat></worksheet>",
        "<worksheet>" + data + "</sheetDataX>" + m + "</worksheet>",
        "<worksheet>" + data,
        "<worksheet><sheetData>" + rows,
        "<worksheet><sheetData",
        "",
    };
    for (const std::string& sheet : sheets) {
        SCOPED_TRACE(sheet);
        EXPECT_EQ(Outcome(sheet, CellsRead::SkipWherePlain), Outcome(sheet, CellsRead::Parse));
    }
}

TEST(XlsxMergedAreas, SeesMarkupAndTheNameAtEveryPlaceInTheCells)
{
    // The cells are passed over many bytes at a time: a comment, an instruction, a name that
    // only starts like the sheet data's, and the end itself, each after cells of every length.
    const std::string m = kMerges;
    const char* const marks[] = { "<!-- </sheetData><mergeCells/> -->", "<?pi </sheetData> ?>",
        "<row><c t=\"inlineStr\"><is><t>shoes</t></is></c></row>", "" };
    for (const char* mark : marks) {
        for (std::size_t length = 0; length < 140; ++length) {
            const std::string sheet = "<worksheet><sheetData><row><c><v>" + std::string(length, '7')
                + "</v></c></row>" + mark + Rows(2) + "</sheetData>" + m + "</worksheet>";
            SCOPED_TRACE(sheet);
            EXPECT_EQ(Outcome(sheet, CellsRead::SkipWherePlain), Outcome(sheet, CellsRead::Parse));
        }
    }
}

TEST(XlsxMergedAreas, FindsTheEndOfTheCellsWhereverTheReadsSplitIt)
{
    // The end tag at every offset around the first read's end, with rows on many lines, plain and
    // with a long prefix. The cells are damaged so that only a read that passed over them all
    // gives the areas: the full parse is never taken.
    for (const std::string prefix : { "", "spreadsheetml:" }) {
        const std::string head = "<" + prefix + "worksheet xmlns" + (prefix.empty() ? "" : ":")
            + prefix.substr(0, prefix.size() - (prefix.empty() ? 0 : 1)) + "=\"urn:x\"><" + prefix
            + "sheetData><row><c><<v>1</c></row>" + Rows(3000);
        ASSERT_LT(head.size(), std::size_t { 256 } << 10);
        for (std::size_t split = 0; split < 40; ++split) {
            const std::string filler((std::size_t { 256 } << 10) - head.size() - 60 + split, 'x');
            const std::string sheet = head + "<row><c><is><t>" + filler + "</t></is></c></row></"
                + prefix + "sheetData><" + prefix + "mergeCells><" + prefix
                + "mergeCell ref=\"A1:C1\"/></" + prefix + "mergeCells></" + prefix + "worksheet>";
            SCOPED_TRACE(prefix + std::to_string(split));
            EXPECT_EQ(Outcome(sheet, CellsRead::SkipWherePlain), "1,1:1,3 ");
        }
    }
}

TEST(XlsxMergedAreas, LeavesTheCheckOfTheCellsToTheSheetsOwnRead)
{
    // Shows that the cells were passed over: the full parse refuses them.
    const std::string sheet = std::string("<worksheet><sheetData><row><c><<v>1</c></sheetData>")
        + kMerges + "</worksheet>";
    EXPECT_EQ(Outcome(sheet, CellsRead::SkipWherePlain), "1,1:1,3 3,2:4,2 ");
    EXPECT_NE(Outcome(sheet, CellsRead::Parse).find("failed: "), std::string::npos);
}

} // namespace
} // namespace quillmere
