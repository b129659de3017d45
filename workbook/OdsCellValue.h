// What the attributes of an .ods cell say of it: its repeat, style and stored value.
#pragma once

#include <string>
#include <string_view>

#include "workbook/XmlHandler.h"

namespace quillmere {

// The kinds of value a cell stores, as far as they are read differently.
enum class OdsValueType { None, Float, Percentage, Currency, Date, Time, Boolean, String };

// Point into the attributes they were read from.
struct OdsCellAttributes {
    const std::string_view* repeat = nullptr; // table:number-columns-repeated
    const std::string_view* style = nullptr;  // table:style-name
    OdsValueType type = OdsValueType::None;
    const std::string_view* value = nullptr; // the attribute that holds a value of that type
};

// The attributes of a <table:table-cell> in one walk over them (the tokenizer refuses a tag that
// names one twice). A formula's error result (calcext:value-type="error") stores no value.
OdsCellAttributes ReadOdsCellAttributes(const XmlAttributes& attributes);

// The stored value as text into `text` (its room kept from cell to cell), when it gives the cell's
// text: numbers and dates in the readers' common form, strings as written (in Windows-1251).
// False when the cell shows its own text; `text` then holds nothing of use.
bool OdsStoredValue(OdsValueType type, std::string_view value, std::string& text);

} // namespace quillmere
