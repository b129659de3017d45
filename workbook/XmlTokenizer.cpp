// The token buffer and the document around the root element: pieces fed, the unfinished tail
// kept, the byte order mark and the XML declaration, and the dispatch to each kind of markup.
#include "workbook/XmlTokenizer.h"

#include <algorithm>
#include <cstring>

#include "workbook/XmlTokenizerBytes.h"

namespace quillmere {

using namespace xml_bytes;

// Writes each name and value, zero-terminated, one after the other into m_copies and points
// m_pointers at them, closing with nullptr. Both buffers get their full size before the first
// pointer is taken, since growing them halfway would leave earlier pointers dangling. The next
// call writes over the same buffers, so a list holds only until then.
const char** XmlAttributes::ExpatList() const
{
    std::size_t bytes = 0;
    for (const Attribute& attribute : *this)
        bytes += attribute.name.size() + attribute.value.size() + 2;
    // Short texts are copied as 32 bytes whatever their length, so the buffer needs that much room
    // past the last one. For r="A1" the texts take 1 + 2 + 2 = 5 bytes and the buffer 37; the copy
    // of "A1" starts at offset 2 and writes up to offset 34.
    constexpr std::size_t kWord = 32;
    if (m_copies.size() < bytes + kWord)
        m_copies.resize(bytes + kWord);
    if (m_pointers.size() < 2 * m_size + 1)
        m_pointers.resize(2 * m_size + 1);
    char* out = m_copies.data();
    const char** pointer = m_pointers.data();
    const auto copy = [this, &out, &pointer](std::string_view text) {
        *pointer++ = out;
        // Most names and values are short: one copy of a fixed size, not a call of memcpy.
        const auto at = reinterpret_cast<std::uintptr_t>(text.data());
        // The wide copy also reads 32 bytes, so it is taken only where all of them lie inside the
        // readable range. A text near the end of that range, or outside it, is copied by its exact
        // size.
        if (text.size() <= kWord && at >= m_readableBegin && at + kWord <= m_readableEnd)
            std::memcpy(out, text.data(), kWord);
        else
            std::memcpy(out, text.data(), text.size());
        // Only the real length is passed; the surplus bytes of a wide copy are overwritten by the
        // terminator and the next text.
        out += text.size();
        *out++ = '\0';
    };
    for (const Attribute& attribute : *this) {
        copy(attribute.name);
        copy(attribute.value);
    }
    *pointer = nullptr;
    return m_pointers.data();
}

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
    const Ptr end = begin + bytes.size();
    if (!m_pending.empty()) {
        // A long token is tried again only once its bytes have doubled, so its rescans cost no
        // more than twice its length.
        if (m_pending.size() + bytes.size() < m_retryAt) {
            m_pending.append(bytes);
            return true;
        }
        const std::optional<std::size_t> resume = FinishCarried(bytes);
        // Nothing comes back in two cases: the handler stopped, or the piece now lies wholly in
        // m_pending. Only the first may end the feed.
        if (!resume)
            return !m_stopped;
        begin += *resume;
    }
    const std::size_t used = Parse(begin, end);
    if (m_stopped)
        return false;
    Carry(begin + used, end);
    return true;
}

std::optional<std::size_t> XmlTokenizer::FinishCarried(std::string_view bytes)
{
    // The carried token mostly ends within a few bytes of the new piece: only a few of them are
    // copied behind it, and the rest of the piece is parsed where it is.
    std::size_t carried = m_pending.size();
    // At least 256 bytes are taken, or as many as are already carried if that is more, and never
    // more than the piece holds: 10 carried bytes take 256, 1000 take 1000.
    std::size_t taken = std::min(bytes.size(), std::max(kCarryTake, carried));
    m_pending.append(bytes.data(), taken);
    Ptr begin = reinterpret_cast<Ptr>(m_pending.data());
    std::size_t used = Parse(begin, begin + m_pending.size());
    if (m_stopped)
        return std::nullopt;
    if (used < carried && taken < bytes.size()) {
        // Still inside it: the whole piece then.
        m_pending.erase(0, used);
        carried -= used;
        m_pending.append(bytes.substr(taken));
        taken = bytes.size();
        begin = reinterpret_cast<Ptr>(m_pending.data());
        used = Parse(begin, begin + m_pending.size());
        if (m_stopped)
            return std::nullopt;
    }
    // Parsing got past the carried bytes, so the rest can go on in the piece itself. With 10 bytes
    // carried and 50 used, it resumes at offset 40; copied bytes beyond that are dropped here and
    // parsed in place.
    if (used >= carried) {
        m_pending.clear();
        return used - carried;
    }
    const Ptr end = begin + m_pending.size();
    if (static_cast<std::size_t>(end - begin) - used > kMaxTokenBytes)
        Fail(XmlFault::TooLong, "token too long", begin + used);
    m_pending.erase(0, used);
    // The cap makes a tail over half the limit come up for parsing as soon as it passes the limit:
    // 10 MiB is tried again at 16 MiB and one byte, not at 20 MiB.
    m_retryAt = std::min(2 * m_pending.size(), kMaxTokenBytes + 1);
    return std::nullopt;
}

// An empty tail leaves m_pending empty, which is what lets the next piece be parsed in place from
// its first byte.
void XmlTokenizer::Carry(Ptr from, Ptr end)
{
    const std::size_t left = static_cast<std::size_t>(end - from);
    if (left > kMaxTokenBytes)
        Fail(XmlFault::TooLong, "token too long", from);
    m_pending.assign(reinterpret_cast<const char*>(from), left);
    m_retryAt = std::min(2 * left, kMaxTokenBytes + 1);
}

void XmlTokenizer::Finish()
{
    if (m_stopped)
        return;
    Ptr begin = reinterpret_cast<Ptr>(m_pending.data());
    Ptr end = begin + m_pending.size();
    // FeedPiece may have collected bytes without parsing them while waiting for m_retryAt, so the
    // tail can still hold whole tokens and gets a last parse.
    const std::size_t used = Parse(begin, end);
    if (m_stopped)
        return;
    if (used < m_pending.size())
        Fail(m_where == Where::Content ? "no element found" : "unclosed token", begin + used);
    // Reached with every byte used: an empty part is still in Start, and one whose root element
    // was never closed is still in Content.
    if (m_where != Where::Epilog)
        Fail("no element found", end);
}

// Runs the step for the current place in the document until the bytes end, a token is incomplete
// or the handler stops, and returns how many bytes were used. The callers keep the rest and offer
// it again from the start of the unfinished token, so a step must not move p into a token it can't
// finish.
std::size_t XmlTokenizer::Parse(Ptr begin, Ptr end)
{
    m_begin = begin;
    m_attributes.Clear(reinterpret_cast<const char*>(begin), reinterpret_cast<const char*>(end));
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
            complete = ContentTokens(p, end);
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
    // A lone '<' decides nothing yet: a zero byte after it would mean UTF-16 or UTF-32.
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
    // Six bytes are needed because the one after "<?xml" decides: "<?xml-stylesheet" is an
    // ordinary instruction and is left to the prolog. Fewer bytes wait only while they can still
    // become a declaration, so "<a/>" moves on at once.
    if (end - p < 6)
        return StartsWith(p, end, "<?xml") == Prefix::No ? (m_where = Where::Prolog, true) : false;
    if (StartsWith(p, end, "<?xml") != Prefix::Whole || !(IsBlank(p[5]) || p[5] == '?')) {
        m_where = Where::Prolog;
        return true;
    }
    const Ptr close = Find(p + 5, end, "?>");
    if (!close)
        return false;
    std::string_view values[3];
    bool have[3] = {};
    DeclarationFields(p + 5, close, values, have);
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
    // Thrown with its own fault, not as malformed, so that the caller can tell an encoding it may
    // convert from broken markup.
    if (have[1] && !SameIgnoringAsciiCase(values[1], "UTF-8"))
        Fail(XmlFault::ForeignEncoding, "unknown encoding", p);
    p = close + 2;
    m_where = Where::Prolog;
    return true;
}

void XmlTokenizer::DeclarationFields(Ptr q, Ptr close, std::string_view* values, bool* have)
{
    // version, then optionally encoding, then optionally standalone, each after blanks.
    const char* const names[] = { "version", "encoding", "standalone" };
    std::size_t next = 0;
    for (;;) {
        const Ptr blank = q;
        q = SkipBlanks(q, close);
        if (q == close)
            return;
        if (q == blank)
            Fail("XML declaration not well-formed", q);
        const Ptr nameStart = q;
        while (q < close && ((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z')))
            ++q;
        const std::string_view name = View(nameStart, q);
        // `next` only moves forward, which enforces both order and uniqueness. After version,
        // standalone skips over encoding and leaves `next` at 3, so an encoding after it, or a
        // second version, finds no name left and fails.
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
}

// Expects p at a '<' and chooses the reader by the bytes behind it. False means that the bytes end
// too early to choose or to finish, and the same '<' is then read again with more input.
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
    // A bare "<!" or "<!-" matches partly and waits here, before the other "<!" forms are tried.
    if (const Prefix comment = StartsWith(p, end, "<!--"); comment != Prefix::No)
        return comment == Prefix::Whole && Comment(p, end);
    // CDATA is accepted only inside the root element and a DOCTYPE is recognised only before it;
    // anywhere else they end in the general failure below.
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

void XmlTokenizer::Fail(XmlFault fault, const char* reason, Ptr at) const
{
    const std::uint64_t line = m_line + CountLines(m_begin, at);
    throw XmlSyntaxError(fault, reason, line);
}

} // namespace quillmere
