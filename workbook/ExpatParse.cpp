/*
 * Runs expat over an XML part given in one or more chunks and passes its events to an XmlHandler.
 * The callbacks reach their ExpatSession through expat's user data. A handler's exception or a
 * document type is noted there and the parser stopped, and Feed throws once XML_Parse has
 * returned. Feed looks at those notes before the parser's status, because such a stop also shows
 * up as a parse error.
 */
#include "workbook/ExpatParse.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>

#include <expat.h>

#include "workbook/ReadFailure.h"
#include "workbook/XmlParts.h"

namespace quillmere {

// The state behind expat's callbacks: exceptions must not cross expat's C frames, so they are
// parked here and thrown again once XML_Parse has returned.
struct ExpatSession {
    XML_Parser parser = nullptr;
    XmlHandler* handler = nullptr;
    XmlAttributes attributes; // of the start tag being reported
    std::exception_ptr failure;
    bool doctype = false;

    ~ExpatSession()
    {
        if (parser)
            XML_ParserFree(parser);
    }
    // A final stop: XML_Parse then returns XML_STATUS_ERROR, and the reason is in `failure` or
    // `doctype`.
    void Stop() { XML_StopParser(parser, XML_FALSE); }
    void AfterEvent()
    {
        // The resumable kind of stop, used because it returns XML_STATUS_SUSPENDED, which lets
        // Feed tell a handler that has enough from an error.
        if (handler->StopRequested())
            XML_StopParser(parser, XML_TRUE);
    }
};

namespace {

using Session = ExpatSession;

// Pieces that expat's int lengths hold.
constexpr std::size_t kChunkBytes = 256 * 1024;

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* session = static_cast<Session*>(data);
    try {
        // One attribute object serves every start tag, so those of the tag before are removed
        // first.
        session->attributes.Clear();
        // Names and values alternate and a null name ends the list, hence the step of two.
        for (const XML_Char** attribute = attributes; *attribute; attribute += 2)
            session->attributes.Add(attribute[0], attribute[1]);
        session->handler->StartTag(name, session->attributes);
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

// Expat may deliver one run of text in several calls, so a handler has to join the pieces itself.
void XMLCALL OnText(void* data, const XML_Char* text, int length)
{
    auto* session = static_cast<Session*>(data);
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

void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    auto* session = static_cast<Session*>(data);
    // Only noted here, since throwing would cross expat's frames; Feed raises the error with the
    // part's name.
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

} // namespace

ExpatParse::ExpatParse(std::string_view partName, XmlHandler& handler)
    : m_partName(partName)
    , m_session(std::make_unique<ExpatSession>())
{
    m_session->parser = XML_ParserCreate(nullptr);
    if (!m_session->parser)
        throw std::bad_alloc();
    m_session->handler = &handler;
    // Expat keeps this raw pointer, so the session lives on the heap, where its address stays
    // fixed.
    XML_SetUserData(m_session->parser, m_session.get());
    XML_SetElementHandler(m_session->parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(m_session->parser, OnText);
    XML_SetStartDoctypeDeclHandler(m_session->parser, OnDoctype);
    XML_SetEntityDeclHandler(m_session->parser, OnEntityDecl);
}

// Defined where ExpatSession is complete, which unique_ptr needs to delete it.
ExpatParse::~ExpatParse() = default;

bool ExpatParse::Feed(std::string_view bytes, bool last)
{
    // The body runs at least once, so an empty last chunk still tells expat that the input has
    // ended and an unclosed element is reported.
    do {
        const std::size_t size = std::min(bytes.size(), kChunkBytes);
        // Only the last slice may be final: 600 KiB go as 256, 256 and 88, and just the third
        // carries the flag.
        const bool final = last && size == bytes.size();
        const XML_Status status
            = XML_Parse(m_session->parser, bytes.data(), static_cast<int>(size), final);
        if (m_session->failure)
            std::rethrow_exception(m_session->failure);
        if (m_session->doctype)
            ThrowDamagedPart(m_partName, kDocumentTypeRefused);
        if (status == XML_STATUS_SUSPENDED)
            return false; // the handler asked to stop
        if (status == XML_STATUS_ERROR) {
            ThrowDamagedPart(m_partName,
                std::string(XML_ErrorString(XML_GetErrorCode(m_session->parser))) + ", строка "
                    + std::to_string(XML_GetCurrentLineNumber(m_session->parser)));
        }
        bytes.remove_prefix(size);
    } while (!bytes.empty());
    return true;
}

void ParseXmlTextWithExpat(std::string_view xml, std::string_view partName, XmlHandler& handler)
{
    // The result is dropped, so a handler that stops early counts as a normal end.
    ExpatParse(partName, handler).Feed(xml, true);
}

} // namespace quillmere
