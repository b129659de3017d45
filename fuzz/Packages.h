#pragma once

// Workbooks made around fuzzed XML, so that an input can be the text of a few parts and still
// reach the readers through a real container.
#include <string>

#include "fuzz/FuzzInput.h"
#include "tests/support/StoredZip.h"

namespace quillmere::fuzz {

// The first worksheet ("A"), the shared strings and the styles, separated by NUL bytes, in an
// .xlsx whose other parts are fixed; a second sheet "B" is a chart sheet.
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

inline std::string XlsxPackage(const std::string& input)
{
    const auto parts = SplitAtNul(input, 3);
    return StoredZip({ { "[Content_Types].xml", kContentTypes }, { "_rels/.rels", kRootRels },
        { "xl/workbook.xml", kWorkbook }, { "xl/_rels/workbook.xml.rels", kWorkbookRels },
        { "xl/sheet1.xml", parts[0] }, { "xl/strings.xml", parts[1] },
        { "xl/styles.xml", parts[2] } });
}

// content.xml and styles.xml, separated by a NUL byte, in an .ods whose other parts are fixed.
inline std::string OdsPackage(const std::string& input)
{
    const auto parts = SplitAtNul(input, 2);
    return StoredZip({ { "mimetype", "application/vnd.oasis.opendocument.spreadsheet" },
        { "content.xml", parts[0] }, { "styles.xml", parts[1] } });
}

} // namespace quillmere::fuzz
