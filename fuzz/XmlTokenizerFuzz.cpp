// Feeds the same bytes to the XML tokenizer, in pieces of sizes drawn from the input, and to expat,
// and compares: where expat accepts, the tokenizer must give the same events (text pieces merged);
// where expat refuses, the tokenizer must refuse too. Allowed differences: the tokenizer refuses
// parts in other encodings (they go to expat), nesting past its depth limit and overlong tokens,
// and it accepts any UTF-8 character past ASCII in names (expat also checks the XML name
// tables); an input of the last kind is checked again with those bytes replaced by 'a'.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/WorksheetAccess.h"
#include "tests/support/XmlEventRecorder.h"
#include "workbook/ExpatParse.h"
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
    try {
        std::string_view rest = xml;
        while (!rest.empty()) {
            seed = seed * 1103515245u + 12345u;
            const std::size_t size = (seed >> 16) % 4 == 0 ? rest.size() : 1 + (seed >> 16) % 17;
            tokenizer.Feed(rest.substr(0, size));
            rest.remove_prefix(std::min(size, rest.size()));
        }
        tokenizer.Finish();
    } catch (const XmlSyntaxError& e) {
        refused = true;
        fault = e.Fault();
        tokenizerError = e.what();
    }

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
