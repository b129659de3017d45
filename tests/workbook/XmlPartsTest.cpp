/*
 * Checks the two ways into the XML parser, text held in memory and an entry of a zip archive built
 * in memory. A handler flattens the events into one string, so each test compares a single value.
 * Damaged input must surface as a read error, while an exception thrown by the handler must reach
 * the caller with its own type.
 */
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

// An element becomes "<name", then "=value" if it has a v attribute, and its end is a bare ">": <b
// v="3"/> gives "<b=3>".
class Recorder final : public XmlHandler {
public:
    void StartElement(std::string_view name, const char** attributes) override
    {
        events += "<" + std::string(LocalName(name));
        if (const char* value = FindLocalAttribute(attributes, "v"))
            events += "=" + std::string(value);
        // Thrown after the name is recorded, so the events show how far the parse had come.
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
    // Both prefixes vanish through the local-name lookups, and &amp; and &#1046; arrive decoded.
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
            // ADD_FAILURE does not leave the loop, so the remaining cases still run.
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
    // The explicit length keeps the zero bytes, at the first of which a plain literal would end.
    // The x matters: it makes the pairs start at byte 10, so a read whose size is a multiple of
    // four ends inside a pair.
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

// A part of many reads is inflated beside its parse: its events, its damage and its handler's
// exceptions reach the caller as those of a short part do.
TEST(ParseXmlEntry, LongPartsEndAsShortOnes)
{
    // The throwing element takes the place of number 60000, so exactly 60000 elements, 0 to 59999,
    // come before it.
    const auto part = [](bool throwing) {
        std::string xml = "<a>";
        for (int i = 0; i < 100000; ++i)
            xml += throwing && i == 60000 ? "<throw/>"
                                          : "<b v=\"" + std::to_string(i % 10) + "\"/>";
        return xml + "</a>";
    };
    // The XOR with 1 spoils only the stored checksum; the XML stays well-formed, so the damage
    // cannot show as a syntax error.
    const auto archive = [](const std::string& xml, std::uint32_t crcChange) {
        return ZipArchive::FromBytes(RawZip({ { "part.xml", xml, 0, Crc32(xml) ^ crcChange,
            static_cast<std::uint32_t>(xml.size()) } }));
    };
    // The root is left open, so the same text serves as the whole run once ">" is added and as the
    // start of a run that was cut short.
    const auto events = [](int elements) {
        std::string text = "<a";
        for (int i = 0; i < elements; ++i)
            text += "<b=" + std::to_string(i % 10) + ">";
        return text;
    };
    // Compared as booleans: a failure would print megabytes.
    Recorder whole;
    ParseXmlEntry(archive(part(false), 0), "part.xml", whole);
    EXPECT_TRUE(whole.events == events(100000) + ">");

    Recorder damaged;
    EXPECT_THROW(ParseXmlEntry(archive(part(false), 1), "part.xml", damaged), WorksheetError);
    // The checksum covers the whole entry, so events may be delivered before the mismatch is
    // known. How many is left open; they must only be a correct beginning.
    EXPECT_TRUE(whole.events.starts_with(damaged.events));

    Recorder throwing;
    EXPECT_THROW(ParseXmlEntry(archive(part(true), 0), "part.xml", throwing), std::runtime_error);
    // Exact equality: nothing may be delivered after the handler has thrown.
    EXPECT_TRUE(throwing.events == events(60000) + "<throw");
}

} // namespace
} // namespace quillmere
