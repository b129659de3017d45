// What the attributes of an .ods cell say of it: its repeat, style and stored value.
#include "workbook/OdsCellValue.h"

#include <array>
#include <utility>

#include "workbook/CellValues.h"
#include "workbook/XmlValues.h"

namespace quillmere {

namespace {

OdsValueType ValueTypeOf(std::string_view name)
{
    constexpr std::array<std::pair<std::string_view, OdsValueType>, 7> kTypes = { {
        { "float", OdsValueType::Float },
        { "string", OdsValueType::String },
        { "percentage", OdsValueType::Percentage },
        { "currency", OdsValueType::Currency },
        { "date", OdsValueType::Date },
        { "time", OdsValueType::Time },
        { "boolean", OdsValueType::Boolean },
    } };
    for (const auto& [typeName, type] : kTypes) {
        if (name == typeName)
            return type;
    }
    return OdsValueType::None;
}

// The attribute that holds a value of that type.
std::string_view ValueAttributeOf(OdsValueType type)
{
    switch (type) {
    case OdsValueType::Float:
    case OdsValueType::Percentage:
    case OdsValueType::Currency:
        return "office:value";
    case OdsValueType::Date:
        return "office:date-value";
    case OdsValueType::Time:
        return "office:time-value";
    case OdsValueType::Boolean:
        return "office:boolean-value";
    case OdsValueType::String:
        return "office:string-value";
    case OdsValueType::None:
        break;
    }
    return {};
}

} // namespace

OdsCellAttributes ReadOdsCellAttributes(const char** attributes)
{
    OdsCellAttributes cell;
    const char* officeType = nullptr;
    bool error = false;
    const char** const first = attributes;
    for (; *attributes; attributes += 2) {
        const std::string_view name(attributes[0]);
        if (name == "table:style-name")
            cell.style = attributes[1];
        else if (name == "office:value-type")
            officeType = attributes[1];
        else if (name == "calcext:value-type")
            error = std::string_view(attributes[1]) == "error";
        else if (name == "table:number-columns-repeated")
            cell.repeat = attributes[1];
    }
    if (!officeType || error)
        return cell;
    cell.type = ValueTypeOf(officeType);
    if (cell.type != OdsValueType::None)
        cell.value = FindAttribute(first, ValueAttributeOf(cell.type));
    return cell;
}

std::optional<std::string> OdsStoredValue(OdsValueType type, std::string_view value)
{
    switch (type) {
    case OdsValueType::Float:
    case OdsValueType::Percentage:
    case OdsValueType::Currency:
        return FormatXmlNumber(value);
    case OdsValueType::Date:
        if (std::string date = FormatIsoDate(value); !date.empty())
            return date;
        break;
    case OdsValueType::Time:
        if (const auto days = IsoTimeSerial(value))
            return FormatDateSerial(*days, false);
        break;
    case OdsValueType::Boolean:
        if (const auto flag = ParseXmlBool(std::string(value).c_str()))
            return std::string(BooleanText(*flag));
        break;
    case OdsValueType::String:
        return ToCp1251Text(value);
    case OdsValueType::None:
        break;
    }
    return std::nullopt;
}

} // namespace quillmere
