#pragma once

#include <string_view>
#include <vector>

#include "workbook/SheetStore.h"
#include "workbook/ZipArchive.h"

namespace quillmere {

// The cell formats of an .xlsx styles part, as far as a run needs them.

struct CellFormat {
    CellFont font;
    bool isDate = false;
};

// The cell formats (cellXfs) of the styles part, by index: each one's font and whether its number
// format shows a date. Throws WorksheetError for a damaged part or a format whose font is missing.
std::vector<CellFormat> ReadXlsxStyles(const ZipArchive& archive, std::string_view part);

// Whether a font property element is set: <b/> and <b val="1"/> are, <b val="0"/> and
// <b val="false"/> are not.
bool FlagElement(const char** attributes);

} // namespace quillmere
