#include "workbook/XmlParts.h"

#include <memory>
#include <string>

#include "workbook/ExpatParse.h"
#include "workbook/ReadFailure.h"
#include "workbook/XmlTokenizer.h"

namespace quillmere {

namespace {

constexpr int kChunkBytes = 256 * 1024;

[[noreturn]] void Fail(std::string_view partName, const XmlSyntaxError& error)
{
    if (error.Fault() == XmlFault::DocumentType)
        ThrowDamagedPart(partName, kDocumentTypeRefused);
    ThrowDamagedPart(
        partName, std::string(error.what()) + ", строка " + std::to_string(error.Line()));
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
                if (!m_tokenizer.PastDeclaration())
                    m_head.append(bytes);
                if (!m_tokenizer.Feed(bytes))
                    return;
            }
        } catch (const XmlSyntaxError& error) {
            if (error.Fault() != XmlFault::ForeignEncoding)
                Fail(m_reader.Name(), error);
        }
        ExpatParse expat(m_reader.Name(), m_handler);
        if (!expat.Feed(m_head, false))
            return;
        for (;;) {
            const std::size_t got = m_reader.Read(buffer.get(), kChunkBytes);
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

} // namespace quillmere
