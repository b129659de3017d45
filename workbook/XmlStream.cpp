/*
 * Turns XML parts, from an archive entry or from memory, into XmlHandler events, and reads the
 * numbers and booleans written in them. XmlTokenizer gets the bytes first; when it reports
 * ForeignEncoding, the parse starts over with expat from the first byte and expat's callbacks feed
 * the same handler. On either path the handler can end the parse early without an error, while
 * malformed XML becomes a failure that names the part. The remaining functions keep no state: they
 * search attribute lists in expat's layout and convert their text.
 */
#include "workbook/XmlStream.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <expat.h>

#include "engine/WorksheetAccess.h"
#include "workbook/CellValues.h"
#include "workbook/ReadFailure.h"
#include "workbook/XmlTokenizer.h"

namespace quillmere {

namespace {

// Serves both as the size of a read and as the longest piece handed to XML_Parse, so the cast to
// int there cannot overflow.
constexpr int kChunkBytes = 256 * 1024;

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using ParserPtr = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>;

// The state behind expat's callbacks: exceptions must not cross expat's C frames, so they are
// parked here and thrown again once XML_Parse has returned.
struct Session {
    XML_Parser parser = nullptr;
    XmlHandler* handler = nullptr;
    // Set by a callback that caught an exception, and thrown again by Check once expat's frames
    // are gone.
    std::exception_ptr failure;
    bool doctype = false;

    // Not resumable: XML_Parse then returns an error status, so Check has to look at failure and
    // doctype before it looks at the status.
    void Stop() { XML_StopParser(parser, XML_FALSE); }
    // Suspends instead of aborting, which gives XML_Parse a status of its own: Check can tell a
    // wanted stop from an error. The parser is never resumed.
    void AfterEvent()
    {
        if (handler->StopRequested())
            XML_StopParser(parser, XML_TRUE);
    }
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* session = static_cast<Session*>(data);
    try {
        session->handler->StartElement(name, attributes);
        session->AfterEvent();
    } catch (...) {
        session->failure = std::current_exception();
        session->Stop();
    }
}

void XMLCALL OnEnd(void* data, const XML_Char* name)
{
    auto* session = static_cast<Session*>(data);
    try {
        session->handler->EndElement(name);
        session->AfterEvent();
    } catch (...) {
        session->failure = std::current_exception();
        session->Stop();
    }
}

void XMLCALL OnText(void* data, const XML_Char* text, int length)
{
    auto* session = static_cast<Session*>(data);
    // The handler may switch this at any element, so it is asked again for each piece of text.
    if (!session->handler->WantText())
        return;
    try {
        session->handler->Text(std::string_view(text, static_cast<std::size_t>(length)));
        session->AfterEvent();
    } catch (...) {
        session->failure = std::current_exception();
        session->Stop();
    }
}

// expat calls this at the start of the declaration, before it reads any entity declared inside, so
// the parse ends before one could be expanded.
void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    auto* session = static_cast<Session*>(data);
    session->doctype = true;
    session->Stop();
}

void XMLCALL OnEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
    const XML_Char*, const XML_Char*, const XML_Char*)
{
    auto* session = static_cast<Session*>(data);
    session->doctype = true;
    session->Stop();
}

[[noreturn]] void Fail(std::string_view partName, const std::string& reason)
{
    ThrowDamaged(std::string(partName) + ": " + reason);
}

class ExpatParse final {
public:
    ExpatParse(std::string_view partName, XmlHandler& handler)
        : m_partName(partName)
    {
        // Without a given encoding expat goes by the byte order mark and the XML declaration. This
        // call also leaves namespaces unprocessed, so names arrive with their prefixes as written.
        m_session.parser = XML_ParserCreate(nullptr);
        if (!m_session.parser)
            throw std::bad_alloc();
        m_parser.reset(m_session.parser);
        m_session.handler = &handler;
        // expat keeps this address for its callbacks, so the object must not be moved or copied
        // while it parses.
        XML_SetUserData(m_session.parser, &m_session);
        XML_SetElementHandler(m_session.parser, OnStart, OnEnd);
        XML_SetCharacterDataHandler(m_session.parser, OnText);
        XML_SetStartDoctypeDeclHandler(m_session.parser, OnDoctype);
        XML_SetEntityDeclHandler(m_session.parser, OnEntityDecl);
    }

    // Parses the next bytes, in pieces expat's int lengths can hold; false when the parse has
    // ended (the handler asked to stop).
    bool Feed(std::string_view bytes, bool last)
    {
        // Runs once even for empty bytes, since an empty last piece is how expat learns that the
        // document is over. 600 KiB go in as 262144, 262144 and 90112 bytes, and with `last` set
        // only the third is marked final.
        do {
            const std::size_t size = std::min<std::size_t>(bytes.size(), kChunkBytes);
            const bool final = last && size == bytes.size();
            if (!Check(XML_Parse(m_session.parser, bytes.data(), static_cast<int>(size), final)))
                return false;
            bytes.remove_prefix(size);
        } while (!bytes.empty());
        return true;
    }

private:
    // The order matters: a parked exception and a refused document type both show up as an error
    // status too, and testing that first would report expat's "aborted" message in place of the
    // real cause.
    bool Check(XML_Status status)
    {
        if (m_session.failure)
            std::rethrow_exception(m_session.failure);
        if (m_session.doctype)
            Fail(m_partName, "объявление типа документа не допускается");
        if (status == XML_STATUS_SUSPENDED)
            return false; // the handler asked to stop
        if (status == XML_STATUS_ERROR) {
            Fail(m_partName,
                std::string(XML_ErrorString(XML_GetErrorCode(m_session.parser))) + ", строка "
                    + std::to_string(XML_GetCurrentLineNumber(m_session.parser)));
        }
        return true;
    }

    std::string_view m_partName;
    Session m_session;
    ParserPtr m_parser;
};

[[noreturn]] void Fail(std::string_view partName, const XmlSyntaxError& error)
{
    if (error.Fault() == XmlFault::DocumentType)
        Fail(partName, "объявление типа документа не допускается");
    Fail(partName, std::string(error.what()) + ", строка " + std::to_string(error.Line()));
}

// Reads the part through the tokenizer. The bytes before the end of the XML declaration are kept
// so that a part in another encoding can start over with expat.
class EntryParse final {
public:
    EntryParse(ZipEntryReader& reader, XmlHandler& handler)
        : m_reader(reader)
        , m_handler(handler)
        , m_tokenizer(handler)
    { }

    void Run()
    {
        const auto buffer = std::make_unique_for_overwrite<char[]>(kChunkBytes);
        try {
            for (;;) {
                const std::size_t got = m_reader.Read(buffer.get(), kChunkBytes);
                if (got == 0) {
                    m_tokenizer.Finish();
                    return;
                }
                const std::string_view bytes(buffer.get(), got);
                // Kept before the tokenizer sees the chunk, because Feed may throw on this very
                // chunk and expat needs it as well. Whole chunks are kept; once the declaration is
                // past, nothing more is added.
                if (!m_tokenizer.PastDeclaration())
                    m_head.append(bytes);
                if (!m_tokenizer.Feed(bytes))
                    return;
            }
        } catch (const XmlSyntaxError& error) {
            // Only a foreign encoding goes on to expat below; Fail does not return. The handler is
            // not reset in between, so this relies on no event having been sent before that fault.
            if (error.Fault() != XmlFault::ForeignEncoding)
                Fail(m_reader.Name(), error);
        }
        // The reader is not rewound: expat takes the kept bytes first, then the entry from where
        // the tokenizer left off.
        ExpatParse expat(m_reader.Name(), m_handler);
        if (!expat.Feed(m_head, false))
            return;
        for (;;) {
            const std::size_t got = m_reader.Read(buffer.get(), kChunkBytes);
            // A read of 0 bytes still goes to expat, as the final piece, so that a document cut
            // short is reported.
            if (!expat.Feed(std::string_view(buffer.get(), got), got == 0) || got == 0)
                return;
        }
    }

private:
    ZipEntryReader& m_reader;
    XmlHandler& m_handler;
    XmlTokenizer m_tokenizer;
    std::string m_head;
};

} // namespace

void ParseXmlEntry(const ZipArchive& archive, std::string_view entryName, XmlHandler& handler)
{
    ZipEntryReader reader = archive.OpenEntry(entryName);
    EntryParse(reader, handler).Run();
}

void ParseXmlText(std::string_view xml, std::string_view partName, XmlHandler& handler)
{
    XmlTokenizer tokenizer(handler);
    try {
        if (tokenizer.Feed(xml))
            tokenizer.Finish();
    } catch (const XmlSyntaxError& error) {
        if (error.Fault() != XmlFault::ForeignEncoding)
            Fail(partName, error);
        ParseXmlTextWithExpat(xml, partName, handler);
    }
}

void ParseXmlTextWithExpat(std::string_view xml, std::string_view partName, XmlHandler& handler)
{
    // The result is not needed: the whole text went in at once, so a stop by the handler and a
    // normal end both finish the parse.
    ExpatParse(partName, handler).Feed(xml, true);
}

namespace {
// Whether `name` (a NUL-terminated name from expat) equals `wanted`, without measuring it first.
bool SameName(const char* name, std::string_view wanted)
{
    // The comparison stops at the end of a shorter name, so the byte at wanted.size() is read only
    // when the name reaches that far.
    return std::strncmp(name, wanted.data(), wanted.size()) == 0 && name[wanted.size()] == '\0';
}
} // namespace

// Cuts at the first colon: "x:row" gives "row", and a name without a colon comes back unchanged.
std::string_view LocalName(std::string_view name)
{
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The list alternates name and value up to a nullptr, hence the step of two. The result points
// into the list and lives no longer than it does; nullptr means absent, while an empty value gives
// "".
const char* FindAttribute(const char** attributes, std::string_view name)
{
    for (; *attributes; attributes += 2) {
        if (SameName(attributes[0], name))
            return attributes[1];
    }
    return nullptr;
}

// Ignores the prefix, so the first match in the list wins: with r:id before id, asking for "id"
// returns the value of r:id.
const char* FindLocalAttribute(const char** attributes, std::string_view localName)
{
    for (; *attributes; attributes += 2) {
        if (LocalName(attributes[0]) == localName)
            return attributes[1];
    }
    return nullptr;
}

namespace {
std::string_view TrimBlanks(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}
} // namespace

std::optional<double> ParseXmlDouble(std::string_view text)
{
    text = TrimBlanks(text);
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are removed
    // beforehand.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the text: "12abc" stops early and is refused, as is "1E999", which is
    // out of range for a double.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<long long> ParseXmlInteger(std::string_view text)
{
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "3.0" is refused because reading stops at the point, and 9223372036854775808 because it is
    // one past the largest long long.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

namespace {
// The text with a decimal comma when it is what FormatNumber would print for its value: an
// optional minus, an integer part without leading zeros, a fraction without trailing zeros, at
// most 15 significant digits, and no value below 1E-4 (those take the exponent form).
std::optional<std::string> PlainDecimal(std::string_view text)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    const std::size_t intStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    const std::size_t intDigits = i - intStart;
    // Refuses ".5" and "007", which then take the slower way through a double in FormatXmlNumber.
    if (intDigits == 0 || (intDigits > 1 && text[intStart] == '0'))
        return std::nullopt;
    const bool zeroInteger = text[intStart] == '0';
    std::size_t fractionDigits = 0;
    std::size_t leadingZeros = 0;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fractionStart = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        fractionDigits = i - fractionStart;
        if (fractionDigits == 0 || text[i - 1] == '0')
            return std::nullopt;
        while (leadingZeros < fractionDigits && text[fractionStart + leadingZeros] == '0')
            ++leadingZeros;
    }
    if (i != text.size())
        return std::nullopt;
    if (zeroInteger) {
        if (fractionDigits == 0)
            return negative ? std::nullopt : std::optional<std::string>("0");
        // Zeros right after the point are not significant digits. "0.00012" has three of them and
        // two digits that count, so it passes; "0.00001" has four and is refused.
        if (leadingZeros > 3 || fractionDigits - leadingZeros > 15)
            return std::nullopt;
    } else if (intDigits + fractionDigits > 15) {
        return std::nullopt;
    }
    std::string out(text);
    // For "-12.5" intStart is 1 and intDigits is 2, so index 3, the point, becomes a comma:
    // "-12,5".
    if (fractionDigits > 0)
        out[intStart + intDigits] = ',';
    return out;
}
} // namespace

// Text already in printed form skips the conversion to a double and back. Anything else, such as
// "1.50" or "1E3", is parsed and printed by FormatNumber; text that is no number gives nullopt.
std::optional<std::string> FormatXmlNumber(std::string_view text)
{
    if (auto plain = PlainDecimal(text))
        return plain;
    if (const auto value = ParseXmlDouble(text))
        return FormatNumber(*value);
    return std::nullopt;
}

// Takes the result of FindAttribute directly: nullptr, for a missing attribute, gives nullopt, as
// does any other spelling, such as "TRUE". The caller chooses the default.
std::optional<bool> ParseXmlBool(const char* text)
{
    if (!text)
        return std::nullopt;
    const std::string_view value = TrimBlanks(text);
    if (value == "1" || value == "true")
        return true;
    if (value == "0" || value == "false")
        return false;
    return std::nullopt;
}

} // namespace quillmere
