#pragma once

// Writes every event of a part down: <name a=[value]>, </name>, and text with '<' and '\'
// escaped, so adjacent text pieces merge by themselves and two parses compare as strings.
// Header-only and free of GoogleTest, so tests and fuzz targets share it.
#include <stdexcept>
#include <string>
#include <string_view>

#include "workbook/XmlHandler.h"

namespace quillmere {

class XmlEventRecorder final : public XmlHandler {
public:
    XmlEventRecorder() { SetWantText(true); }
    // The attributes as the tag gives them in place; expat's list of the same must agree.
    void StartTag(std::string_view name, const XmlAttributes& attributes) override
    {
        events.append("<").append(name);
        const char** list = attributes.ExpatList();
        for (const XmlAttributes::Attribute& attribute : attributes) {
            events.append(" ").append(attribute.name).append("=[").append(attribute.value);
            events.append(attribute.name == list[0] && attribute.value == list[1] ? "]" : "]!list");
            list += 2;
        }
        events.append(">");
        if (!stopAt.empty() && name == stopAt)
            RequestStop();
        if (!throwAt.empty() && name == throwAt)
            throw std::runtime_error("from the handler");
    }
    void EndElement(std::string_view name) override
    {
        events.append("</").append(name).append(">");
    }
    void Text(std::string_view text) override
    {
        for (const char c : text) {
            if (c == '<' || c == '\\')
                events += '\\';
            events += c;
        }
    }

    std::string events;
    std::string stopAt;  // the parse is asked to stop after this start tag; "" for never
    std::string throwAt; // this start tag throws std::runtime_error; "" for never
};

} // namespace quillmere
