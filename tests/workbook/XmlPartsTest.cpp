#include "workbook/XmlParts.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/StoredZip.h"
#include "tests/support/XmlEventRecorder.h"
#include "workbook/ReadFailure.h"
#include "workbook/XmlValues.h"
#include "workbook/ZipArchive.h"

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

// An entry in UTF-16 is read in pieces whose ends fall inside surrogate pairs: each character
// still arrives whole.
TEST(ParseXmlEntry, ConvertsCharactersSplitBetweenReads)
{
    const std::size_t count = 100000; // 400 KB of pairs, past one read of the entry
    std::string part = std::string("\xFF\xFE<\0a\0>\0x\0", 10);
    std::string expected = "<a>x";
    for (std::size_t i = 0; i < count; ++i) {
        part.append("\x3D\xD8\x00\xDE", 4); // U+1F600
        expected += "\xF0\x9F\x98\x80";
    }
    part += std::string("<\0/\0a\0>\0", 8);
    const ZipArchive archive = ZipArchive::FromBytes(StoredZip({ { "part.xml", part } }));
    XmlEventRecorder recorder;
    ParseXmlEntry(archive, "part.xml", recorder);
    EXPECT_EQ(recorder.events, expected + "</a>");
}

} // namespace
} // namespace quillmere
