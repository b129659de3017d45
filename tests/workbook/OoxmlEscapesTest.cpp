#include "workbook/OoxmlEscapes.h"

#include <string>

#include <gtest/gtest.h>

namespace quillmere {
namespace {

TEST(OoxmlEscapes, DecodesTheSameWhereverTheTextIsSplit)
{
    struct Case {
        const char* text;
        const char* decoded;
    };
    const Case cases[] = {
        { "a_x000D_b", "a\rb" },
        { "_x005F_x0041_", "_x0041_" }, // the escaped underscore starts no second escape
        { "_xD83D__xDE00_!", "\xF0\x9F\x98\x80!" },         // a surrogate pair is one character
        { "_xD83D_x", "?x" },                               // a lone surrogate
        { "_x00e9_", "\xC3\xA9" },                          // hex digits in either case
        { "_x12G4_ _x41_ x0041_", "_x12G4_ _x41_ x0041_" }, // no escapes
        { "__x0041_", "_A" },
        { "tail _x004", "tail _x004" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        EXPECT_EQ(DecodeOoxmlEscapes(text), c.decoded);
        // In two pieces, as a parser may give them: what waits is decoded with the next.
        for (std::size_t split = 0; split <= text.size(); ++split) {
            std::string out;
            std::string waiting = text.substr(0, split);
            waiting.erase(0, DecodeOoxmlEscapes(waiting, out, EscapesEnd::Later));
            waiting += text.substr(split);
            DecodeOoxmlEscapes(waiting, out, EscapesEnd::Here);
            EXPECT_EQ(out, c.decoded) << "split at " << split;
        }
    }
}

} // namespace
} // namespace quillmere
