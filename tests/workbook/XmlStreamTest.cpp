/*
 * Checks two separate things: that a number's XML text is formatted to the same string as its
 * parsed value, and that parsing XML from memory gives the right events, refuses bad input with a
 * reason and lets the handler's own exceptions through.
 */
#include "workbook/XmlStream.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "engine/WorksheetAccess.h"
#include "workbook/CellValues.h"

namespace quillmere {
namespace {

TEST(XmlStream, NumberTextAgreesWithFormatNumber)
{
    // The copy of plain decimals must give what printing the parsed value gives.
    const char* texts[] = { "0", "-0", "7", "-12.75", "1234.5", "0.1", "0.30000000000000004",
        "100000000000000", "999999999999999", "1000000000000000", "123456789012345.6", "0.0001",
        "0.00001", "0.000123456789012345", "1.50", "007", "1e3", "1E-5", "+5", " 42 ", "3.", ".5",
        "1.0000000000000001", "-0.001" };
    // The texts sit on both sides of where copying digits stops being right: 15 against 16 digits,
    // small fractions, exponents, signs, blanks, and spare zeros such as 1.50, which prints
    // without its last zero.
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const auto value = ParseXmlDouble(text);
        // An assertion rather than an expectation, because the value is dereferenced below.
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(FormatXmlNumber(text), FormatNumber(*value));
    }
    // A decimal comma and an empty text are no XML numbers, so the result is empty rather than
    // zero.
    EXPECT_EQ(FormatXmlNumber("12,5"), std::nullopt);
    EXPECT_EQ(FormatXmlNumber(""), std::nullopt);
}

// Keeps the events in order as one string; an empty element <b/> gives "<b>", with ">" standing
// for its end.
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

TEST(XmlStream, ReportsEventsAndRefusesDocumentTypes)
{
    Recorder recorder;
    // The v attribute is found although it is written p:v, since the lookup goes by local name.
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
        } catch (const WorksheetError& e) {
            // Only a part of the message is compared; for the unclosed <a> it is just the part's
            // name.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    // The handler's exception must not be turned into a WorksheetError on its way through the
    // parser.
    Recorder throwing;
    EXPECT_THROW(ParseXmlText("<a><throw/></a>", "part.xml", throwing), std::runtime_error);
}

} // namespace
} // namespace quillmere
