#pragma once

#include <string_view>

namespace quillmere {

// Receives the events of one XML part as expat would report them: names as written, prefix
// included; text in UTF-8 and in pieces, entities resolved. A handler may throw; parsing stops and
// the exception reaches the caller of the parse.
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

} // namespace quillmere
