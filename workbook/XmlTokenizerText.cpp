// Character data: text runs, CDATA sections, comments and processing instructions, with the
// character checks they share.
#include "workbook/XmlTokenizer.h"

#include <cstring>

#include "workbook/XmlTokenizerBytes.h"

namespace quillmere {

using namespace xml_bytes;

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

bool XmlTokenizer::TextRun(Ptr& p, Ptr end, Ptr checked)
{
    // Text goes out in pieces straight from the input; only a tail that the next bytes decide
    // (a split character or reference, a CR, "]" or "]]") waits for them.
    Ptr start = p;
    p = checked;
    for (;;) {
        p = SkipPlainText(p, end);
        if (p == end || *p == '<') {
            Emit(start, p);
            return true;
        }
        const unsigned char c = *p;
        if (c >= 0x80 || c == ']') {
            const Ptr next = c == ']' ? PastBracket(p, end) : PastCharacter(p, end);
            if (next == p) {
                Emit(start, p);
                return false;
            }
            p = next;
            continue;
        }
        if (c != '&' && c != '\r')
            Fail("not well-formed (invalid token)", p); // a control character
        Emit(start, p);
        if (m_stopped || !TextEscape(p, end))
            return m_stopped;
        if (m_stopped)
            return true;
        start = p;
    }
}

XmlTokenizer::Ptr XmlTokenizer::PastCharacter(Ptr p, Ptr end)
{
    // Runs of Cyrillic letters are most of the text past ASCII here: those go two bytes a step.
    while (IsUtf8Pair(p, end))
        p += 2;
    if (p == end || *p < 0x80)
        return p;
    const int length = Utf8Length(p, end);
    if (length == 0)
        Fail("not well-formed (invalid token)", p);
    return length < 0 ? p : p + length;
}

XmlTokenizer::Ptr XmlTokenizer::PastBracket(Ptr p, Ptr end)
{
    // "]]>" may not appear in text; decided once the two bytes after are here.
    if (p + 1 < end && p[1] != ']')
        return p + 1;
    if (p + 2 < end) {
        if (p[2] == '>')
            Fail("not well-formed (invalid token)", p);
        return p + 1;
    }
    return p;
}

bool XmlTokenizer::TextEscape(Ptr& p, Ptr end)
{
    if (*p == '&') {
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
    return true;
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
} // namespace quillmere
