// Feeds the .xlsx reader either a whole file (an input that starts like a zip) or the XML of three
// parts, separated by NUL bytes: the first worksheet, the shared strings and the styles, packed
// into a workbook whose other parts are fixed. Every worksheet is loaded and its cells read. A
// WorksheetError is the expected answer to bad input; anything else escaping, or a sanitizer
// report, is a bug.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/WorksheetAccess.h"
#include "fuzz/ReadEverySheet.h"
#include "fuzz/StoredZip.h"
#include "workbook/XlsxWorkbook.h"

namespace {

constexpr const char* kContentTypes
    = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
constexpr const char* kRootRels
    = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
constexpr const char* kWorkbook = "<workbook xmlns:r=\"r\"><workbookPr date1904=\"1\"/><sheets>"
                                  "<sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/><sheet "
                                  "name=\"B\" sheetId=\"2\" r:id=\"rId2\"/>"
                                  "</sheets></workbook>";
constexpr const char* kWorkbookRels
    = "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"/xl/sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"x/chartsheet\" Target=\"sheet2.xml\"/>"
      "<Relationship Id=\"rId3\" Type=\"x/sharedStrings\" Target=\"strings.xml\"/>"
      "<Relationship Id=\"rId4\" Type=\"x/styles\" Target=\"styles.xml\"/></Relationships>";

std::string Package(const std::string& input)
{
    const auto parts = quillmere::fuzz::SplitAtNul(input, 3);
    return quillmere::fuzz::StoredZip({ { "[Content_Types].xml", kContentTypes },
        { "_rels/.rels", kRootRels }, { "xl/workbook.xml", kWorkbook },
        { "xl/_rels/workbook.xml.rels", kWorkbookRels }, { "xl/sheet1.xml", parts[0] },
        { "xl/strings.xml", parts[1] }, { "xl/styles.xml", parts[2] } });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quillmere;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        const bool zip = bytes.compare(0, 2, "PK") == 0;
        const auto book = OpenXlsxWorkbook(ZipArchive::FromBytes(zip ? bytes : Package(bytes)));
        fuzz::ReadEverySheet(*book, 16384);
    } catch (const WorksheetError&) { }
    return 0;
}
