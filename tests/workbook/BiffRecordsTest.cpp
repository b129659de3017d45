/*
 * Checks the lowest layer of .xls reading on streams built by hand: a walker steps from record to
 * record, and each record hands out its fields and characters, going on into the CONTINUE records
 * (0x003C) behind it. Text has to come out as Windows-1251, with numeric character references for
 * what that code page lacks. The last two tests feed in cut or overstated lengths and expect an
 * exception instead of a read past the data.
 */
#include "workbook/BiffRecords.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/WorksheetAccess.h"
#include "tests/support/BiffBytes.h"
#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

// The first record of `stream`, read through the walker as the readers do.
RecordData FirstRecord(const std::string& stream)
{
    // The walker ends with this function, so the tests that use the result cross into
    // continuations through the record alone.
    RecordWalker walker(stream, 0);
    RecordData record;
    EXPECT_TRUE(walker.Next(record));
    return record;
}

TEST(RkValue, DecodesIntegersAndShortDoubles)
{
    struct Case {
        std::uint32_t rk;
        double value;
    };
    // The two low bits choose the form: bit 1 marks an integer in the upper 30 bits, and bit 0
    // asks for a division by 100. So (1999 << 2) | 3 is 7999, which shifts back to 1999 and gives
    // 19.99, while 0x3FF80000 | 1 is the double 1.5 divided to 0.015. The -42 is cast to unsigned
    // before the shift so that no negative number is shifted.
    const Case cases[] = {
        { (12345678u << 2) | 2, 12345678 },
        { (1999u << 2) | 3, 19.99 },                         // an integer stored times 100
        { (static_cast<std::uint32_t>(-42) << 2) | 2, -42 }, // the integer is signed
        { 0x3FF80000u, 1.5 },                                // the top 32 bits of the double 1.5
        { 0x3FF80000u | 1, 0.015 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rk);
        EXPECT_DOUBLE_EQ(RkValue(c.rk), c.value);
    }
}

TEST(RecordWalker, StepsOverContinuationsToTheNextRecord)
{
    // Two records with two continuations between them, the second one empty: the walker has to
    // return twice, not four times.
    const std::string stream = Record(0x0203, Cell(1, 2, 15)) + Record(0x003C, "ab")
        + Record(0x003C, "") + Record(0x0201, Cell(3, 4, 16));
    RecordWalker walker(stream, 0);
    RecordData record;
    ASSERT_TRUE(walker.Next(record));
    EXPECT_EQ(record.Id(), RecordId::Number);
    EXPECT_EQ(record.Size(), 6u); // the first part alone
    const CellHeader cell = ReadCellHeader(record);
    EXPECT_EQ(cell.row, 1);
    EXPECT_EQ(cell.column, 2);
    EXPECT_EQ(cell.xf, 15);
    EXPECT_FALSE(record.AtEnd()); // the continuation still holds "ab"
    record.Skip(2);
    EXPECT_TRUE(record.AtEnd()); // the empty continuation after it holds nothing
    // A walker that took continuations for records of their own would stop at "ab" here instead of
    // at the blank cell.
    ASSERT_TRUE(walker.Next(record));
    EXPECT_EQ(record.Id(), RecordId::Blank);
    EXPECT_EQ(ReadCellHeader(record).xf, 16);
    EXPECT_FALSE(walker.Next(record));
}

TEST(RecordData, ReadsCharactersAcrossContinuationsInEitherWidth)
{
    // "ab" as bytes, then a continuation that turns wide: Ж and a rouble sign.
    const std::string stream
        = Record(0x00FC, "ab") + Record(0x003C, std::string("\x01", 1) + U16(0x0416) + U16(0x20BD));
    RecordData record = FirstRecord(stream);
    std::string text;
    // The count covers both parts, but the width flag holds for the first alone. After "ab" two
    // characters are still due, and the continuation's leading byte, 1, says they take two bytes
    // each. The rouble sign has no place in Windows-1251, so U+20BD becomes its decimal reference,
    // 8381.
    record.Chars(4, false, text);
    EXPECT_EQ(text, W("abЖ") + "&#8381;");
    EXPECT_TRUE(record.AtEnd());
}

// UTF-16 units as a wide string's bytes.
std::string Units(std::initializer_list<unsigned> units)
{
    std::string bytes;
    for (const unsigned unit : units)
        bytes += U16(unit);
    return bytes;
}

std::string Repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(RecordData, ReadsCharactersAsWindows1251WithReferences)
{
    // Far more than one block of output, then a continuation of one-byte characters.
    const std::string cjk = Repeated(U16(0x4E00), 300) + U16('z');
    // Runs longer than a vector step, broken by characters that take the long way.
    std::string alphabet;
    // These are the 64 letters from А to я; ё lies outside that range, at U+0451, and is added on
    // its own. With it, ten Latin letters, the rouble sign and nine ж the text has 64 + 1 + 10 + 1
    // + 9 = 85 characters, the count given below.
    for (unsigned unit = 0x0410; unit <= 0x044F; ++unit)
        alphabet += U16(unit);
    const std::string mixed = alphabet + Units({ 0x0451 })
        + Units({ 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j' }) + Units({ 0x20BD })
        + Repeated(U16(0x0436), 9);
    struct Case {
        const char* what;
        std::string stream; // an SST record, maybe continued
        std::size_t count;
        bool wide;
        std::string text;
    };
    // Counts are in UTF-16 units, so a surrogate pair takes two of them and yields one reference:
    // D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = 128512. A half without its partner becomes
    // 65533, the replacement character. One-byte characters are code points below 256 and not
    // Windows-1251 bytes, which is why E9 comes out as &#233; and not as a Cyrillic letter.
    const Case cases[] = {
        { "bytes past ASCII", Record(0x00FC, "a\xE9\xA0z"), 4, false, "a&#233;\xA0z" },
        { "ASCII, Cyrillic and others, two bytes each",
            Record(0x00FC, Units({ 'a', 0x0416, 0x0451, 0x20AC, 0x4E00 })), 5, true,
            "a" + W("Жё") + "\x88&#19968;" },
        { "long runs of one-byte characters", Record(0x00FC, "0123456789abcdefghij\xE9xyz"), 24,
            false, "0123456789abcdefghij&#233;xyz" },
        { "long runs of Russian letters", Record(0x00FC, mixed), 85, true,
            W("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяё")
                + "abcdefghij&#8381;" + W("жжжжжжжжж") },
        { "a surrogate pair", Record(0x00FC, Units({ 0xD83D, 0xDE00, 'x' })), 3, true,
            "&#128512;x" },
        { "a pair split by a continuation",
            Record(0x00FC, Units({ 0xD83D })) + Record(0x003C, "\x01" + Units({ 0xDE00 })), 2, true,
            "&#128512;" },
        { "a high surrogate before a one-byte character",
            Record(0x00FC, Units({ 0xD83D })) + Record(0x003C, std::string("\0b", 2)), 2, true,
            "&#65533;b" },
        { "surrogates without partners", Record(0x00FC, Units({ 0xDE00, 'q', 0xD83D })), 3, true,
            "&#65533;q&#65533;" },
        { "text many blocks long", Record(0x00FC, cjk) + Record(0x003C, std::string("\0ok\xE9", 4)),
            304, true, Repeated("&#19968;", 300) + "zok&#233;" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordData record = FirstRecord(c.stream);
        // The text starts out non-empty to show that characters are appended to it and nothing
        // before them is lost.
        std::string text = "<";
        record.Chars(c.count, c.wide, text);
        EXPECT_EQ(text, "<" + c.text);
        EXPECT_TRUE(record.AtEnd());
    }
}

TEST(RecordData, FailsOnReadsPastWhatItHolds)
{
    struct Case {
        const char* what;
        std::string stream;
        void (*read)(RecordData&);
        const char* reason;
    };
    // Unlike characters, a two-byte field is not pieced together across a continuation: one byte
    // in each part is an error. In the last case the record itself is empty, so the first read
    // moves on to a continuation that states 9 bytes where 2 follow.
    const Case cases[] = {
        { "a field past the record", Record(0x0203, "1"), [](RecordData& r) { r.U16(); },
            "запись 0x0203 короче, чем указано в ней" },
        { "a field across a continuation", Record(0x0203, "1") + Record(0x003C, "2"),
            [](RecordData& r) { r.U16(); }, "короче, чем указано в ней" },
        { "fixed fields too short", Record(0x0203, "1234"), [](RecordData& r) { r.Need(14); },
            "запись 0x0203 короче, чем нужно" },
        { "a string cut off", Record(0x0207, "ab"),
            [](RecordData& r) {
                std::string out;
                r.Chars(3, false, out);
            },
            "запись STRING обрывается посреди строки" },
        { "half a wide character", Record(0x00FC, "a"),
            [](RecordData& r) {
                std::string out;
                r.Chars(1, true, out);
            },
            "запись SST обрывается посреди символа" },
        { "a continuation past the stream", Record(0x00FC, "") + U16(0x003C) + U16(9) + "ab",
            [](RecordData& r) { r.U8(); }, "запись CONTINUE выходит за конец потока" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built from the header without the walker: the id in the first two bytes, the body's size
        // in the next two, the body at offset 4. This way only the reads of the record itself can
        // fail.
        RecordData record(c.stream, Get16(c.stream.data()), 4, Get16(c.stream.data() + 2));
        try {
            c.read(record);
            ADD_FAILURE() << "no error";
        } catch (const WorkbookReadError& e) {
            EXPECT_EQ(e.Kind(), ReadFailureKind::Damaged);
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(RecordWalker, FailsOnHeadersAndBodiesPastTheStream)
{
    // The first stream holds a whole empty record and then one byte of the four a header needs, so
    // the first step succeeds and the second throws; hence the loop below. The second stream
    // states a body of 10 bytes and has 5.
    const std::string cases[] = {
        Record(0x0203, "") + "\x01", // a header cut off
        U16(0x0203) + U16(10) + "short",
    };
    for (const std::string& stream : cases) {
        SCOPED_TRACE(stream.size());
        RecordWalker walker(stream, 0);
        RecordData record;
        EXPECT_THROW(
            {
                while (walker.Next(record)) { }
            },
            WorksheetError);
    }
}

} // namespace
} // namespace quillmere
