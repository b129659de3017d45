// What the attributes of an .ods cell say of it: its repeat, style and stored value.
#include "workbook/OdsCellValue.h"

#include <array>

#include "workbook/CellValues.h"
#include "workbook/OdsNames.h"
#include "workbook/XmlValues.h"

namespace quillmere {

namespace {

// By length first: every cell that holds a value names its type.
OdsValueType ValueTypeOf(std::string_view name)
{
    switch (name.size()) {
    case 4:
        return NameIs(name, "date") ? OdsValueType::Date
            : NameIs(name, "time")  ? OdsValueType::Time
                                    : OdsValueType::None;
    case 5:
        return NameIs(name, "float") ? OdsValueType::Float : OdsValueType::None;
    case 6:
        return NameIs(name, "string") ? OdsValueType::String : OdsValueType::None;
    case 7:
        return NameIs(name, "boolean") ? OdsValueType::Boolean : OdsValueType::None;
    case 8:
        return NameIs(name, "currency") ? OdsValueType::Currency : OdsValueType::None;
    case 10:
        return NameIs(name, "percentage") ? OdsValueType::Percentage : OdsValueType::None;
    default:
        return OdsValueType::None;
    }
}

constexpr std::size_t kValueTypes = static_cast<std::size_t>(OdsValueType::String) + 1;

constexpr std::size_t Index(OdsValueType type) { return static_cast<std::size_t>(type); }

// Keeps `value` in `kept` when the attribute is the one named.
template <std::size_t N>
[[gnu::always_inline]] inline bool Take(std::string_view name, const char (&wanted)[N],
    const std::string_view* value, const std::string_view*& kept)
{
    if (!NameIs(name, wanted))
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
            if (NameIs(name, "office:value-type"))
                officeType = *value;
            else if (!Take(name, "office:date-value", value, values[Index(OdsValueType::Date)]))
                Take(name, "office:time-value", value, values[Index(OdsValueType::Time)]);
            break;
        case 18:
            if (NameIs(name, "calcext:value-type"))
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

bool OdsStoredValue(OdsValueType type, std::string_view value, std::string& text)
{
    switch (type) {
    case OdsValueType::Float:
    case OdsValueType::Percentage:
    case OdsValueType::Currency:
        text.assign(value); // formatted where it is: most numbers are written as they are shown
        return FormatXmlNumberInPlace(text);
    case OdsValueType::Date:
        text = FormatIsoDate(value);
        return !text.empty();
    case OdsValueType::Time:
        if (const auto days = IsoTimeSerial(value)) {
            text = FormatDateSerial(*days, false);
            return true;
        }
        break;
    case OdsValueType::Boolean:
        if (const auto flag = ParseXmlBool(value)) {
            text.assign(BooleanText(*flag));
            return true;
        }
        break;
    case OdsValueType::String:
        text = ToCp1251Text(value);
        return true;
    case OdsValueType::None:
        break;
    }
    return false;
}

} // namespace quillmere
