#pragma once

#include <memory>
#include <string_view>

#include "workbook/XmlHandler.h"

namespace quillmere {

struct ExpatSession; // expat's parser and what its callbacks need, kept out of this header

// The XmlHandler events from expat: the reference the own tokenizer and transcoding are checked
// against by the tests and the fuzzer, in a library of its own that the programs do not link.
// Fed in pieces of any size; failures as XmlPartParser's (see XmlParts.h). The one unit that sees
// expat.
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
