#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

// Names, attributes, references and values of XML parts, as the readers' handlers take them.

// The name without its namespace prefix: "x:row" gives "row". In line, as every event asks, and
// names are a few bytes, too short for a call of memchr.
inline std::string_view LocalName(std::string_view name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == ':')
            return name.substr(i + 1);
    }
    return name;
}
// The value of the attribute of exactly that name, or nullptr. `attributes` is expat's list.
const char* FindAttribute(const char** attributes, std::string_view name);
// The value of the first attribute of that local name, whatever its prefix, or nullptr.
const char* FindLocalAttribute(const char** attributes, std::string_view localName);
// The value of the attribute of exactly that name, or "" when there is none.
std::string_view AttributeOr(const char** attributes, std::string_view name);

// Whether XML 1.0 allows the code point in a document.
constexpr bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}
// The character a reference stands for, given what stands between '&' and ';': one of the five
// predefined entities ("amp"), "#" and decimal digits, or "#x" and hexadecimal digits. nullopt
// for anything else, and for a number that is no XML character.
std::optional<char32_t> XmlReferenceValue(std::string_view body);
// The text with every reference that XmlReferenceValue knows resolved (UTF-8); any other '&'
// stays as it is.
std::string DecodeXmlReferences(std::string_view text);

// Without the XML blanks (space, tab, line feed, carriage return) at both ends.
std::string_view TrimXmlBlanks(std::string_view text);

// Values in the forms XML schemas write them, surrounding blanks allowed; nullopt when the text
// is not one (or, for an integer, lies outside `long long`). A null pointer is no value.
std::optional<double> ParseXmlDouble(std::string_view text);
// ParseXmlInteger for the forms besides short plain digits: blanks, a sign, long numbers.
std::optional<long long> ParseXmlIntegerInAnyForm(std::string_view text);
// The same as the optional form below, without the optional: false when the text holds no
// integer. The handlers' hot paths read a number per cell with it.
inline bool ParseXmlInteger(std::string_view text, long long& value)
{
    // Short plain digits are the bulk (cell formats, string numbers): read in line.
    if (!text.empty() && text.size() <= 18) {
        long long digits = 0;
        std::size_t i = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            digits = digits * 10 + (text[i] - '0');
        if (i == text.size()) {
            value = digits;
            return true;
        }
    }
    const std::optional<long long> parsed = ParseXmlIntegerInAnyForm(text);
    value = parsed.value_or(0);
    return parsed.has_value();
}
inline std::optional<long long> ParseXmlInteger(std::string_view text)
{
    long long value = 0;
    return ParseXmlInteger(text, value) ? std::optional<long long>(value) : std::nullopt;
}
std::optional<bool> ParseXmlBool(std::string_view text); // "1", "true", "0", "false"
std::optional<bool> ParseXmlBool(const char* text);
// Whether the text is what FormatNumber prints for its number but for the decimal point, where
// FormatNumber writes a comma; `point` gets where the point is (npos for none). Most cells of a
// large sheet are such numbers, and need only that one byte changed.
bool IsPlainXmlDecimal(std::string_view text, std::size_t& point);
// FormatNumber of the number the text holds, or nullopt when it holds none. Text that is already
// in that form (plain decimals of up to 15 significant digits) is copied, not printed anew: most
// cells of a large sheet are such numbers.
std::optional<std::string> FormatXmlNumber(std::string_view text);
// The same in place, for a reader that keeps the value anyway: the text becomes FormatNumber of
// its number; false, and the text as it was, when it holds none.
bool FormatXmlNumberInPlace(std::string& text);

} // namespace quillmere
