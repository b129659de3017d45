#include "workbook/XmlTokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "engine/Cp1251.h"
#include "workbook/XmlValues.h"

namespace quillmere {

namespace {

using Ptr = const unsigned char*;

// Byte classes of the scanning loops: a byte the loop may pass over without a second look.
enum : unsigned char {
    kPlain = 1,
    kNameAscii = 2,
    kNameHigh = 4,
    kNameStart = 8,
    kAttrPlain = 16,
    kBlank = 32,
};

constexpr std::array<unsigned char, 256> kClass = [] {
    std::array<unsigned char, 256> table {};
    for (int c = 0; c < 256; ++c) {
        unsigned char bits = 0;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if ((c >= 0x20 && c < 0x80 && c != '<' && c != '&' && c != ']' && c != '\r') || c == '\t'
            || c == '\n')
            bits |= kPlain;
        if (letter || (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '-' || c == '.')
            bits |= kNameAscii;
        if (c >= 0x80)
            bits |= kNameHigh | kNameStart;
        if (letter || c == '_' || c == ':')
            bits |= kNameStart;
        if (c >= 0x20 && c < 0x80 && c != '<' && c != '&' && c != '"' && c != '\'')
            bits |= kAttrPlain;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            bits |= kBlank;
        table[static_cast<std::size_t>(c)] = bits;
    }
    return table;
}();

bool IsBlank(unsigned char c) { return kClass[c] & kBlank; }

Ptr SkipBlanks(Ptr p, Ptr end)
{
    while (p < end && IsBlank(*p))
        ++p;
    return p;
}

// Whether [p, end) could still grow into `word`, or already starts with it.
enum class Prefix { No, Partly, Whole };
Prefix StartsWith(Ptr p, Ptr end, std::string_view word)
{
    const std::size_t have = std::min<std::size_t>(static_cast<std::size_t>(end - p), word.size());
    if (std::memcmp(p, word.data(), have) != 0)
        return Prefix::No;
    return have == word.size() ? Prefix::Whole : Prefix::Partly;
}

Ptr Find(Ptr p, Ptr end, std::string_view what)
{
    const void* found = memmem(p, static_cast<std::size_t>(end - p), what.data(), what.size());
    return found ? static_cast<Ptr>(found) : nullptr;
}

// The length of the UTF-8 sequence of an XML character that starts at p (a byte >= 0x80);
// 0 when it is not one, -1 when the bytes end inside it.
int Utf8Length(Ptr p, Ptr end)
{
    const unsigned char lead = *p;
    int length;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong below
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // past U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (p + i >= end)
            return -1;
        if (p[i] < (i == 1 ? low : 0x80) || p[i] > (i == 1 ? high : 0xBF))
            return 0;
    }
    // U+FFFE and U+FFFF are no characters.
    if (lead == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF))
        return 0;
    return length;
}

// Line feeds are rare in these parts, so memchr finds them faster than a count of every byte.
std::uint64_t CountLines(Ptr p, Ptr end)
{
    std::uint64_t lines = 0;
    while (p < end) {
        const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (!found)
            break;
        ++lines;
        p = static_cast<Ptr>(found) + 1;
    }
    return lines;
}

std::string_view View(Ptr from, Ptr to)
{
    return std::string_view(
        reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from));
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
    });
}

} // namespace

XmlTokenizer::XmlTokenizer(XmlHandler& handler)
    : m_handler(handler)
{ }

bool XmlTokenizer::Feed(std::string_view bytes)
{
    // Bounded pieces keep the tail and the scratch room of a start tag bounded too.
    while (bytes.size() > kPieceBytes) {
        if (!FeedPiece(bytes.substr(0, kPieceBytes)))
            return false;
        bytes.remove_prefix(kPieceBytes);
    }
    return FeedPiece(bytes);
}

bool XmlTokenizer::FeedPiece(std::string_view bytes)
{
    if (m_stopped)
        return false;
    Ptr begin = reinterpret_cast<Ptr>(bytes.data());
    Ptr end = begin + bytes.size();
    const bool pending = !m_pending.empty();
    if (pending) {
        m_pending.append(bytes);
        // A long token is tried again only once its bytes have doubled, so its rescans cost no
        // more than twice its length.
        if (m_pending.size() < m_retryAt)
            return true;
        begin = reinterpret_cast<Ptr>(m_pending.data());
        end = begin + m_pending.size();
    }
    const std::size_t used = Parse(begin, end);
    if (m_stopped)
        return false;
    const std::size_t left = static_cast<std::size_t>(end - begin) - used;
    if (left > kMaxTokenBytes)
        Fail(XmlFault::TooLong, "token too long", begin + used);
    if (pending)
        m_pending.erase(0, used);
    else
        m_pending.assign(reinterpret_cast<const char*>(begin + used), left);
    m_retryAt = std::min(2 * left, kMaxTokenBytes + 1);
    return true;
}

void XmlTokenizer::Finish()
{
    if (m_stopped)
        return;
    Ptr begin = reinterpret_cast<Ptr>(m_pending.data());
    Ptr end = begin + m_pending.size();
    const std::size_t used = Parse(begin, end);
    if (m_stopped)
        return;
    if (used < m_pending.size())
        Fail(m_where == Where::Content ? "no element found" : "unclosed token", begin + used);
    if (m_where != Where::Epilog)
        Fail("no element found", end);
}

std::size_t XmlTokenizer::Parse(Ptr begin, Ptr end)
{
    m_begin = begin;
    Ptr p = begin;
    while (p < end && !m_stopped) {
        bool complete = true;
        switch (m_where) {
        case Where::Start:
            complete = StartOfPart(p, end);
            break;
        case Where::Declaration:
            complete = Declaration(p, end);
            break;
        case Where::Prolog:
        case Where::Epilog:
            p = SkipBlanks(p, end);
            if (p == end)
                break;
            if (*p != '<')
                Fail(m_where == Where::Prolog ? "syntax error" : "junk after document element", p);
            complete = Markup(p, end);
            break;
        case Where::Content:
            complete = *p == '<' ? Markup(p, end) : TextRun(p, end);
            break;
        }
        if (!complete)
            break;
    }
    m_line += CountLines(begin, p);
    return static_cast<std::size_t>(p - begin);
}

bool XmlTokenizer::StartOfPart(Ptr& p, Ptr end)
{
    // UTF-16 and UTF-32 start with a byte order mark or a zero byte beside the '<'.
    if (*p == 0xFE || *p == 0xFF || *p == 0 || (*p == '<' && p + 1 < end && p[1] == 0))
        Fail(XmlFault::ForeignEncoding, "unknown encoding", p);
    if (*p == '<' && p + 1 == end)
        return false;
    switch (StartsWith(p, end, "\xEF\xBB\xBF")) {
    case Prefix::Partly:
        return false;
    case Prefix::Whole:
        p += 3;
        break;
    case Prefix::No:
        break;
    }
    m_where = Where::Declaration;
    return true;
}

bool XmlTokenizer::Declaration(Ptr& p, Ptr end)
{
    if (end - p < 6)
        return StartsWith(p, end, "<?xml") == Prefix::No ? (m_where = Where::Prolog, true) : false;
    if (StartsWith(p, end, "<?xml") != Prefix::Whole || !(IsBlank(p[5]) || p[5] == '?')) {
        m_where = Where::Prolog;
        return true;
    }
    const Ptr close = Find(p + 5, end, "?>");
    if (!close)
        return false;
    // version, then optionally encoding, then optionally standalone, each after blanks.
    Ptr q = p + 5;
    const char* const names[] = { "version", "encoding", "standalone" };
    std::size_t next = 0;
    std::string_view values[3];
    bool have[3] = {};
    for (;;) {
        const Ptr blank = q;
        q = SkipBlanks(q, close);
        if (q == close)
            break;
        if (q == blank)
            Fail("XML declaration not well-formed", q);
        const Ptr nameStart = q;
        while (q < close && ((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z')))
            ++q;
        const std::string_view name = View(nameStart, q);
        while (next < 3 && name != names[next])
            ++next;
        if (next == 3)
            Fail("XML declaration not well-formed", nameStart);
        q = SkipBlanks(q, close);
        if (q == close || *q != '=')
            Fail("XML declaration not well-formed", q);
        q = SkipBlanks(q + 1, close);
        if (q == close || (*q != '"' && *q != '\''))
            Fail("XML declaration not well-formed", q);
        const Ptr valueEnd
            = static_cast<Ptr>(std::memchr(q + 1, *q, static_cast<std::size_t>(close - q - 1)));
        if (!valueEnd)
            Fail("XML declaration not well-formed", q);
        values[next] = View(q + 1, valueEnd);
        have[next] = true;
        ++next;
        q = valueEnd + 1;
    }
    if (!have[0])
        Fail("XML declaration not well-formed", p);
    const auto versionChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '.' || c == '-';
    };
    if (!std::all_of(values[0].begin(), values[0].end(), versionChar))
        Fail("XML declaration not well-formed", p);
    if (have[2] && values[2] != "yes" && values[2] != "no")
        Fail("XML declaration not well-formed", p);
    if (have[1] && !SameIgnoringAsciiCase(values[1], "UTF-8"))
        Fail(XmlFault::ForeignEncoding, "unknown encoding", p);
    p = close + 2;
    m_where = Where::Prolog;
    return true;
}

bool XmlTokenizer::Markup(Ptr& p, Ptr end)
{
    if (p + 1 == end)
        return false;
    switch (p[1]) {
    case '/':
        return EndTag(p, end);
    case '?':
        return Instruction(p, end);
    case '!':
        break;
    default:
        return StartTag(p, end);
    }
    if (const Prefix comment = StartsWith(p, end, "<!--"); comment != Prefix::No)
        return comment == Prefix::Whole && Comment(p, end);
    if (m_where == Where::Content) {
        const Prefix cdata = StartsWith(p, end, "<![CDATA[");
        if (cdata != Prefix::No)
            return cdata == Prefix::Whole && CData(p, end);
    } else if (m_where == Where::Prolog) {
        const Prefix doctype = StartsWith(p, end, "<!DOCTYPE");
        if (doctype == Prefix::Partly)
            return false;
        if (doctype == Prefix::Whole)
            Fail(XmlFault::DocumentType, "document type declaration", p);
    }
    Fail("not well-formed (invalid token)", p);
}

XmlTokenizer::Ptr XmlTokenizer::Name(Ptr p, Ptr end)
{
    if (p == end || !(kClass[*p] & kNameStart))
        return p;
    const Ptr start = p;
    while (p < end && (kClass[*p] & kNameAscii))
        ++p;
    if (p == end || *p < 0x80)
        return p;
    // A name past ASCII: take the rest and check its UTF-8.
    while (p < end && (kClass[*p] & (kNameAscii | kNameHigh)))
        ++p;
    if (p < end) {
        m_sawNonAsciiName = true;
        for (Ptr q = start; q < p;) {
            if (*q < 0x80) {
                ++q;
                continue;
            }
            const int length = Utf8Length(q, p);
            if (length <= 0)
                Fail("not well-formed (invalid token)", q);
            q += length;
        }
    }
    return p;
}

bool XmlTokenizer::StartTag(Ptr& p, Ptr end)
{
    const Ptr nameStart = p + 1;
    Ptr q = Name(nameStart, end);
    if (q == end)
        return false;
    if (q == nameStart)
        Fail("not well-formed (invalid token)", q);
    if (m_where == Where::Epilog)
        Fail("junk after document element", p);
    const std::string_view name = View(nameStart, q);
    // The names and values, each ended by NUL, never take more room than the tag's own bytes.
    const std::size_t room = static_cast<std::size_t>(end - p);
    if (m_scratchSize < room) {
        m_scratch = std::make_unique_for_overwrite<char[]>(room);
        m_scratchSize = room;
    }
    char* out = m_scratch.get();
    m_attributes.clear();
    bool empty = false;
    for (;;) {
        const Ptr blank = q;
        q = SkipBlanks(q, end);
        if (q == end)
            return false;
        if (*q == '>') {
            ++q;
            break;
        }
        if (*q == '/') {
            if (q + 1 == end)
                return false;
            if (q[1] != '>')
                Fail("not well-formed (invalid token)", q);
            q += 2;
            empty = true;
            break;
        }
        if (q == blank)
            Fail("not well-formed (invalid token)", q);
        const Ptr attributeStart = q;
        q = Name(q, end);
        if (q == end)
            return false;
        if (q == attributeStart)
            Fail("not well-formed (invalid token)", q);
        m_attributes.push_back(out);
        for (Ptr c = attributeStart; c < q;)
            *out++ = static_cast<char>(*c++);
        *out++ = '\0';
        q = SkipBlanks(q, end);
        if (q == end)
            return false;
        if (*q != '=')
            Fail("not well-formed (invalid token)", q);
        q = SkipBlanks(q + 1, end);
        if (q == end)
            return false;
        if (*q != '"' && *q != '\'')
            Fail("not well-formed (invalid token)", q);
        const unsigned char quote = *q++;
        m_attributes.push_back(out);
        if (!AttributeValue(q, end, quote, out))
            return false;
        *out++ = '\0';
    }
    if (m_nameStarts.size() >= kMaxDepth)
        Fail(XmlFault::TooDeep, "elements nested too deeply", p);

    const std::size_t count = m_attributes.size() / 2;
    const auto attributeName = [this](std::size_t i) {
        return std::string_view(m_attributes[2 * i],
            static_cast<std::size_t>(m_attributes[2 * i + 1] - m_attributes[2 * i] - 1));
    };
    if (count > 1 && count <= 8) {
        for (std::size_t i = 1; i < count; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (m_attributes[2 * i][0] == m_attributes[2 * j][0]
                    && attributeName(i) == attributeName(j))
                    Fail("duplicate attribute", p);
            }
        }
    } else if (count > 8) {
        m_sortedNames.clear();
        for (std::size_t i = 0; i < count; ++i)
            m_sortedNames.push_back(attributeName(i));
        std::sort(m_sortedNames.begin(), m_sortedNames.end());
        if (std::adjacent_find(m_sortedNames.begin(), m_sortedNames.end()) != m_sortedNames.end())
            Fail("duplicate attribute", p);
    }
    m_attributes.push_back(nullptr);

    if (m_where == Where::Prolog)
        m_where = Where::Content;
    p = q;
    if (!empty) {
        m_nameStarts.push_back(m_names.size());
        m_names.append(name);
        m_names.push_back('\0');
    }
    m_handler.StartElement(name, m_attributes.data());
    if (empty) {
        // As expat does, the end of an empty element follows its start even after a stop request.
        m_handler.EndElement(name);
        if (m_nameStarts.empty())
            m_where = Where::Epilog;
    }
    return AfterEvent();
}

bool XmlTokenizer::AttributeValue(Ptr& p, Ptr end, unsigned char quote, char*& out)
{
    for (;;) {
        // Copied while scanning: most values are a few bytes, too short for a memcpy call.
        while (p < end && (kClass[*p] & kAttrPlain))
            *out++ = static_cast<char>(*p++);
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
            if (p + 1 == end)
                return false;
            *out++ = ' ';
            p += p[1] == '\n' ? 2 : 1;
        } else if (c >= 0x80) {
            const int length = Utf8Length(p, end);
            if (length < 0)
                return false;
            if (length == 0)
                Fail("not well-formed (invalid token)", p);
            std::memcpy(out, p, static_cast<std::size_t>(length));
            out += length;
            p += length;
        } else {
            Fail("not well-formed (invalid token)", p); // '<' or a control character
        }
    }
}

std::size_t XmlTokenizer::Reference(Ptr& p, Ptr end, char* out)
{
    Ptr q = p + 1;
    if (q == end)
        return 0;
    if (*q == '#') {
        ++q;
        if (q == end)
            return 0;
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
    out[0] = static_cast<char>(*value);
    return 1;
}

bool XmlTokenizer::EndTag(Ptr& p, Ptr end)
{
    const Ptr nameStart = p + 2;
    Ptr q = Name(nameStart, end);
    if (q == end)
        return false;
    if (q == nameStart)
        Fail("not well-formed (invalid token)", q);
    const std::string_view name = View(nameStart, q);
    q = SkipBlanks(q, end);
    if (q == end)
        return false;
    if (*q != '>')
        Fail("not well-formed (invalid token)", q);
    if (m_where != Where::Content)
        Fail("not well-formed (invalid token)", p);
    const std::size_t top = m_nameStarts.back();
    if (std::string_view(m_names).substr(top, m_names.size() - top - 1) != name)
        Fail("mismatched tag", p);
    p = q + 1;
    m_handler.EndElement(name);
    m_names.resize(top);
    m_nameStarts.pop_back();
    if (m_nameStarts.empty())
        m_where = Where::Epilog;
    return AfterEvent();
}

bool XmlTokenizer::Instruction(Ptr& p, Ptr end)
{
    const Ptr target = p + 2;
    const Ptr q = Name(target, end);
    if (q == end)
        return false;
    if (q == target)
        Fail("not well-formed (invalid token)", q);
    if (SameIgnoringAsciiCase(View(target, q), "xml"))
        Fail("XML or text declaration not at start of entity", p);
    const Ptr close = Find(q, end, "?>");
    if (close != q && !IsBlank(*q)) {
        if (*q == '?' && q + 1 == end)
            return false;
        Fail("not well-formed (invalid token)", q);
    }
    if (!close)
        return false;
    CheckChars(q, close);
    p = close + 2;
    return true;
}

bool XmlTokenizer::Comment(Ptr& p, Ptr end)
{
    const Ptr body = p + 4;
    const Ptr dashes = Find(body, end, "--");
    if (!dashes || dashes + 2 == end)
        return false;
    if (dashes[2] != '>')
        Fail("not well-formed (invalid token)", dashes);
    CheckChars(body, dashes);
    p = dashes + 3;
    return true;
}

bool XmlTokenizer::CData(Ptr& p, Ptr end)
{
    const Ptr body = p + 9;
    const Ptr close = Find(body, end, "]]>");
    if (!close)
        return false;
    CheckChars(body, close);
    p = close + 3;
    // Line ends become LF, as in other text.
    for (Ptr from = body; from < close;) {
        const Ptr cr
            = static_cast<Ptr>(std::memchr(from, '\r', static_cast<std::size_t>(close - from)));
        const Ptr to = cr ? cr : close;
        Emit(from, to);
        if (!cr)
            break;
        EmitText("\n");
        from = cr + 1 < close && cr[1] == '\n' ? cr + 2 : cr + 1;
    }
    return AfterEvent();
}

void XmlTokenizer::CheckChars(Ptr p, Ptr end)
{
    while (p < end) {
        const unsigned char c = *p;
        if (c >= 0x80) {
            const int length = Utf8Length(p, end);
            if (length <= 0)
                Fail("not well-formed (invalid token)", p);
            p += length;
        } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            Fail("not well-formed (invalid token)", p);
        } else {
            ++p;
        }
    }
}

bool XmlTokenizer::TextRun(Ptr& p, Ptr end)
{
    // Text goes out in pieces straight from the input; only a tail that the next bytes decide
    // (a split character or reference, a CR, "]" or "]]") waits for them.
    Ptr start = p;
    for (;;) {
        while (p < end && (kClass[*p] & kPlain))
            ++p;
        if (p == end || *p == '<') {
            Emit(start, p);
            return true;
        }
        const unsigned char c = *p;
        if (c >= 0x80) {
            const int length = Utf8Length(p, end);
            if (length == 0)
                Fail("not well-formed (invalid token)", p);
            if (length < 0) {
                Emit(start, p);
                return false;
            }
            p += length;
            continue;
        }
        if (c == ']') {
            // "]]>" may not appear in text; decided once the two bytes after are here.
            if (p + 1 < end && p[1] != ']') {
                ++p;
                continue;
            }
            if (p + 2 < end) {
                if (p[2] == '>')
                    Fail("not well-formed (invalid token)", p);
                ++p;
                continue;
            }
            Emit(start, p);
            return false;
        }
        if (c != '&' && c != '\r')
            Fail("not well-formed (invalid token)", p); // a control character
        Emit(start, p);
        if (m_stopped)
            return true;
        if (c == '&') {
            char decoded[4];
            const std::size_t length = Reference(p, end, decoded);
            if (length == 0)
                return false;
            EmitText(std::string_view(decoded, length));
        } else {
            if (p + 1 == end)
                return false;
            EmitText("\n");
            p += p[1] == '\n' ? 2 : 1;
        }
        if (m_stopped)
            return true;
        start = p;
    }
}

void XmlTokenizer::Emit(Ptr from, Ptr to)
{
    if (from != to)
        EmitText(View(from, to));
}

void XmlTokenizer::EmitText(std::string_view text)
{
    if (!m_stopped && m_handler.WantText()) {
        m_handler.Text(text);
        if (m_handler.StopRequested())
            m_stopped = true;
    }
}

bool XmlTokenizer::AfterEvent()
{
    if (m_handler.StopRequested())
        m_stopped = true;
    return true;
}

void XmlTokenizer::Fail(XmlFault fault, const char* reason, Ptr at) const
{
    const std::uint64_t line = m_line + CountLines(m_begin, at);
    throw XmlSyntaxError(fault, reason, line);
}

} // namespace quillmere
