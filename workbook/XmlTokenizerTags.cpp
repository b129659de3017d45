// Start and end tags: element and attribute names, plain attribute values (the rest are in
// XmlTokenizerValues.cpp), the checks of one tag (duplicate attributes, nesting depth, matching end
// tags) and their events.
#include "workbook/XmlTokenizer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "engine/Cp1251.h"
#include "workbook/XmlTokenizerBytes.h"
#include "workbook/XmlValues.h"

namespace quillmere {

using namespace xml_bytes;

// Most names are a few ASCII bytes: those are read here, in line with the tag.
inline XmlTokenizer::Ptr XmlTokenizer::NameEnd(Ptr p, Ptr end)
{
    if (p == end || !(kClass[*p] & kNameStart))
        return p;
    const Ptr start = p;
    p = SkipAsciiName(p, end);
    if (p == end || *p < 0x80)
        return p;
    return NameBeyondAscii(start, p, end);
}

XmlTokenizer::Ptr XmlTokenizer::Name(Ptr p, Ptr end) { return NameEnd(p, end); }

XmlTokenizer::Ptr XmlTokenizer::NameBeyondAscii(Ptr start, Ptr p, Ptr end)
{
    // Take the rest and check its UTF-8.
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

[[gnu::always_inline]] inline XmlTokenizer::TagClose XmlTokenizer::Attributes(Ptr& q, Ptr end)
{
    char* out = m_scratch.get();
    for (;;) {
        if (q == end)
            return TagClose::Unfinished;
        if (*q == ' ') {
            // The usual form, ` name="value"` of ASCII, in one pass; any other is read below.
            if (end - q > 2 && (kClass[q[1]] & kAsciiNameStart)) {
                const Ptr nameEnd = SkipAsciiName(q + 2, end);
                if (end - nameEnd > 2 && nameEnd[0] == '=' && nameEnd[1] == '"') {
                    const Ptr valueStart = nameEnd + 2;
                    const Ptr valueEnd = SkipPlainValue(valueStart, end);
                    if (valueEnd != end && *valueEnd == '"') {
                        m_attributes.Add(View(q + 1, nameEnd), View(valueStart, valueEnd));
                        q = valueEnd + 1;
                        continue;
                    }
                }
            }
        } else if (*q == '>') {
            ++q;
            return TagClose::Open;
        }
        const Ptr blank = q;
        // One space before each attribute is the usual.
        q = q < end && *q == ' ' && q + 1 < end && !IsBlank(q[1]) ? q + 1 : SkipBlanks(q, end);
        if (q == end)
            return TagClose::Unfinished;
        if (*q == '>') {
            ++q;
            return TagClose::Open;
        }
        if (*q == '/') {
            if (q + 1 == end)
                return TagClose::Unfinished;
            if (q[1] != '>')
                Fail("not well-formed (invalid token)", q);
            q += 2;
            return TagClose::Empty;
        }
        if (q == blank)
            Fail("not well-formed (invalid token)", q);
        if (!Attribute(q, end, out))
            return TagClose::Unfinished;
    }
}

inline bool XmlTokenizer::AttributeValue(
    Ptr& p, Ptr end, unsigned char quote, char*& out, std::string_view& value)
{
    // Most values are plain ASCII, taken as they stand in the tag.
    const Ptr start = p;
    p = SkipPlainValue(p, end);
    if (p != end && *p == quote) {
        value = View(start, p);
        ++p;
        return true;
    }
    return ValueBeyondPlain(start, p, end, quote, out, value);
}

[[gnu::always_inline]] inline bool XmlTokenizer::Attribute(Ptr& q, Ptr end, char*& out)
{
    const Ptr nameStart = q;
    q = NameEnd(q, end);
    if (q == end)
        return false;
    if (q == nameStart)
        Fail("not well-formed (invalid token)", q);
    const std::string_view name = View(nameStart, q);
    if (*q != '=') // blanks around '=' are rare
        q = SkipBlanks(q, end);
    if (q == end)
        return false;
    if (*q != '=')
        Fail("not well-formed (invalid token)", q);
    ++q;
    if (q < end && *q != '"' && *q != '\'')
        q = SkipBlanks(q, end);
    if (q == end)
        return false;
    if (*q != '"' && *q != '\'')
        Fail("not well-formed (invalid token)", q);
    const unsigned char quote = *q++;
    std::string_view value;
    if (!AttributeValue(q, end, quote, out, value))
        return false;
    m_attributes.Add(name, value);
    return true;
}

inline void XmlTokenizer::CheckDuplicateAttributes(Ptr tag)
{
    const XmlAttributes::Attribute* const first = m_attributes.begin();
    const std::size_t count = m_attributes.Size(); // more than one
    // A few names are compared pairwise; many are sorted, so a hostile tag costs n log n.
    if (count <= 8) {
        for (std::size_t i = 1; i < count; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (SameName(first[i].name, first[j].name))
                    Fail("duplicate attribute", tag);
            }
        }
    } else {
        m_sortedNames.clear();
        for (const XmlAttributes::Attribute& attribute : m_attributes)
            m_sortedNames.push_back(attribute.name);
        std::sort(m_sortedNames.begin(), m_sortedNames.end());
        if (std::adjacent_find(m_sortedNames.begin(), m_sortedNames.end()) != m_sortedNames.end())
            Fail("duplicate attribute", tag);
    }
}

[[gnu::always_inline]] inline bool XmlTokenizer::OpenElement(
    std::string_view name, bool empty, const char* readable)
{
    if (!empty) {
        m_nameStarts[m_depth++] = m_namesSize;
        // 32 bytes stay readable past every name, for the end tag's compare.
        if (m_names.size() - m_namesSize < name.size() + 32)
            m_names.resize(2 * (m_namesSize + name.size()) + 32);
        char* out = m_names.data() + m_namesSize;
        // Most names are a few bytes: one copy of 32, where the tag has them, beats a call of
        // memcpy (the room past a name is free).
        if (name.size() <= 32 && readable - name.data() >= 32)
            std::memcpy(out, name.data(), 32);
        else
            std::memcpy(out, name.data(), name.size());
        m_namesSize += name.size();
    }
    m_handler.StartTag(name, m_attributes);
    if (empty) {
        // As expat does, the end of an empty element follows its start even after a stop request.
        m_handler.EndElement(name);
        if (m_depth == 0)
            m_where = Where::Epilog;
    }
    return AfterEvent();
}

[[gnu::always_inline]] inline bool XmlTokenizer::ReadStartTag(Ptr& p, Ptr end)
{
    const Ptr nameStart = p + 1;
    m_attributes.ClearList(); // the bytes readable past its names and values were set by Parse
    Ptr q = NameEnd(nameStart, end);
    if (q == end)
        return false;
    if (q == nameStart)
        Fail("not well-formed (invalid token)", q);
    if (m_where == Where::Epilog)
        Fail("junk after document element", p);
    const std::string_view name = View(nameStart, q);
    TagClose close = TagClose::Open;
    if (*q == '>') {
        ++q; // half the tags of a sheet or string list have no attributes
    } else {
        // Values that change as they are read (references, blanks) never take more room than
        // the tag's own bytes; the others stay where they are.
        const std::size_t room = static_cast<std::size_t>(end - p);
        if (m_scratchSize < room) {
            m_scratch = std::make_unique_for_overwrite<char[]>(room);
            m_scratchSize = room;
        }
        close = Attributes(q, end);
        if (close == TagClose::Unfinished)
            return false;
    }
    if (m_depth >= kMaxDepth)
        Fail(XmlFault::TooDeep, "elements nested too deeply", p);
    if (const std::size_t count = m_attributes.Size(); count > 1) {
        // Two or three (a cell's r, s and t; a row's) in line, more out of line.
        const XmlAttributes::Attribute* const a = m_attributes.begin();
        if (count > 3)
            CheckDuplicateAttributes(p);
        else if (SameName(a[0].name, a[1].name)
            || (count == 3 && (SameName(a[0].name, a[2].name) || SameName(a[1].name, a[2].name))))
            Fail("duplicate attribute", p);
    }
    if (m_where == Where::Prolog)
        m_where = Where::Content;
    p = q;
    return OpenElement(name, close == TagClose::Empty, reinterpret_cast<const char*>(end));
}

bool XmlTokenizer::StartTag(Ptr& p, Ptr end) { return ReadStartTag(p, end); }

bool XmlTokenizer::EndTag(Ptr& p, Ptr end)
{
    const Ptr nameStart = p + 2;
    // Almost always the open element's name: compared in place, it needs no scan of its own.
    const bool open = m_where == Where::Content && ClosesOpenElement(nameStart, end);
    Ptr q = open ? nameStart + (m_namesSize - m_nameStarts[m_depth - 1]) : NameEnd(nameStart, end);
    if (q == end)
        return false;
    if (q == nameStart)
        Fail("not well-formed (invalid token)", q);
    const std::string_view name = View(nameStart, q);
    if (q < end && *q != '>')
        q = SkipBlanks(q, end);
    if (q == end)
        return false;
    if (*q != '>')
        Fail("not well-formed (invalid token)", q);
    if (m_where != Where::Content)
        Fail("not well-formed (invalid token)", p);
    const std::size_t top = m_nameStarts[m_depth - 1];
    if (!open && !SameBytes(m_names.data() + top, m_namesSize - top, name))
        Fail("mismatched tag", p);
    p = q + 1;
    return CloseElement(name);
}

inline bool XmlTokenizer::ShortEndTag(Ptr& p, Ptr end)
{
#if defined(__SSE2__)
    const Ptr nameStart = p + 2;
    if (end - nameStart < 32)
        return false;
    const std::size_t top = m_nameStarts[m_depth - 1];
    const std::size_t size = m_namesSize - top;
    if (size >= 32 || nameStart[size] != '>'
        || !SameShortBytes(nameStart, m_names.data() + top, size))
        return false;
    p = nameStart + size + 1;
    CloseElement(View(nameStart, nameStart + size));
    return true;
#else
    (void)p;
    (void)end;
    return false;
#endif
}

inline bool XmlTokenizer::Text(Ptr& p, Ptr end)
{
#if defined(__SSE2__)
    if (end - p >= 16) {
        const unsigned mask = TextStopMask(p);
        if (mask == 0)
            return TextRun(p, end, p + 16);
        const int size = std::countr_zero(mask);
        if (p[size] != '<')
            return TextRun(p, end, p + size);
        EmitText(View(p, p + size));
        p += size;
        return true;
    }
#endif
    return TextRun(p, end, p);
}

bool XmlTokenizer::ContentTokens(Ptr& p, Ptr end)
{
    bool complete = true;
    do {
        if (*p != '<')
            complete = Text(p, end);
        else if (p + 1 < end && p[1] == '/')
            complete = ShortEndTag(p, end) || EndTag(p, end);
        else if (p + 1 < end && (kClass[p[1]] & kNameStart))
            complete = ReadStartTag(p, end);
        else
            complete = Markup(p, end);
    } while (complete && p < end && !m_stopped && m_where == Where::Content);
    return complete;
}

inline bool XmlTokenizer::CloseElement(std::string_view name)
{
    m_handler.EndElement(name);
    m_namesSize = m_nameStarts[--m_depth];
    if (m_depth == 0)
        m_where = Where::Epilog;
    return AfterEvent();
}

bool XmlTokenizer::ClosesOpenElement(Ptr nameStart, Ptr end) const
{
    const std::size_t top = m_nameStarts[m_depth - 1];
    const std::size_t size = m_namesSize - top;
    // The byte after it must end the name as a scan would: no name byte, ASCII or not.
    return static_cast<std::size_t>(end - nameStart) > size
        && SameBytes(m_names.data() + top, size, View(nameStart, nameStart + size))
        && !(kClass[nameStart[size]] & (kNameAscii | kNameHigh));
}

} // namespace quillmere
