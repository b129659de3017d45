#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "workbook/ZipArchive.h"

namespace quillmere {

// Receives the events of one XML part as expat would report them: names as written, prefix
// included; text in UTF-8 and in pieces, entities resolved. A handler may throw; parsing stops and
// the exception reaches the caller of ParseXmlEntry.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    // `attributes` is expat's list: name, value, name, value, ..., nullptr.
    virtual void StartElement(std::string_view name, const char** attributes) = 0;
    virtual void EndElement(std::string_view name) = 0;
    // Called only while WantText() holds.
    virtual void Text(std::string_view text) = 0;

    bool WantText() const { return m_wantText; }
    bool StopRequested() const { return m_stop; }

protected:
    void SetWantText(bool want) { m_wantText = want; }
    // Ends the parse after this event, without an error: the rest of the part is not needed.
    void RequestStop() { m_stop = true; }

private:
    bool m_wantText = false;
    bool m_stop = false;
};

// Streams an entry of the archive through the handler, never holding the whole part. A part that
// is not well-formed, or that declares a document type (entities could blow it up), fails with
// WorksheetError "файл повреждён: <part>: ...".
void ParseXmlEntry(const ZipArchive& archive, std::string_view entryName, XmlHandler& handler);
// The same for text already in memory; `partName` names it in messages.
void ParseXmlText(std::string_view xml, std::string_view partName, XmlHandler& handler);
// The same parse done by expat: the reference the own tokenizer is checked against. Parts in
// an encoding other than UTF-8 take this way too.
void ParseXmlTextWithExpat(std::string_view xml, std::string_view partName, XmlHandler& handler);

// The name without its namespace prefix: "x:row" gives "row".
std::string_view LocalName(std::string_view name);
// The value of the attribute of exactly that name, or nullptr.
const char* FindAttribute(const char** attributes, std::string_view name);
// The value of the first attribute of that local name, whatever its prefix, or nullptr.
const char* FindLocalAttribute(const char** attributes, std::string_view localName);

// Values in the forms XML schemas write them, surrounding blanks allowed; nullopt when the text
// is not one (or, for an integer, lies outside `long long`). A null pointer is no value.
std::optional<double> ParseXmlDouble(std::string_view text);
std::optional<long long> ParseXmlInteger(std::string_view text);
std::optional<bool> ParseXmlBool(const char* text); // "1", "true", "0", "false"
// FormatNumber of the number the text holds, or nullopt when it holds none. Text that is already
// in that form (plain decimals of up to 15 significant digits) is copied, not printed anew: most
// cells of a large sheet are such numbers.
std::optional<std::string> FormatXmlNumber(std::string_view text);

} // namespace quillmere
