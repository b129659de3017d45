/*
 * Finds attributes in a list of C strings and turns the text of XML values into characters,
 * numbers and booleans. The functions keep no state between calls, and report text that holds no
 * value through their result. XmlReferenceValue is the one place that decides what a reference
 * means, for DecodeXmlReferences here and for the tokenizer. Numbers for display first try
 * IsPlainXmlDecimal, which spares parsing and printing; the others go through ParseXmlDouble and
 * FormatNumber.
 */
#include "workbook/XmlValues.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "engine/Cp1251.h"
#include "workbook/CellValues.h"

namespace quillmere {

namespace {
// Whether `name` (a NUL-terminated name from expat) equals `wanted`, without measuring it first.
bool SameName(const char* name, std::string_view wanted)
{
    // The second test is within the string, as it runs only when the first `wanted.size()`
    // characters matched. It refuses longer names: "ref" matches "r" in its first byte, but 'e'
    // follows instead of the NUL.
    return std::strncmp(name, wanted.data(), wanted.size()) == 0 && name[wanted.size()] == '\0';
}
} // namespace

const char* FindAttribute(const char** attributes, std::string_view name)
{
    // Names and values alternate, and a null pointer in a name's place ends the list.
    for (; *attributes; attributes += 2) {
        if (SameName(attributes[0], name))
            return attributes[1];
    }
    return nullptr;
}

const char* FindLocalAttribute(const char** attributes, std::string_view localName)
{
    for (; *attributes; attributes += 2) {
        if (LocalName(attributes[0]) == localName)
            return attributes[1];
    }
    return nullptr;
}

// An absent attribute and an empty one look the same here; FindAttribute tells them apart.
std::string_view AttributeOr(const char** attributes, std::string_view name)
{
    const char* value = FindAttribute(attributes, name);
    return value ? std::string_view(value) : std::string_view();
}

std::optional<char32_t> XmlReferenceValue(std::string_view body)
{
    if (body.starts_with('#')) {
        const bool hex = body.starts_with("#x");
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty())
            return std::nullopt;
        char32_t value = 0;
        for (const char c : digits) {
            const int digit = HexDigitValue(c);
            // HexDigitValue takes letters too, so a decimal number must refuse them itself: "#1A"
            // is no reference.
            if (digit < 0 || (!hex && digit > 9))
                return std::nullopt;
            // Held just past the last code point, so no count of digits overflows.
            value = std::min<char32_t>(
                value * (hex ? 16 : 10) + static_cast<char32_t>(digit), 0x110000);
        }
        // The held value 0x110000 is refused here, as are zero and surrogates such as "#xD800".
        return IsXmlChar(value) ? std::optional<char32_t>(value) : std::nullopt;
    }
    if (body == "lt")
        return U'<';
    if (body == "gt")
        return U'>';
    if (body == "amp")
        return U'&';
    if (body == "quot")
        return U'"';
    if (body == "apos")
        return U'\'';
    return std::nullopt;
}

// Goes through the text once and does not read its own output again, so "&amp;lt;" becomes "&lt;"
// and not "<".
std::string DecodeXmlReferences(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        out += text.substr(0, amp);
        if (amp == std::string_view::npos)
            break;
        text.remove_prefix(amp);
        const std::size_t semicolon = text.find(';');
        const auto value = semicolon == std::string_view::npos
            ? std::nullopt
            : XmlReferenceValue(text.substr(1, semicolon - 1));
        if (value) {
            AppendUtf8(out, *value);
            text.remove_prefix(semicolon + 1);
        } else {
            // Only the '&' is passed over, not the text up to the semicolon, which may hold a real
            // reference: in "a & b &lt; c" the second '&' is still found and resolved.
            out += '&';
            text.remove_prefix(1);
        }
    }
    return out;
}

// The result is a view of the caller's bytes, empty when the text is all blanks.
std::string_view TrimXmlBlanks(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<double> ParseXmlDouble(std::string_view text)
{
    text = TrimXmlBlanks(text);
    // std::from_chars takes a minus but no plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must take up the whole text: "1.5x" stops at the x and gives nullopt, as does a
    // number out of range.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Fractions and exponents are not integers here, even "1.0", as the parse stops at the point.
std::optional<long long> ParseXmlIntegerInAnyForm(std::string_view text)
{
    text = TrimXmlBlanks(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Use `point` only after true: "1.50" sets it to 1 before the trailing zero gives false.
bool IsPlainXmlDecimal(std::string_view text, std::size_t& point)
{
    // Plain: an optional minus, an integer part without leading zeros, a fraction without
    // trailing zeros, at most 15 significant digits, and no value below 1E-4 (those take the
    // exponent form).
    point = std::string_view::npos;
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    const std::size_t intStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    const std::size_t intDigits = i - intStart;
    // A single "0" passes; ".5" and "007" do not.
    if (intDigits == 0 || (intDigits > 1 && text[intStart] == '0'))
        return false;
    const bool zeroInteger = text[intStart] == '0';
    std::size_t fractionDigits = 0;
    std::size_t leadingZeros = 0;
    if (i < text.size() && text[i] == '.') {
        point = i;
        const std::size_t fractionStart = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        fractionDigits = i - fractionStart;
        if (fractionDigits == 0 || text[i - 1] == '0')
            return false;
        while (leadingZeros < fractionDigits && text[fractionStart + leadingZeros] == '0')
            ++leadingZeros;
    }
    if (i != text.size())
        return false;
    if (zeroInteger) {
        // "-0" is not plain, so it goes the long way through FormatNumber.
        if (fractionDigits == 0)
            return !negative;
        // Zeros right after the point are not significant digits. "0.00012" has three of them and
        // two digits that count, so it is plain; "0.00001" has four and lies below 1E-4.
        return leadingZeros <= 3 && fractionDigits - leadingZeros <= 15;
    }
    return intDigits + fractionDigits <= 15;
}

// "12.5" gets its byte 2 changed and becomes "12,5"; "1.50" is parsed and printed anew. The text
// is assigned only after a successful parse, which keeps it whole on false.
bool FormatXmlNumberInPlace(std::string& text)
{
    if (std::size_t point = 0; IsPlainXmlDecimal(text, point)) {
        if (point != std::string::npos)
            text[point] = ',';
        return true;
    }
    if (const auto value = ParseXmlDouble(text)) {
        text = FormatNumber(*value);
        return true;
    }
    return false;
}

std::optional<std::string> FormatXmlNumber(std::string_view text)
{
    std::string out(text);
    if (FormatXmlNumberInPlace(out))
        return out;
    return std::nullopt;
}

// Takes the result of FindAttribute as it is: null, for an absent attribute, gives nullopt.
std::optional<bool> ParseXmlBool(const char* text)
{
    return text ? ParseXmlBool(std::string_view(text)) : std::nullopt;
}

// Case counts: "TRUE" is neither value and gives nullopt.
std::optional<bool> ParseXmlBool(std::string_view text)
{
    const std::string_view value = TrimXmlBlanks(text);
    if (value == "1" || value == "true")
        return true;
    if (value == "0" || value == "false")
        return false;
    return std::nullopt;
}

} // namespace quillmere
