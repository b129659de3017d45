#include "workbook/XmlParts.h"

#include <memory>
#include <string>

#include "workbook/ReadFailure.h"

namespace quillmere {

namespace {

constexpr std::size_t kChunkBytes = 256 * 1024;

[[noreturn]] void Fail(std::string_view partName, const XmlSyntaxError& error)
{
    if (error.Fault() == XmlFault::DocumentType)
        ThrowDamagedPart(partName, kDocumentTypeRefused);
    ThrowDamagedPart(
        partName, std::string(error.what()) + ", строка " + std::to_string(error.Line()));
}

} // namespace

XmlPartParser::XmlPartParser(std::string_view partName, XmlHandler& handler)
    : m_partName(partName)
    , m_tokenizer(handler)
{ }

bool XmlPartParser::Feed(std::string_view bytes)
{
    if (m_started)
        return Pass(bytes);
    if (m_head.empty() && SniffXmlEncoding(bytes, false).kind != SniffedEncoding::Kind::Undecided)
        return Start(bytes, false);
    m_head.append(bytes);
    if (SniffXmlEncoding(m_head, false).kind == SniffedEncoding::Kind::Undecided)
        return true;
    const std::string head = std::move(m_head);
    return Start(head, false);
}

void XmlPartParser::Finish()
{
    if (!m_started) {
        const std::string head = std::move(m_head);
        if (!Start(head, true))
            return;
    }
    try {
        if (m_transcoder && !m_tokenizer.Feed(m_transcoder->Finish()))
            return;
        m_tokenizer.Finish();
    } catch (const XmlSyntaxError& error) {
        Fail(m_partName, error);
    }
}

bool XmlPartParser::Start(std::string_view head, bool whole)
{
    const SniffedEncoding encoding = SniffXmlEncoding(head, whole);
    if (encoding.kind != SniffedEncoding::Kind::Utf8)
        m_transcoder.emplace(encoding, m_partName);
    m_started = true;
    return Pass(head);
}

bool XmlPartParser::Pass(std::string_view bytes)
{
    try {
        if (!m_transcoder)
            return m_tokenizer.Feed(bytes);
        if (!m_tokenizer.Feed(m_transcoder->Convert(bytes)))
            return false;
    } catch (const XmlSyntaxError& error) {
        Fail(m_partName, error);
    }
    m_transcoder->ThrowIfFaulty();
    return true;
}

void ParseXmlEntry(const ZipArchive& archive, std::string_view entryName, XmlHandler& handler)
{
    ZipEntryReader reader = archive.OpenEntry(entryName);
    XmlPartParser parser(reader.Name(), handler);
    const auto buffer = std::make_unique_for_overwrite<char[]>(kChunkBytes);
    for (;;) {
        const std::size_t got = reader.Read(buffer.get(), kChunkBytes);
        if (got == 0)
            return parser.Finish();
        if (!parser.Feed(std::string_view(buffer.get(), got)))
            return;
    }
}

void ParseXmlText(std::string_view xml, std::string_view partName, XmlHandler& handler)
{
    XmlPartParser parser(partName, handler);
    if (parser.Feed(xml))
        parser.Finish();
}

} // namespace quillmere
