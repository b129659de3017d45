#include "workbook/XmlParts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "workbook/ReadAhead.h"
#include "workbook/ReadFailure.h"

namespace quillmere {

namespace {

constexpr std::size_t kChunkBytes = 256 * 1024;
// The inflated chunks the thread beside the parser holds, half a MiB a part: the one being
// parsed and the next, which the thread fills in a quarter of the time the parse takes. Few and
// large, since the inflate copies its 32 KiB of history in and out for every chunk it fills
// into, and the thread is woken once a chunk.
constexpr std::size_t kChunksAhead = 2;
constexpr std::size_t kAheadChunkBytes = 256 * 1024;

[[noreturn]] void Fail(
    std::string_view partName, const XmlSyntaxError& error, std::uint64_t linesBefore)
{
    if (error.Fault() == XmlFault::DocumentType)
        ThrowDamagedPart(partName, kDocumentTypeRefused);
    ThrowDamagedPart(partName,
        std::string(error.what()) + ", строка " + std::to_string(error.Line() + linesBefore));
}

bool ReadAheadChunks(ZipEntryReader& reader, const std::function<bool(std::string_view)>& take)
{
    ReadAhead ahead(
        [&reader](char* buffer, std::size_t capacity) { return reader.Read(buffer, capacity); },
        kAheadChunkBytes, kChunksAhead);
    for (;;) {
        const std::string_view bytes = ahead.Next();
        if (bytes.empty())
            return true;
        if (!take(bytes))
            return false;
    }
}

} // namespace

XmlPartParser::XmlPartParser(std::string_view partName, XmlHandler& handler)
    : m_partName(partName)
    , m_stream(partName)
    , m_tokenizer(handler)
{ }

bool XmlPartParser::Feed(std::string_view bytes)
{
    try {
        if (!m_tokenizer.Feed(m_stream.Feed(bytes)))
            return false;
    } catch (const XmlSyntaxError& error) {
        Fail(m_partName, error, m_linesBefore);
    }
    m_stream.ThrowIfFaulty();
    return true;
}

void XmlPartParser::Finish()
{
    try {
        if (!m_tokenizer.Feed(m_stream.Finish()))
            return;
        m_stream.ThrowIfFaulty();
        m_tokenizer.Finish();
    } catch (const XmlSyntaxError& error) {
        Fail(m_partName, error, m_linesBefore);
    }
}

bool ReadEntryChunks(ZipEntryReader& reader, const std::function<bool(std::string_view)>& take)
{
    auto buffer = std::make_unique_for_overwrite<char[]>(kChunkBytes);
    for (;;) {
        const std::size_t got = reader.Read(buffer.get(), kChunkBytes);
        if (got == 0)
            return true;
        if (!take(std::string_view(buffer.get(), got)))
            return false;
        // A part longer than one chunk is inflated on a thread of its own while it is parsed.
        if (got == kChunkBytes && ReadAhead::Pays()) {
            buffer.reset();
            return ReadAheadChunks(reader, take);
        }
    }
}

void ParseXmlEntry(const ZipArchive& archive, std::string_view entryName, XmlHandler& handler)
{
    ZipEntryReader reader = archive.OpenEntry(entryName);
    XmlPartParser parser(reader.Name(), handler);
    if (ReadEntryChunks(reader, [&parser](std::string_view bytes) { return parser.Feed(bytes); }))
        parser.Finish();
}

void ParseXmlText(std::string_view xml, std::string_view partName, XmlHandler& handler)
{
    XmlPartParser parser(partName, handler);
    if (parser.Feed(xml))
        parser.Finish();
}

} // namespace quillmere
