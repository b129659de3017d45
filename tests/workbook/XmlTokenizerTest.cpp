#include "workbook/XmlTokenizer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/WorksheetAccess.h"
#include "tests/support/StoredZip.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XmlEventRecorder.h"
#include "workbook/ExpatParse.h"
#include "workbook/XmlParts.h"
#include "workbook/XmlValues.h"
#include "workbook/ZipArchive.h"

namespace quillmere {
namespace {

using Recorder = XmlEventRecorder;

struct Outcome {
    std::string events;
    std::optional<XmlFault> fault; // nullopt when the input was accepted
    std::string reason;
    std::uint64_t line = 0;
};

// Feeds `xml` in pieces of `piece` bytes (all at once for 0).
Outcome Tokenize(std::string_view xml, std::size_t piece, Recorder recorder = {})
{
    Outcome outcome;
    XmlTokenizer tokenizer(recorder);
    try {
        bool going = true;
        for (std::size_t at = 0; going && at < xml.size(); at += piece ? piece : xml.size())
            going = tokenizer.Feed(xml.substr(at, piece ? piece : xml.size()));
        if (going)
            tokenizer.Finish();
    } catch (const XmlSyntaxError& e) {
        outcome.fault = e.Fault();
        outcome.reason = e.what();
        outcome.line = e.Line();
    }
    outcome.events = recorder.events;
    return outcome;
}

std::optional<std::string> ExpatEvents(std::string_view xml)
{
    Recorder recorder;
    try {
        ParseXmlTextWithExpat(xml, "part", recorder);
    } catch (const WorksheetError&) {
        return std::nullopt;
    }
    return recorder.events;
}

constexpr std::size_t kPieces[] = { 0, 1, 2, 3, 7, 64, 300, 1000 };

// The tokenizer, given `xml` whole and in pieces of 7 bytes, judges it as expat does.
void ExpectJudgedAsExpatJudges(const std::string& xml)
{
    SCOPED_TRACE(xml);
    const std::optional<std::string> expected = ExpatEvents(xml);
    for (const std::size_t piece : { std::size_t { 0 }, std::size_t { 7 } }) {
        const Outcome outcome = Tokenize(xml, piece);
        ASSERT_EQ(outcome.fault.has_value(), !expected.has_value()) << piece;
        if (expected) {
            ASSERT_EQ(outcome.events, *expected) << piece;
        }
    }
}

TEST(XmlTokenizer, GivesTheEventsExpatGives)
{
    struct Case {
        const char* xml;
        const char* events;
    };
    const Case cases[] = {
        { "<a/>", "<a></a>" },
        { "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone='yes' ?>\r\n<x:a/>\n",
            "<x:a></x:a>" },
        { "<?xml version='1.0'?><!-- c - c --><?pi x?><a><?pi?><!----></a><?pi ?>\n<!--e-->",
            "<a></a>" },
        // Blanks in attribute values become spaces, CR LF one space; references stay as written.
        { "<a b=\"1\t2\n3\r\n4\r5\" c='&#9;&#10;&#13;' d = \"'&quot;&lt;&gt;&amp;&apos;\"/>",
            "<a b=[1 2 3 4 5] c=[\t\n\r] d=['\"<>&']></a>" },
        // Values changed after a long plain start, beside values taken as they stand.
        { "<a p=\"0123456789abcdefXYZ&amp;q\tr\" q='plain' s=\"\xD0\x96x&lt;\" t=''/>",
            "<a p=[0123456789abcdefXYZ&q r] q=[plain] s=[\xD0\x96x<] t=[]></a>" },
        // Line ends in text and CDATA become LF; a referenced CR stays.
        { "<a>1\r\n2\r3\n&#13;<![CDATA[<b>&amp;\r\n]]]]><![CDATA[]]>]</a>",
            "<a>1\n2\n3\n\r\\<b>&amp;\n]]]</a>" },
        { "<a>&#x416;&#1046;&#x10FFFF;&#65;&#x00041;\xD0\x96\xF0\x9F\x98\x80]]x]></a>",
            "<a>ЖЖ\xF4\x8F\xBF\xBF"
            "AAЖ\xF0\x9F\x98\x80]]x]></a>" },
        { "<r:a xmlns:r='u' r:b='1'><b></b ><c\n/></r:a>",
            "<r:a xmlns:r=[u] r:b=[1]><b></b><c></c></r:a>" },
        { "<\xD0\xB8\xD0\xBC\xD1\x8F \xD0\xB0=\"\xD0\xB1\"/>",
            "<\xD0\xB8\xD0\xBC\xD1\x8F \xD0\xB0=[\xD0\xB1]></\xD0\xB8\xD0\xBC\xD1\x8F>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(ExpatEvents(c.xml), c.events);
        for (const std::size_t piece : kPieces) {
            SCOPED_TRACE(piece);
            const Outcome outcome = Tokenize(c.xml, piece);
            EXPECT_EQ(outcome.fault, std::nullopt) << outcome.reason;
            EXPECT_EQ(outcome.events, c.events);
        }
    }
}

TEST(XmlTokenizer, RefusesWhatIsNotWellFormed)
{
    struct Case {
        const char* xml;
        XmlFault fault;
        const char* reason;
    };
    constexpr XmlFault kMalformed = XmlFault::Malformed;
    const Case cases[] = {
        { "", kMalformed, "no element found" },
        { " <!-- only -->", kMalformed, "no element found" },
        { "<a>", kMalformed, "no element found" },
        { "<a", kMalformed, "unclosed token" },
        { "<a></b>", kMalformed, "mismatched tag" },
        { "<a><b></a></b>", kMalformed, "mismatched tag" },
        { "<a/><b/>", kMalformed, "junk after document element" },
        { "<a/>x", kMalformed, "junk after document element" },
        { "x<a/>", kMalformed, "syntax error" },
        { "</a>", kMalformed, "invalid token" },
        { "<a b='1' b='2'/>", kMalformed, "duplicate attribute" },
        { "<a b=\"1\" b=\"2\"/>", kMalformed, "duplicate attribute" },
        { "<a b=\"1\" c=\"2\" b=\"3\">", kMalformed, "duplicate attribute" },
        { "<a b=\"1\"c=\"2\"/>", kMalformed, "invalid token" },
        { "<a b=\"1\" 1c=\"2\"/>", kMalformed, "invalid token" },
        { "<a b=\"1\" c=\"<\"/>", kMalformed, "invalid token" },
        { "<a b='1'c='2'/>", kMalformed, "invalid token" },
        { "<a b/>", kMalformed, "invalid token" },
        { "<a b=1/>", kMalformed, "invalid token" },
        { "<a b='<'/>", kMalformed, "invalid token" },
        { "<a b='\x01'/>", kMalformed, "invalid token" },
        { "<a/ >", kMalformed, "invalid token" },
        { "< a/>", kMalformed, "invalid token" },
        { "<1a/>", kMalformed, "invalid token" },
        { "<a>&unknown;</a>", kMalformed, "undefined entity" },
        { "<a b='&e;'/>", kMalformed, "undefined entity" },
        { "<a>&amp</a>", kMalformed, "invalid token" },
        { "<a>&#0;</a>", kMalformed, "invalid character number" },
        { "<a>&#xD800;</a>", kMalformed, "invalid character number" },
        { "<a>&#x110000;</a>", kMalformed, "invalid character number" },
        { "<a>&#99999999999999999;</a>", kMalformed, "invalid character number" },
        { "<a>&#xFFFE;</a>", kMalformed, "invalid character number" },
        { "<a>&#X41;</a>", kMalformed, "invalid token" },
        { "<a>&#;</a>", kMalformed, "invalid token" },
        { "<a>]]></a>", kMalformed, "invalid token" },
        { "<a>\x0C</a>", kMalformed, "invalid token" },
        { "<a>\xC0\x80</a>", kMalformed, "invalid token" },         // overlong
        { "<a>\xED\xA0\x80</a>", kMalformed, "invalid token" },     // a surrogate
        { "<a>\xEF\xBF\xBF</a>", kMalformed, "invalid token" },     // U+FFFF
        { "<a>\xF4\x90\x80\x80</a>", kMalformed, "invalid token" }, // past U+10FFFF
        { "<a>\xD0</a>", kMalformed, "invalid token" },             // a cut sequence
        { "<a\xD0/>", kMalformed, "invalid token" },
        { "<a><!-- a -- b --></a>", kMalformed, "invalid token" },
        { "<a><!-- a ---></a>", kMalformed, "invalid token" },
        { "<a><!-- \x02 --></a>", kMalformed, "invalid token" },
        { "<a><![CDATA[x</a>", kMalformed, "no element found" },
        { "<![CDATA[x]]><a/>", kMalformed, "invalid token" },
        { "<a><!ELEMENT a></a>", kMalformed, "invalid token" },
        { "<a><?xml version='1.0'?></a>", kMalformed, "not at start" },
        { " <?xml version='1.0'?><a/>", kMalformed, "not at start" },
        { "<?XML version='1.0'?><a/>", kMalformed, "not at start" },
        { "<?pi?x?><a/>", kMalformed, "invalid token" },
        { "<?xml?><a/>", kMalformed, "XML declaration" },
        { "<?xml encoding='UTF-8'?><a/>", kMalformed, "XML declaration" },
        { "<?xml version='1.0' standalone='yes' encoding='UTF-8'?><a/>", kMalformed,
            "XML declaration" },
        { "<?xml version='1.0' standalone='maybe'?><a/>", kMalformed, "XML declaration" },
        { "<?xml version='1.0'encoding='UTF-8'?><a/>", kMalformed, "XML declaration" },
        { "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", XmlFault::DocumentType, "document type" },
        { "<?xml version='1.0'?><!-- --><!DOCTYPE a><a/>", XmlFault::DocumentType,
            "document type" },
        { "<?xml version='1.0' encoding='ISO-8859-1'?><a/>", XmlFault::ForeignEncoding,
            "encoding" },
        { "\xFF\xFE<\0a\0/\0>\0", XmlFault::ForeignEncoding, "encoding" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        const std::string_view xml = c.fault == XmlFault::ForeignEncoding && c.xml[0] == '\xFF'
            ? std::string_view(c.xml, 10)
            : c.xml;
        if (c.fault != XmlFault::ForeignEncoding) {
            EXPECT_EQ(ExpatEvents(xml), std::nullopt);
        }
        for (const std::size_t piece : kPieces) {
            SCOPED_TRACE(piece);
            const Outcome outcome = Tokenize(xml, piece);
            EXPECT_EQ(outcome.fault, c.fault);
            EXPECT_NE(outcome.reason.find(c.reason), std::string::npos) << outcome.reason;
        }
    }
}

TEST(XmlTokenizer, NamesTheLineOfAFault)
{
    const Outcome outcome = Tokenize("<a>\n<b>\r\n</c>", 2);
    EXPECT_EQ(outcome.reason, "mismatched tag");
    EXPECT_EQ(outcome.line, 3u);

    Recorder recorder;
    try {
        ParseXmlText("<a>\n\n<b></a>", "xl/sheet.xml", recorder);
        ADD_FAILURE() << "parsed";
    } catch (const WorksheetError& e) {
        EXPECT_EQ(std::string(e.what()), "файл повреждён: xl/sheet.xml: mismatched tag, строка 3");
    }
}

// A token cut between two pieces is finished from the next one, however long it is and wherever
// the cut falls: the events and the line of a fault are those of the whole part.
TEST(XmlTokenizer, FinishesATokenCutBetweenPiecesOfAnySize)
{
    for (const std::size_t length : { 10, 250, 300, 700, 5000 }) {
        SCOPED_TRACE(length);
        std::string xml = "<r>\n";
        for (int i = 0; i < 40; ++i)
            xml += "<c v='" + std::string(length, 'x') + "\n'>t\n&amp;</c>";
        const std::string bad = xml + "\n<c v='" + std::string(length, 'y') + "'></r>";
        xml += "</r>";
        const Outcome whole = Tokenize(xml, 0);
        const Outcome wholeBad = Tokenize(bad, 0);
        ASSERT_EQ(whole.fault, std::nullopt);
        ASSERT_EQ(wholeBad.reason, "mismatched tag");
        for (const std::size_t piece : { 5, 255, 256, 257, 300, 1000, 4096 }) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(Tokenize(xml, piece).events, whole.events);
            const Outcome outcome = Tokenize(bad, piece);
            EXPECT_EQ(outcome.reason, wholeBad.reason);
            EXPECT_EQ(outcome.line, wholeBad.line);
        }
    }
}

TEST(XmlTokenizer, StopsWhenAskedAndPassesHandlerFailuresOn)
{
    Recorder stopping;
    stopping.stopAt = "b";
    // What follows the stop is not read, so its faults do not count.
    const Outcome stopped = Tokenize("<a>x<b/>y<c>&bad;", 1, stopping);
    EXPECT_EQ(stopped.fault, std::nullopt);
    EXPECT_EQ(stopped.events, "<a>x<b></b>");

    Recorder throwing;
    throwing.throwAt = "throw";
    XmlTokenizer tokenizer(throwing);
    EXPECT_THROW(tokenizer.Feed("<a><throw/></a>"), std::runtime_error);
}

TEST(XmlTokenizer, BoundsDepthAndTokensButStreamsText)
{
    std::string deep;
    for (std::size_t i = 0; i <= XmlTokenizer::kMaxDepth; ++i)
        deep += "<a>";
    EXPECT_EQ(Tokenize(deep, 4096).fault, XmlFault::TooDeep);

    const std::string longTag
        = "<a b='" + std::string(XmlTokenizer::kMaxTokenBytes + (1 << 20), 'x') + "'/>";
    EXPECT_EQ(Tokenize(longTag, 256 * 1024).fault, XmlFault::TooLong);

    // Text is handed on in pieces, however long, and a handler that wants none gets none.
    class Counter final : public XmlHandler {
    public:
        void StartElement(std::string_view, const char**) override { SetWantText(true); }
        void EndElement(std::string_view) override { SetWantText(false); }
        void Text(std::string_view text) override { bytes += text.size(); }
        std::size_t bytes = 0;
    } counter;
    const std::string longText
        = "<a>" + std::string(3 * XmlTokenizer::kMaxTokenBytes, 'x') + "</a>  ";
    XmlTokenizer tokenizer(counter);
    for (std::size_t at = 0; at < longText.size(); at += 256 * 1024)
        tokenizer.Feed(std::string_view(longText).substr(at, 256 * 1024));
    tokenizer.Finish();
    EXPECT_EQ(counter.bytes, 3 * XmlTokenizer::kMaxTokenBytes);
}

TEST(XmlTokenizer, LeavesOtherEncodingsToExpat)
{
    Recorder recorder;
    ParseXmlText(
        "<?xml version='1.0' encoding='ISO-8859-1'?><a b='\xC0'>\xE9</a>", "part", recorder);
    EXPECT_EQ(recorder.events, "<a b=[\xC3\x80]>\xC3\xA9</a>");
}

// A part in another encoding goes to expat from its first byte, however many reads it takes.
TEST(XmlTokenizer, StreamsEntriesInOtherEncodingsThroughExpat)
{
    std::string xml = "<?xml version='1.0' encoding='ISO-8859-1'?><a>";
    const std::size_t count = 40000; // about 800 KB, several reads of the entry
    for (std::size_t i = 0; i < count; ++i)
        xml += "<b v='\xC0'>\xE9</b>";
    xml += "</a>";
    const ZipArchive archive = ZipArchive::FromBytes(StoredZip({ { "part.xml", xml } }));
    Recorder recorder;
    ParseXmlEntry(archive, "part.xml", recorder);
    std::string expected = "<a>";
    for (std::size_t i = 0; i < count; ++i)
        expected += "<b v=[\xC3\x80]>\xC3\xA9</b>";
    EXPECT_EQ(recorder.events, expected + "</a>");
}

// Long names, values and texts are scanned 16 bytes a step: whatever byte lands at whatever
// place of such a run, the verdict and the events stay expat's.
TEST(XmlTokenizer, AgreesWithExpatWhereverAByteFallsInALongRun)
{
    struct Case {
        const char* before; // the run of 40 plain bytes goes between these two
        const char* after;
        std::vector<std::string> odd; // each put once at every place of the run
    };
    const Case cases[] = {
        { "<a b=\"", "\"/>",
            { "&amp;", "&#x416;", "\t", "\r\n", "'", "\"", "<", "\x01", "\xD0\x96", "\xD0",
                "\xE2\x82\xAC", "\xED\xA0\x80", "\xFF", "&" } },
        { "<a>", "</a>",
            { "&lt;", "\t", "\r", "]]>", "]", "<b/>", "\x01", "\x7F", "\xD0\x96", "\xD0\x41",
                "\xF0\x9F\x98\x80", "\xEF\xBF\xBE", "\xC0\x80", ">" } },
        // A name that ends at the odd bytes and another that starts after them.
        { "<r><", "/></r>",
            { "-", ".", ":", "1", " ", "/><c", " b='1'/><c", "=", "@", "\x01", "[", "\xD0\x96",
                "\xDF" } },
        // An end tag's name against the open element's: the same but for the odd bytes.
        { "<xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx></", ">",
            { "", " ", "-", "\xD0\x96", "\xDF", ">", "/" } },
        { "<a ", "='1'/>", { "-", "9", "='2' c", " ", "=", "@", "'", "\x7F", "\xD0\x96", "\xDF" } },
        // The same in the usual form of attributes, double quotes and one space before each.
        { "<a ", "=\"1\"/>",
            { "-", "9", "=\"2\" c", " ", "=", "@", "\"", "\x7F", "\xD0\x96", "\xDF" } },
        { "<a x=\"1\" b=\"", "\" c=\"2\">t</a>",
            { "&amp;", "\t", "'", "\"", "<", ">", "\x01", "\xD0\x96", "\xE2\x82\xAC", "\xFF",
                "\" x=\"", "\"c=\"" } },
    };
    for (const Case& c : cases) {
        for (const std::string& odd : c.odd) {
            for (std::size_t at = 0; at <= 40; ++at) {
                std::string xml = c.before;
                xml += std::string(at, 'x') + odd + std::string(40 - at, 'x') + c.after;
                ExpectJudgedAsExpatJudges(xml);
            }
        }
    }
}

// Runs of two-byte characters are checked 16 bytes a step: an odd byte anywhere in them, even
// inside a character, is found as a byte at a time finds it.
TEST(XmlTokenizer, ChecksEveryByteOfARunOfTwoByteCharacters)
{
    const std::string letters
        = "\xD0\x96\xD0\xB9\xD1\x8F\xC2\xA0\xDF\xBF"; // Жйя, no-break space, U+07FF
    std::string run;
    while (run.size() < 40)
        run += letters;
    const char* odd[] = { "\x96", "\xD0", "\xD0\x41", "\xC1\x81", "\xC0\x80", "\xE2\x82\xAC",
        "\xED\xA0\x80", "\xF0\x9F\x98\x80", "\xF4\x90\x80\x80", "\xEF\xBF\xBE", "\xFF", "<",
        "&amp;", "]]>", "]", "\x01", "\t", "\r\n", "a" };
    for (const char* bytes : odd) {
        for (std::size_t at = 0; at <= run.size(); ++at) {
            const std::string xml = "<a>" + run.substr(0, at) + bytes + run.substr(at) + "</a>";
            ExpectJudgedAsExpatJudges(xml);
        }
    }
}

// An end tag is mostly read by one compare against the open element's stored name: a name of
// any length up to past that compare's width, differing in any byte, longer or shorter, with
// few or many bytes after it, is judged as expat judges it.
TEST(XmlTokenizer, ReadsEndTagsAgainstTheOpenElementsName)
{
    const std::string letters = "abcdefghijklmnopqrstuvwxyz:ABCDEFGHIJ-";
    for (std::size_t size = 1; size <= 34; ++size) {
        const std::string name = letters.substr(0, size);
        std::vector<std::string> ends
            = { name, name + "x", name + " ", name + "\xD0\x96", name.substr(0, size - 1) };
        for (std::size_t at = 0; at < size; ++at) {
            std::string other = name;
            other[at] = '_';
            ends.push_back(other);
        }
        for (const std::string& end : ends) {
            for (const std::size_t tail : { 0, 40 }) {
                const std::string xml
                    = "<r><" + name + ">t</" + end + "></r>" + std::string(tail, ' ');
                ExpectJudgedAsExpatJudges(xml);
            }
        }
    }
}

// The parts of the test workbooks (the fuzzer's seeds), fed in pieces of many sizes, give what
// expat gives.
TEST(XmlTokenizer, AgreesWithExpatOnTheTestWorkbooks)
{
    std::size_t parts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TestData("xml"))) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string xml(
            (std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        ++parts;
        const std::optional<std::string> expected = ExpatEvents(xml);
        for (const std::size_t piece : kPieces) {
            const Outcome outcome = Tokenize(xml, piece);
            if (outcome.fault == XmlFault::ForeignEncoding)
                continue;
            EXPECT_EQ(outcome.fault.has_value(), !expected.has_value()) << piece << outcome.reason;
            if (expected) {
                EXPECT_EQ(outcome.events, *expected) << piece;
            }
        }
    }
    EXPECT_GT(parts, 20u);
}

} // namespace
} // namespace quillmere
