#pragma once

// Which font a cell that shows a rich string takes from the string's runs: bold when all of its
// text is bold, the size of its first character. The .xls and .xlsx readers gather the three facts
// from their own runs, which leave some text in the cell's font; an .ods span resolves a whole
// font of its own, so that reader applies the same rule to the fonts themselves.
#include <optional>

#include "workbook/SheetStore.h"

namespace quillmere {

struct RichTextFont {
    bool cellFontText = false; // some text shows in the cell's own font (a string of no text does)
    bool runsBold = true;      // every run with a font of its own that shows text is bold
    std::optional<double> firstSize; // the first character's, when a run of its own font sets it

    CellFont Of(const CellFont& cell) const
    {
        return { firstSize.value_or(cell.size), runsBold && (!cellFontText || cell.bold) };
    }
};

} // namespace quillmere
