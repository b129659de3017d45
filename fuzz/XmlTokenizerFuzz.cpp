// Feeds the same bytes to the XML tokenizer, in pieces of sizes drawn from the input, and to expat,
// and compares: where expat accepts, the tokenizer must give the same events (text pieces merged);
// where expat refuses, the tokenizer must refuse too. Allowed differences: the tokenizer refuses
// parts in other encodings (they are converted first), nesting past its depth limit and
// overlong tokens, and it accepts any UTF-8 character past ASCII in names (expat also checks the
// XML name tables); an input of the last kind is checked again with those bytes replaced by 'a'.
// An input the tokenizer leaves to the conversion (UTF-16, another declared encoding) goes
// through the whole part parse and is held to expat the same way, except in encodings expat does
// not know, after a UTF-8 byte order mark that the declaration contradicts (expat then follows
// the declaration; the parse refuses the part), and in UTF-16 with a high surrogate that no low
// one follows (expat takes any unit after it; iconv refuses the pair).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/WorksheetAccess.h"
#include "tests/support/XmlEventRecorder.h"
#include "workbook/ExpatParse.h"
#include "workbook/XmlEncoding.h"
#include "workbook/XmlParts.h"
#include "workbook/XmlTokenizer.h"
#include "workbook/XmlValues.h"

namespace {

using namespace quillmere;

using Recorder = XmlEventRecorder;

[[noreturn]] void Report(
    const char* what, std::string_view xml, const std::string& expat, const std::string& tokenizer)
{
    std::fprintf(stderr, "%s\ninput: %.*s\nexpat: %s\ntokenizer: %s\n", what,
        static_cast<int>(xml.size()), xml.data(), expat.c_str(), tokenizer.c_str());
    std::abort();
}

// Feeds `xml` to `sink` in pieces of sizes drawn from `seed`.
template <typename Sink> void FeedInPieces(std::string_view xml, std::uint32_t& seed, Sink& sink)
{
    while (!xml.empty()) {
        seed = seed * 1103515245u + 12345u;
        // Now and then pieces longer than a token's first look into the next piece.
        const std::uint32_t draw = seed >> 16;
        const std::size_t size = draw % 4 == 0 ? xml.size()
            : draw % 4 == 1                    ? 1 + (draw >> 2) % 700
                                               : 1 + draw % 17;
        sink.Feed(xml.substr(0, size));
        xml.remove_prefix(std::min(size, xml.size()));
    }
    sink.Finish();
}

bool HasBrokenSurrogatePair(std::string_view xml)
{
    const SniffedEncoding encoding = SniffXmlEncoding(xml, true);
    if (encoding.kind != SniffedEncoding::Kind::Utf16)
        return false;
    const bool bigEndian = encoding.from == "UTF-16BE";
    const auto unit = [&](std::size_t at) {
        const auto first = static_cast<unsigned char>(xml[at]);
        const auto second = static_cast<unsigned char>(xml[at + 1]);
        return bigEndian ? first << 8 | second : second << 8 | first;
    };
    for (std::size_t at = encoding.byteOrderMark; at + 1 < xml.size(); at += 2) {
        if (unit(at) >= 0xD800 && unit(at) < 0xDC00
            && (at + 3 >= xml.size() || unit(at + 2) < 0xDC00 || unit(at + 2) >= 0xE000))
            return true;
    }
    return false;
}

void CompareConverted(
    std::string_view xml, std::uint32_t seed, const Recorder& expat, const std::string& expatError)
{
    Recorder events;
    XmlPartParser parser("part", events);
    std::string error;
    try {
        FeedInPieces(xml, seed, parser);
    } catch (const WorksheetError& e) {
        error = e.what();
    }
    const auto has = [](const std::string& text, const char* piece) {
        return text.find(piece) != std::string::npos;
    };
    if (expatError.empty()) {
        if (error.empty()) {
            if (events.events != expat.events)
                Report("different events after conversion", xml, expat.events, events.events);
        } else if (!has(error, "token too long") && !has(error, "nested too deeply")
            && !xml.starts_with("\xEF\xBB\xBF") && !HasBrokenSurrogatePair(xml)) {
            Report("conversion refused what expat accepts", xml, expat.events, error);
        }
    } else if (error.empty() && !has(expatError, "unknown encoding") && !parser.SawNonAsciiName()) {
        Report("conversion accepted what expat refuses", xml, expatError, events.events);
    }
}

void Compare(std::string_view xml, std::uint32_t seed)
{
    Recorder expat;
    std::string expatError;
    try {
        ParseXmlTextWithExpat(xml, "part", expat);
    } catch (const WorksheetError& e) {
        expatError = e.what();
    }

    Recorder events;
    XmlTokenizer tokenizer(events);
    bool refused = false;
    XmlFault fault = XmlFault::Malformed;
    std::string tokenizerError;
    const std::uint32_t pieceSeed = seed;
    try {
        FeedInPieces(xml, seed, tokenizer);
    } catch (const XmlSyntaxError& e) {
        refused = true;
        fault = e.Fault();
        tokenizerError = e.what();
    }
    if (refused && fault == XmlFault::ForeignEncoding)
        CompareConverted(xml, pieceSeed, expat, expatError);

    if (expatError.empty()) {
        if (!refused) {
            if (events.events != expat.events)
                Report("different events", xml, expat.events, events.events);
        } else if (fault != XmlFault::ForeignEncoding && fault != XmlFault::TooDeep
            && fault != XmlFault::TooLong) {
            Report("refused what expat accepts", xml, expat.events, tokenizerError);
        }
    } else if (!refused) {
        if (!tokenizer.SawNonAsciiName())
            Report("accepted what expat refuses", xml, expatError, events.events);
        std::string ascii(xml);
        for (char& c : ascii) {
            if (static_cast<unsigned char>(c) >= 0x80)
                c = 'a';
        }
        Compare(ascii, seed);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    std::uint32_t seed = 0;
    for (const char c : xml.substr(0, 8))
        seed = seed * 31 + static_cast<unsigned char>(c);
    Compare(xml, seed);
    return 0;
}
