#include "workbook/XmlParts.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "workbook/ReadFailure.h"
#include "workbook/XmlValues.h"

namespace quillmere {
namespace {

class Recorder final : public XmlHandler {
public:
    void StartElement(std::string_view name, const char** attributes) override
    {
        events += "<" + std::string(LocalName(name));
        if (const char* value = FindLocalAttribute(attributes, "v"))
            events += "=" + std::string(value);
        if (name == "throw")
            throw std::runtime_error("from the handler");
        SetWantText(true);
    }
    void EndElement(std::string_view) override { events += ">"; }
    void Text(std::string_view text) override { events += text; }
    std::string events;
};

TEST(ParseXmlText, ReportsEventsAndRefusesDocumentTypes)
{
    Recorder recorder;
    ParseXmlText("<x:a p:v=\"1&amp;2\">t&#1046;<b/></x:a>", "part.xml", recorder);
    EXPECT_EQ(recorder.events, "<a=1&2tЖ<b>>");

    struct Case {
        const char* xml;
        const char* reason;
    };
    const Case cases[] = {
        { "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "объявление типа документа" },
        { "<a><b></a>", "part.xml: mismatched tag" },
        { "<a>", "part.xml" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        Recorder handler;
        try {
            ParseXmlText(c.xml, "part.xml", handler);
            ADD_FAILURE() << "parsed";
        } catch (const WorkbookReadError& e) {
            EXPECT_EQ(e.Kind(), ReadFailureKind::Damaged);
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    Recorder throwing;
    EXPECT_THROW(ParseXmlText("<a><throw/></a>", "part.xml", throwing), std::runtime_error);
}

} // namespace
} // namespace quillmere
