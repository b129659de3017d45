#pragma once

#include <memory>
#include <string_view>

#include "workbook/XmlHandler.h"

namespace quillmere {

struct ExpatSession; // expat's parser and what its callbacks need, kept out of this header

// The reason a part is refused for declaring a document type, whichever parser found it.
inline constexpr std::string_view kDocumentTypeRefused = "объявление типа документа не допускается";

// The XmlHandler events from expat: the way for parts declared in an encoding other than UTF-8,
// and the reference the own tokenizer is checked against. Fed in pieces of any size; failures
// as ParseXmlEntry's (see XmlParts.h). The one unit that sees expat.
class ExpatParse final {
public:
    ExpatParse(std::string_view partName, XmlHandler& handler);
    ~ExpatParse();
    ExpatParse(const ExpatParse&) = delete;
    ExpatParse& operator=(const ExpatParse&) = delete;

    // Parses the next bytes, `last` marking the final ones; false once the parse has ended
    // because the handler asked to stop.
    bool Feed(std::string_view bytes, bool last);

private:
    std::string_view m_partName;
    std::unique_ptr<ExpatSession> m_session;
};

// The whole text in one parse by expat.
void ParseXmlTextWithExpat(std::string_view xml, std::string_view partName, XmlHandler& handler);

} // namespace quillmere
