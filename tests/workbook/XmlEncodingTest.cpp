#include "workbook/XmlEncoding.h"

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/XmlEventRecorder.h"
#include "workbook/ReadFailure.h"
#include "workbook/XmlParts.h"
#include "workbook/XmlTokenizer.h"

namespace quillmere {
namespace {

// UTF-16 of UTF-8 text, written here without iconv so that the tests do not lean on it.
std::string Utf16(std::string_view utf8, bool bigEndian)
{
    std::string out;
    const auto put = [&](std::uint32_t unit) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length; ++k)
            code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        if (code < 0x10000) {
            put(code);
        } else {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string Le(std::string_view utf8) { return Utf16(utf8, false); }
std::string Be(std::string_view utf8) { return Utf16(utf8, true); }

// Feeds `bytes` in pieces of `piece` bytes (all at once for 0).
std::string Events(std::string_view bytes, std::size_t piece)
{
    XmlEventRecorder recorder;
    XmlPartParser parser("part.xml", recorder);
    bool going = true;
    for (std::size_t at = 0; going && at < bytes.size(); at += piece ? piece : bytes.size())
        going = parser.Feed(bytes.substr(at, piece ? piece : bytes.size()));
    if (going)
        parser.Finish();
    return recorder.events;
}

constexpr std::size_t kPieces[] = { 0, 1, 2, 3, 5, 64 };

// A part in another encoding gives the events its text gives in UTF-8, however its bytes are cut
// into pieces: characters of two, three and four bytes split anywhere.
TEST(XmlTranscoder, GivesTheEventsOfTheSameTextInUtf8)
{
    const std::string body = "<a v=\"Привет 😀\">\r\nтекст &amp; 😀<b/></a>";
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n";
    struct Case {
        const char* what;
        std::string bytes;
        std::string utf8; // the same part in UTF-8
    };
    const Case cases[] = {
        { "UTF-16LE, mark", "\xFF\xFE" + Le(decl + body), body },
        { "UTF-16BE, mark", "\xFE\xFF" + Be(decl + body), body },
        { "UTF-16LE, no mark", Le(decl + body), body },
        { "UTF-16BE, neither mark nor declaration", Be(body), body },
        { "UTF-16BE, named exactly",
            "\xFE\xFF" + Be("<?xml version='1.0' encoding='utf-16be'?>" + body), body },
        { "windows-1251",
            "<?xml version='1.0' encoding='windows-1251'?>\n<a v='\xCF\xF0\xE8\xE2\xE5\xF2'>"
            "\xF2\xE5\xEA\xF1\xF2</a>",
            "<a v='Привет'>текст</a>" },
        { "KOI8-R", "<?xml version='1.0' encoding='KOI8-R'?><a v='\xF0\xD2\xC9\xD7\xC5\xD4'/>",
            "<a v='Привет'/>" },
        // Trail bytes that are '\' in ASCII, and a character of four bytes.
        { "Shift_JIS", "<?xml version='1.0' encoding='Shift_JIS'?><a>\x83\x5C\x95\x5C</a>",
            "<a>ソ表</a>" },
        { "GB18030", "<?xml version='1.0' encoding='GB18030'?><a v='\x94\x39\xFC\x36\xA7\xA8'/>",
            "<a v='😀Ж'/>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string expected = Events(c.utf8, 0);
        ASSERT_NE(expected, "");
        for (const std::size_t piece : kPieces) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(Events(c.bytes, piece), expected);
        }
    }
}

TEST(XmlTranscoder, RefusesWhatItCannotReadAsDamage)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    const std::string cp1251 = "<?xml version='1.0' encoding='windows-1251'?>\n<a>";
    const Case cases[] = {
        { "a byte windows-1251 leaves unassigned", cp1251 + "\n\xC0\x98</a>",
            "part.xml: байты, недопустимые в кодировке «windows-1251», строка 3" },
        { "half a surrogate pair", "\xFF\xFE" + Le("<a>") + "\x3D\xD8" + Le("x</a>"),
            "недопустимые в кодировке «UTF-16LE», строка 1" },
        { "an odd byte at the end", "\xFF\xFE" + Le("<a/>") + "x", "обрывается посреди символа" },
        { "an encoding iconv does not know", "<?xml version='1.0' encoding='x-no-such-42'?><a/>",
            "кодировка «x-no-such-42» не поддерживается" },
        // iconv would read the suffix as an instruction of its own.
        { "a name no declaration may give", "<?xml version='1.0' encoding='UTF-8//IGNORE'?><a/>",
            "кодировка в объявлении XML названа с ошибкой" },
        { "UTF-16 that names an 8-bit encoding",
            "\xFF\xFE" + Le("<?xml version='1.0' encoding='windows-1251'?><a/>"),
            "не совпадает с кодировкой текста" },
        { "UTF-16 named by bytes that are not", "<?xml version='1.0' encoding='UTF-16'?><a/>",
            "не совпадает с кодировкой текста" },
        { "UTF-16LE named big-endian", Le("<?xml version='1.0' encoding='UTF-16BE'?><a/>"),
            "не совпадает с кодировкой текста" },
        // After the conversion the tokenizer's own checks hold.
        { "a document type in UTF-16", "\xFF\xFE" + Le("<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>"),
            kDocumentTypeRefused.data() },
        { "a mismatched tag in windows-1251", cp1251 + "\xC0</b>", "mismatched tag, строка 2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::size_t piece : { 0, 1, 3 }) {
            try {
                Events(c.bytes, piece);
                ADD_FAILURE() << "parsed, piece " << piece;
            } catch (const WorkbookReadError& e) {
                EXPECT_EQ(e.Kind(), ReadFailureKind::Damaged);
                EXPECT_EQ(std::string(e.what()).rfind("файл повреждён: ", 0), 0u) << e.what();
                EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            }
        }
    }
}

// The token limit is counted in the UTF-8 the handler gets: half as many Cyrillic letters as Latin
// ones fill it, though both take two bytes a letter in UTF-16.
TEST(XmlTranscoder, CountsTheTokenLimitInUtf8)
{
    const std::size_t letters = XmlTokenizer::kMaxTokenBytes / 2 + (1 << 20);
    const auto part = [&](std::string_view letter) {
        std::string value;
        for (std::size_t i = 0; i < letters; ++i)
            value += letter;
        return "\xFF\xFE" + Le("<a v='" + value + "'/>");
    };
    EXPECT_EQ(Events(part("x"), 256 * 1024).size(), letters + 12);
    EXPECT_THROW(Events(part("Ж"), 256 * 1024), WorkbookReadError);
}

// A handler that has what it needs stops the parse, and the bytes after are never converted.
TEST(XmlTranscoder, StopsWhenTheHandlerAsks)
{
    XmlEventRecorder recorder;
    recorder.stopAt = "b";
    XmlPartParser parser("part.xml", recorder);
    const std::string part = "\xFF\xFE" + Le("<a><b/>") + "\x3D\xD8" + Le("</a>");
    EXPECT_FALSE(parser.Feed(part));
    EXPECT_EQ(recorder.events, "<a><b></b>");
}

} // namespace
} // namespace quillmere
