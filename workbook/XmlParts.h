#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "workbook/XmlEncoding.h"
#include "workbook/XmlHandler.h"
#include "workbook/XmlTokenizer.h"
#include "workbook/ZipArchive.h"

namespace quillmere {

// The reason a part is refused for declaring a document type, whichever parser found it.
inline constexpr std::string_view kDocumentTypeRefused = "объявление типа документа не допускается";

// One part from its bytes to the handler's events, fed in pieces of any size. The own tokenizer
// reads it; a part in UTF-16 or declared in another encoding is converted to UTF-8 on the way
// (Utf8PartStream), so the same checks and limits hold for it. A part that is not well-formed,
// that declares a document type (entities could blow it up), or whose bytes its encoding does
// not allow, fails with WorkbookReadError "файл повреждён: <part>: ..." of the kind Damaged.
class XmlPartParser final {
public:
    XmlPartParser(std::string_view partName, XmlHandler& handler);

    // Parses the next bytes; false once the handler has asked to stop (the rest is not read).
    bool Feed(std::string_view bytes);
    // The end of the part: fails unless the document was complete.
    void Finish();
    // Whether a name held a character past ASCII (see XmlTokenizer).
    bool SawNonAsciiName() const { return m_tokenizer.SawNonAsciiName(); }
    const XmlTokenizer& Tokenizer() const { return m_tokenizer; }
    // For a parse that starts inside the part: the lines before its first byte, so that a
    // message names the part's own line.
    void CountLinesBefore(std::uint64_t lines) { m_linesBefore = lines; }

private:
    std::string_view m_partName;
    std::uint64_t m_linesBefore = 0;
    Utf8PartStream m_stream;
    XmlTokenizer m_tokenizer;
};

// Gives the entry's bytes to `take` in chunks of any size until it returns false (then false is
// returned) or the entry ends (true). An entry longer than one read is inflated on a thread beside
// the caller (see ReadAhead), which uses the archive's handle until the call returns.
bool ReadEntryChunks(ZipEntryReader& reader, const std::function<bool(std::string_view)>& take);

// Streams an entry of the archive through the handler, never holding the whole part. A part
// longer than one read is inflated on a thread beside the parse (see ReadAhead), which uses the
// archive's handle until the call returns; the handler's events come on the caller's thread.
void ParseXmlEntry(const ZipArchive& archive, std::string_view entryName, XmlHandler& handler);
// The same for text already in memory; `partName` names it in messages.
void ParseXmlText(std::string_view xml, std::string_view partName, XmlHandler& handler);

} // namespace quillmere
