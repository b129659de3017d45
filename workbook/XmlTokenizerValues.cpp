// Attribute values past the plain case: characters beyond ASCII, white space that is normalised,
// and character and entity references, copied into the tag's room.
#include "workbook/XmlTokenizer.h"

#include <cstring>

#include "engine/Cp1251.h"
#include "workbook/XmlTokenizerBytes.h"
#include "workbook/XmlValues.h"

namespace quillmere {

using namespace xml_bytes;

// Folds the three answers of Utf8Length into two: a positive length passes through, a malformed
// sequence fails here, and a character cut off by the end of the input gives 0, which the callers
// take as a wait for more bytes.
std::size_t XmlTokenizer::ValueCharacter(Ptr p, Ptr end)
{
    const int length = Utf8Length(p, end);
    if (length == 0)
        Fail("not well-formed (invalid token)", p);
    return length < 0 ? 0 : static_cast<std::size_t>(length);
}

// Scans on without copying, so the value can stay a view of the input, and turns to CopyValue only
// once a byte has to change. On false the whole tag is unfinished: ReadStartTag leaves its
// position at the tag and a later attempt starts over, so a half-written copy does no harm.
bool XmlTokenizer::ValueBeyondPlain(
    Ptr start, Ptr& p, Ptr end, unsigned char quote, char*& out, std::string_view& value)
{
    // Characters past ASCII and the other quote still leave the value as it stands.
    for (;;) {
        p = SkipPlainValue(p, end);
        if (p == end)
            return false;
        const unsigned char c = *p;
        if (c == quote) {
            value = View(start, p);
            ++p;
            return true;
        }
        if (c == '"' || c == '\'') {
            ++p;
        } else if (IsUtf8Pair(p, end)) {
            p += 2;
        } else if (c >= 0x80) {
            const std::size_t length = ValueCharacter(p, end);
            if (length == 0)
                return false;
            p += length;
        } else if (c == '&' || c == '\t' || c == '\n' || c == '\r') {
            break;
        } else {
            Fail("not well-formed (invalid token)", p); // '<' or a control character
        }
    }
    // Marks where this value begins, since `out` moves on and the tag's next copied value follows
    // it. Views of earlier copies therefore stay valid.
    char* const copy = out;
    std::memcpy(out, start, static_cast<std::size_t>(p - start));
    out += p - start;
    if (!CopyValue(p, end, quote, out))
        return false;
    value = std::string_view(copy, static_cast<std::size_t>(out - copy));
    return true;
}

// Writes the rest of the value at `out`, and steps past the closing quote without writing it. No
// step writes more than it reads: `a&amp;b` takes seven bytes and leaves three.
bool XmlTokenizer::CopyValue(Ptr& p, Ptr end, unsigned char quote, char*& out)
{
    for (;;) {
        p = CopyPlainValue(p, end, out);
        if (p == end)
            return false;
        const unsigned char c = *p;
        if (c == quote) {
            ++p;
            return true;
        }
        if (c == '"' || c == '\'') {
            *out++ = static_cast<char>(c);
            ++p;
        } else if (c == '&') {
            const std::size_t length = Reference(p, end, out);
            if (length == 0)
                return false;
            out += length;
        } else if (c == '\t' || c == '\n') {
            *out++ = ' ';
            ++p;
        } else if (c == '\r') {
            // A line feed may come with the next input, and CR LF must make one space, not two.
            if (p + 1 == end)
                return false;
            *out++ = ' ';
            p += p[1] == '\n' ? 2 : 1;
        } else if (IsUtf8Pair(p, end)) {
            out[0] = static_cast<char>(p[0]);
            out[1] = static_cast<char>(p[1]);
            out += 2;
            p += 2;
        } else if (c >= 0x80) {
            const std::size_t length = ValueCharacter(p, end);
            if (length == 0)
                return false;
            std::memcpy(out, p, length);
            out += length;
            p += length;
        } else {
            Fail("not well-formed (invalid token)", p); // '<' or a control character
        }
    }
}

// Returns the number of bytes written, at most four, or 0 when the input ends before the ';'. The
// scan moves `q`, so `p` still stands at the '&' in that case. `&#x416;` writes the two bytes D0
// 96 and moves `p` by seven.
std::size_t XmlTokenizer::Reference(Ptr& p, Ptr end, char* out)
{
    Ptr q = p + 1;
    if (q == end)
        return 0;
    if (*q == '#') {
        ++q;
        if (q == end)
            return 0;
        // Only a small x marks hexadecimal; after `&#X` no digit is found and the check below
        // fails.
        const bool hex = *q == 'x';
        if (hex)
            ++q;
        const Ptr digits = q;
        while (
            q < end && (hex ? HexDigitValue(static_cast<char>(*q)) >= 0 : *q >= '0' && *q <= '9'))
            ++q;
        if (q == end)
            return 0;
        if (q == digits || *q != ';')
            Fail("not well-formed (invalid token)", q);
        // The view keeps the '#', by which XmlReferenceValue tells a number from an entity name.
        const auto value = XmlReferenceValue(View(p + 1, q));
        if (!value)
            Fail("reference to invalid character number", p);
        p = q + 1;
        return EncodeUtf8(*value, out);
    }
    const Ptr nameStart = q;
    q = Name(q, end);
    if (q == end)
        return 0;
    if (q == nameStart || *q != ';')
        Fail("not well-formed (invalid token)", q);
    const auto value = XmlReferenceValue(View(nameStart, q));
    if (!value)
        Fail("undefined entity", p);
    p = q + 1;
    // One byte is enough: the entity names XmlReferenceValue knows all stand for ASCII characters.
    out[0] = static_cast<char>(*value);
    return 1;
}

} // namespace quillmere
