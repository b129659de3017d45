#pragma once

// Workbooks made around a few hand-written or fuzzed parts: a fixed .xlsx or .ods around them,
// packed in a real container. Header-only and free of GoogleTest, so tests and fuzz targets share
// it.
#include <string>

#include "tests/support/StoredZip.h"

namespace quillmere {

namespace small_packages {
inline constexpr const char* kContentTypes
    = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
inline constexpr const char* kRootRels
    = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
inline constexpr const char* kWorkbook
    = "<workbook xmlns:r=\"r\"><workbookPr date1904=\"1\"/><sheets>"
      "<sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/><sheet "
      "name=\"B\" sheetId=\"2\" r:id=\"rId2\"/>"
      "</sheets></workbook>";
inline constexpr const char* kWorkbookRels
    = "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"/xl/sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"x/chartsheet\" Target=\"sheet2.xml\"/>"
      "<Relationship Id=\"rId3\" Type=\"x/sharedStrings\" Target=\"strings.xml\"/>"
      "<Relationship Id=\"rId4\" Type=\"x/styles\" Target=\"styles.xml\"/></Relationships>";
} // namespace small_packages

// An .xlsx whose first worksheet "A" is `sheet`, with the shared strings and styles given; a
// second sheet "B" is a chart sheet, and the workbook counts dates from 1904.
inline std::string XlsxPackage(
    const std::string& sheet, const std::string& strings, const std::string& styles)
{
    using namespace small_packages;
    return StoredZip({ { "[Content_Types].xml", kContentTypes }, { "_rels/.rels", kRootRels },
        { "xl/workbook.xml", kWorkbook }, { "xl/_rels/workbook.xml.rels", kWorkbookRels },
        { "xl/sheet1.xml", sheet }, { "xl/strings.xml", strings }, { "xl/styles.xml", styles } });
}

// An .ods of the content and styles given.
inline std::string OdsPackage(const std::string& content, const std::string& styles)
{
    return StoredZip({ { "mimetype", "application/vnd.oasis.opendocument.spreadsheet" },
        { "content.xml", content }, { "styles.xml", styles } });
}

} // namespace quillmere
