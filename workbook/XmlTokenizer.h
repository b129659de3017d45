#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/XmlHandler.h"

namespace quillmere {

// Why a part was refused. ForeignEncoding comes only before the first event: the part driver
// converts such parts to UTF-8 before they reach the tokenizer, so from there it means a start
// that no conversion could make sense of.
enum class XmlFault {
    Malformed,
    DocumentType,    // a DOCTYPE: its entities could expand without bound
    ForeignEncoding, // declared in, or starting like, an encoding other than UTF-8
    TooDeep,         // elements nested deeper than kMaxDepth
    TooLong,         // one tag, comment, instruction or CDATA section longer than kMaxTokenBytes
};

// A part that is not well-formed. what() is the reason in English, as expat words its own.
class XmlSyntaxError final : public std::runtime_error {
public:
    XmlSyntaxError(XmlFault fault, const std::string& reason, std::uint64_t line)
        : std::runtime_error(reason)
        , m_fault(fault)
        , m_line(line)
    { }
    XmlFault Fault() const { return m_fault; }
    // Counted from 1 by line feeds.
    std::uint64_t Line() const { return m_line; }

private:
    XmlFault m_fault;
    std::uint64_t m_line;
};

// A strict, non-validating, streaming XML 1.0 tokenizer for UTF-8 parts: it gives the handler the
// events expat would give (see XmlHandler), from input fed in pieces of any size. Names may hold
// any UTF-8 character past ASCII (expat also checks those against the XML name tables). Only the
// unfinished tail of a piece is kept, and no single markup token may pass kMaxTokenBytes (checked
// while it is unfinished, so a token may end up to one piece past it).
// Handler exceptions pass through; the tokenizer is not used again after any exception.
class XmlTokenizer final {
public:
    static constexpr std::size_t kMaxTokenBytes = std::size_t { 16 } << 20;
    static constexpr std::size_t kMaxDepth = 256;

    explicit XmlTokenizer(XmlHandler& handler);

    // Parses the next bytes of the part; false once the handler has asked to stop (the rest is
    // then ignored). Throws XmlSyntaxError.
    bool Feed(std::string_view bytes);
    // The end of the part: throws XmlSyntaxError unless the document was complete.
    void Finish();

    // Whether the start of the part (byte order mark, XML declaration) has been read.
    bool PastDeclaration() const
    {
        return m_where != Where::Start && m_where != Where::Declaration;
    }
    // Whether a name held a byte past ASCII (the only names expat may refuse and this accepts).
    bool SawNonAsciiName() const { return m_sawNonAsciiName; }
    // Whether the end of the bytes fed so far is kept for the next piece (a token or reference
    // that they end inside).
    bool HoldsUnfinished() const { return !m_pending.empty(); }
    // Whether both stand at the same place of a document's structure: in the same part of it,
    // inside the same open elements, neither stopped. A parse that has read all its bytes there
    // could go on as the other.
    bool SameOpenElements(const XmlTokenizer& other) const
    {
        return m_where == other.m_where && !m_stopped && !other.m_stopped
            && m_depth == other.m_depth && m_namesSize == other.m_namesSize
            && std::equal(
                m_nameStarts.begin(), m_nameStarts.begin() + m_depth, other.m_nameStarts.begin())
            && std::equal(m_names.begin(), m_names.begin() + m_namesSize, other.m_names.begin());
    }

private:
    enum class Where { Start, Declaration, Prolog, Content, Epilog };
    using Ptr = const unsigned char*;

    static constexpr std::size_t kPieceBytes = 256 * 1024;
    static constexpr std::size_t kCarryTake = 256;

    bool FeedPiece(std::string_view bytes);
    // Parses the carried tail with the first bytes of the next piece; the offset in `bytes` where
    // parsing goes on in place, or nothing when the piece is used up (or the handler stopped).
    std::optional<std::size_t> FinishCarried(std::string_view bytes);
    // Keeps the unfinished tail [from, end) for the next piece.
    void Carry(Ptr from, Ptr end);
    std::size_t Parse(Ptr begin, Ptr end);
    bool StartOfPart(Ptr& p, Ptr end);
    bool Declaration(Ptr& p, Ptr end);
    // The values of version, encoding and standalone between "<?xml" and "?>", in that order.
    void DeclarationFields(Ptr q, Ptr close, std::string_view* values, bool* have);
    // The bulk of a part, within the root element: one token after the other, without the
    // switch between them.
    bool ContentTokens(Ptr& p, Ptr end);
    bool Markup(Ptr& p, Ptr end);
    bool StartTag(Ptr& p, Ptr end);
    // StartTag, in line with the loop of the bulk of a part.
    bool ReadStartTag(Ptr& p, Ptr end);
    enum class TagClose { Unfinished, Open, Empty };
    // The attributes of a start tag into m_attributes, up to its close.
    TagClose Attributes(Ptr& q, Ptr end);
    // One name="value"; false when the bytes end inside it. A value that references or blanks
    // change is written at `out`, in the scratch room.
    bool Attribute(Ptr& q, Ptr end, char*& out);
    void CheckDuplicateAttributes(Ptr tag);
    // The start of an element whose name may be read up to `readable`, as its events.
    bool OpenElement(std::string_view name, bool empty, const char* readable);
    bool EndTag(Ptr& p, Ptr end);
    // "</name>" of the open element, short, read by one compare of the stored name; false (and
    // nothing read) for any other end tag.
    bool ShortEndTag(Ptr& p, Ptr end);
    // The end of the innermost open element, as its event.
    bool CloseElement(std::string_view name);
    // Whether the bytes at nameStart are the innermost open element's name, whole.
    bool ClosesOpenElement(Ptr nameStart, Ptr end) const;
    bool Instruction(Ptr& p, Ptr end);
    bool Comment(Ptr& p, Ptr end);
    bool CData(Ptr& p, Ptr end);
    // Text from p; the bytes up to `checked` are known to need no second look.
    bool TextRun(Ptr& p, Ptr end, Ptr checked);
    // Text from p: a piece of fewer than 16 bytes (ASCII or two-byte characters) up to the next
    // markup in one step, any other by TextRun.
    bool Text(Ptr& p, Ptr end);
    // Past the characters beyond ASCII at p; p itself when the bytes end inside one.
    Ptr PastCharacter(Ptr p, Ptr end);
    // Past a ']' of text; p itself when the bytes after it do not decide yet.
    Ptr PastBracket(Ptr p, Ptr end);
    // A reference or a CR of text, as its text event; false when the bytes end inside it.
    bool TextEscape(Ptr& p, Ptr end);
    // The value up to its closing quote, references resolved and blanks normalised: in place when
    // nothing changes, else written at `out`.
    bool AttributeValue(Ptr& p, Ptr end, unsigned char quote, char*& out, std::string_view& value);
    // AttributeValue past the plain bytes at its start, from `p`.
    bool ValueBeyondPlain(
        Ptr start, Ptr& p, Ptr end, unsigned char quote, char*& out, std::string_view& value);
    // The length of the character past ASCII at p in a value; 0 when the bytes end inside it.
    std::size_t ValueCharacter(Ptr p, Ptr end);
    // Appends the rest of the value, references resolved and blanks normalised, at `out`.
    bool CopyValue(Ptr& p, Ptr end, unsigned char quote, char*& out);
    // At '&': the character it stands for, UTF-8 encoded into `out`; returns its length, 0 when
    // the reference is not complete yet.
    std::size_t Reference(Ptr& p, Ptr end, char* out);
    // The end of the name at p; p itself when no name starts there.
    Ptr Name(Ptr p, Ptr end);
    Ptr NameEnd(Ptr p, Ptr end);
    Ptr NameBeyondAscii(Ptr start, Ptr p, Ptr end);
    void CheckChars(Ptr p, Ptr end);
    void Emit(Ptr from, Ptr to);
    void EmitText(std::string_view text);
    bool AfterEvent()
    {
        if (m_handler.StopRequested())
            m_stopped = true;
        return true;
    }

    [[noreturn]] void Fail(XmlFault fault, const char* reason, Ptr at) const;
    [[noreturn]] void Fail(const char* reason, Ptr at) const
    {
        Fail(XmlFault::Malformed, reason, at);
    }

    XmlHandler& m_handler;
    Where m_where = Where::Start;
    bool m_stopped = false;
    bool m_sawNonAsciiName = false;
    std::uint64_t m_line = 1;
    Ptr m_begin = nullptr; // of the bytes being parsed, for line numbers
    std::string m_pending; // the unfinished tail of the bytes fed so far
    std::size_t m_retryAt = 0;
    // The open elements' names, one after the other, and where each starts: room once grown is
    // kept, so closing an element only moves the ends back.
    std::vector<char> m_names;
    std::size_t m_namesSize = 0;
    std::array<std::size_t, kMaxDepth> m_nameStarts {};
    std::size_t m_depth = 0;
    std::unique_ptr<char[]> m_scratch; // the changed values of the start tag being read
    std::size_t m_scratchSize = 0;
    XmlAttributes m_attributes;
    std::vector<std::string_view> m_sortedNames;
};

} // namespace quillmere
