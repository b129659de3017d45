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
    static constexpr std::array<std::pair<std::string_view, OdsValueType>, 7> kTypes = { {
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

constexpr std::size_t kValueTypes = static_cast<std::size_t>(OdsValueType::String) + 1;

constexpr std::size_t Index(OdsValueType type) { return static_cast<std::size_t>(type); }

// Keeps `value` in `kept` when the attribute is the one named.
bool Take(std::string_view name, std::string_view wanted, const std::string_view* value,
    const std::string_view*& kept)
{
    if (name != wanted)
        return false;
    kept = value;
    return true;
}

} // namespace

OdsCellAttributes ReadOdsCellAttributes(const XmlAttributes& attributes)
{
    OdsCellAttributes cell;
    std::string_view officeType;
    bool error = false;
    // Every value attribute, by its type; the one of the cell's type is taken at the end.
    std::array<const std::string_view*, kValueTypes> values {};
    for (const XmlAttributes::Attribute& attribute : attributes) {
        const std::string_view name = attribute.name;
        const std::string_view* const value = &attribute.value;
        // Told apart by length first: a cell has several attributes, in every row.
        switch (name.size()) {
        case 12:
            Take(name, "office:value", value, values[Index(OdsValueType::Float)]);
            break;
        case 16:
            Take(name, "table:style-name", value, cell.style);
            break;
        case 17:
            if (name == "office:value-type")
                officeType = *value;
            else if (!Take(name, "office:date-value", value, values[Index(OdsValueType::Date)]))
                Take(name, "office:time-value", value, values[Index(OdsValueType::Time)]);
            break;
        case 18:
            if (name == "calcext:value-type")
                error = *value == "error";
            break;
        case 19:
            Take(name, "office:string-value", value, values[Index(OdsValueType::String)]);
            break;
        case 20:
            Take(name, "office:boolean-value", value, values[Index(OdsValueType::Boolean)]);
            break;
        case 29:
            Take(name, "table:number-columns-repeated", value, cell.repeat);
            break;
        default:
            break;
        }
    }
    if (error)
        return cell;
    cell.type = ValueTypeOf(officeType);
    const OdsValueType holder
        = cell.type == OdsValueType::Percentage || cell.type == OdsValueType::Currency
        ? OdsValueType::Float // all numbers keep their value in office:value
        : cell.type;
    cell.value = values[Index(holder)];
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
        if (const auto flag = ParseXmlBool(value))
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
