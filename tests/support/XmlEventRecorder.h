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
    void StartElement(std::string_view name, const char** attributes) override
    {
        events.append("<").append(name);
        for (; *attributes; attributes += 2)
            events.append(" ").append(attributes[0]).append("=[").append(attributes[1]).append("]");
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
