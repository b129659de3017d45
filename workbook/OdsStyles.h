#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "workbook/SheetStore.h"
#include "workbook/ZipArchive.h"

namespace quillmere {

// The styles of an .ods: cell, text and column styles of styles.xml and of content.xml's
// automatic styles, and the fonts and widths they resolve to.

struct OdsStyle {
    std::string parent;
    std::optional<double> sizePoints;
    std::optional<double> sizePercent;
    std::optional<bool> bold;
    std::optional<double> widthPixels;
};

using StyleMap = std::map<std::string, OdsStyle, std::less<>>;

class OdsStyles {
public:
    StyleMap cells;
    StyleMap texts;
    StyleMap columns;
    std::optional<OdsStyle> defaultCell;

    // The font of a cell of that style; an empty name is the "Default" cell style.
    CellFont CellFontOf(std::string_view name) const;
    // The font of text in a span of that text style inside a cell of font `cell`.
    CellFont TextFontOf(std::string_view name, CellFont cell) const;
};

// The styles of styles.xml (when the package has one) and the automatic styles at the head of
// content.xml. Throws WorksheetError for a damaged part.
OdsStyles ReadOdsStyles(const ZipArchive& archive);

} // namespace quillmere
