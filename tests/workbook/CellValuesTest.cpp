#include "workbook/CellValues.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "workbook/BiffRecords.h"

namespace quillmere {
namespace {

TEST(FormatNumber, GivesFifteenDigitsWithDecimalComma)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        { 1234.5, "1234,5" },
        { 1500, "1500" },
        { 1.0 / 3, "0,333333333333333" },
        { -2.25, "-2,25" },
        { -0.0, "0" },
        { 0.1 + 0.2, "0,3" }, // the binary tail beyond 15 digits is dropped
        { 0.0001, "0,0001" }, // the smallest fixed-notation magnitude
        { 0.00001, "1E-5" },
        { 1.5e20, "1,5E+20" },
        { 999999999999999.0, "999999999999999" }, // the largest fixed-notation integer
        { 1e15, "1E+15" },
        { 999999999999999.9, "1E+15" }, // rounds up into the next power of ten
        { 123456789012345678.0, "1,23456789012346E+17" },
        { -1.25e-7, "-1,25E-7" },
        { std::numeric_limits<double>::quiet_NaN(), "#NUM!" },
        { -std::numeric_limits<double>::infinity(), "#NUM!" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatNumber(c.value), c.text);
    }
}

// The same rule as printf's %.15G spells it: 15 significant digits, fixed notation for exponents
// from -4 to 14, trailing zeros dropped; then a decimal comma and no leading zeros in the exponent.
std::string PrintedLikeG15(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    std::string text(buffer);
    if (const std::size_t point = text.find('.'); point != std::string::npos)
        text[point] = ',';
    if (const std::size_t e = text.find('E'); e != std::string::npos)
        while (text.size() > e + 3 && text[e + 2] == '0')
            text.erase(e + 2, 1);
    return text == "-0" ? "0" : text;
}

TEST(FormatNumber, AgreesWithPrintfOverEdgesAndRandomValues)
{
    std::vector<double> values = {
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
        9007199254740991.0, // 2^53 - 1
        9007199254740992.0,
        9007199254740993.0,
        1e15 - 1,
        1e15,
        1e16,
        1e17 + 1,
        0.000099999999999999995,
        0.00010000000000000001,
        0.5,
        2.5e-15,
        1.0000000000000005, // ties at the fifteenth digit
        1.0000000000000015,
        0.12345678901234549,
        123456789012345.5,
        -123456789012345.5,
        // Whole hundredths, the short way, at its edges and past them.
        0.01,
        -0.01,
        0.1,
        0.05,
        19.9,
        -1999.99,
        9999999999999.99,
        -9999999999999.99,
        99999999999999.9,
        999999999999999.0,
        -999999999999999.0,
        1e13,
        0.015,
        1.005,
        4503599627370495.5,
    };
    std::mt19937_64 random(20261220);
    std::uniform_real_distribution<double> prices(-1e6, 1e6);
    for (int i = 0; i < 5000; ++i) {
        const std::uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any))
            values.push_back(any);
        values.push_back(std::round(prices(random) * 100) / 100);
        const double scale = std::pow(10.0, static_cast<int>(random() % 16));
        values.push_back(
            static_cast<double>(static_cast<std::int64_t>(random() % 2000000) - 1000000) * scale
            / 100);
    }
    for (const double value : values) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << value);
        ASSERT_EQ(FormatNumber(value), PrintedLikeG15(value));
    }
}

// Numbers as the .xls cell records store them (RK: 30-bit integers and the top bits of doubles,
// either one times 100) and prices of every size: those of whole hundredths take a short way,
// which must give the text of the long one.
TEST(FormatNumber, AgreesWithPrintfOverStoredNumbersAndPrices)
{
    std::mt19937_64 random(20261221);
    for (int i = 0; i < 150'000; ++i) {
        const auto bits = static_cast<std::uint32_t>(random());
        const double stored = RkValue(bits);
        const double price = static_cast<double>(static_cast<std::int64_t>(random() % 2'000'000'001)
                                 - 1'000'000'000)
            * std::pow(10.0, static_cast<int>(random() % 8)) / 100;
        for (const double value : { stored, price }) {
            if (std::isfinite(value) && FormatNumber(value) != PrintedLikeG15(value)) {
                ADD_FAILURE() << std::hexfloat << value << ": " << FormatNumber(value) << " vs "
                              << PrintedLikeG15(value);
                return;
            }
        }
    }
}

TEST(FormatDateSerial, CountsBothDateSystems)
{
    struct Case {
        double serial;
        bool date1904;
        const char* text;
    };
    const Case cases[] = {
        { 1, false, "01.01.1900" },
        { 59, false, "28.02.1900" },
        { 60, false, "29.02.1900" }, // the day the 1900 system invents
        { 61, false, "01.03.1900" },
        { 45352, false, "01.03.2024" },
        { 45352.5, false, "01.03.2024 12:00:00" },
        { 45352 + 37230.0 / 86400, false, "01.03.2024 10:20:30" },
        { 45352.99999999, false, "02.03.2024" }, // rounds to the second, here into the next day
        { 0.75, false, "18:00:00" },             // a time with no date
        { 2958465, false, "31.12.9999" },
        { 2958466, false, "2958466" }, // past the year 9999
        { -1, false, "-1" },
        { 0, true, "01.01.1904" },
        { 43890, true, "01.03.2024" }, // 1,462 days after the 1900 count
        { -1, true, "-1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatDateSerial(c.serial, c.date1904), c.text);
    }
}

TEST(FormatIsoDate, FormatsDatesAndRejectsJunk)
{
    struct Case {
        const char* iso;
        const char* text;
    };
    const Case cases[] = {
        { "2024-03-01", "01.03.2024" },
        { "2024-03-01T10:20:30", "01.03.2024 10:20:30" },
        { "2024-03-01T00:00:00", "01.03.2024" },
        { "2024-03-01T10:20:30.6", "01.03.2024 10:20:31" },
        { "2024-12-31T23:59:59.7", "01.01.2025" },
        { "2024-03-01T10:20:30Z", "01.03.2024 10:20:30" },
        { "1850-07-04", "04.07.1850" },
        { "2023-02-29", "" },
        { "2024-3-1", "" },
        { "2024-03-01T25:00:00", "" },
        { "2024-03-01 junk", "" },
        { "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iso);
        EXPECT_EQ(FormatIsoDate(c.iso), c.text);
    }
}

TEST(IsDateFormatCode, SeesDateLettersOnlyOutsideLiterals)
{
    struct Case {
        const char* code;
        bool date;
    };
    const Case cases[] = {
        { "General", false },
        { "0.00", false },
        { "#,##0.00\\ \"руб.\"", false },
        { "DD.MM.YYYY", true },
        { "d/m/yy h:mm", true },
        { "[$-419]mmmm yyyy", true },
        { "[h]:mm", true },     // an elapsed time
        { "[Red]0.00", false }, // a colour is no date
        { "\"day\" 0", false }, // letters in quotes are shown, not read
        { "0\\d", false },
        { "0_s", false }, // padding the width of an "s"
        { "@", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(IsDateFormatCode(c.code), c.date);
    }
    for (int id = 0; id < 60; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(IsDateFormatId(id), (id >= 14 && id <= 22) || (id >= 45 && id <= 47));
    }
}

TEST(ColumnWidthFromStored, FollowsPixelRounding)
{
    struct Case {
        double stored;
        double width;
    };
    const Case cases[] = {
        { 9.140625, 8.43 },
        { 30.7109375, 30.0 },
        { 45.7109375, 45.0 },
        { 40, 39.29 },
        { 12.71, 12.0 },
        { 8.43, 7.71 },
        { 1, 0.58 },
        { 0, 0 },
        { -3, 0 },
        { std::nan(""), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_DOUBLE_EQ(ColumnWidthFromStored(c.stored), c.width);
    }
    EXPECT_DOUBLE_EQ(ColumnWidthFromPixels(64), 8.43);
    EXPECT_DOUBLE_EQ(ColumnWidthFromPixels(85.3), 11.43);
    EXPECT_DOUBLE_EQ(ColumnWidthFromPixels(6), 0.5);
}

TEST(ErrorValueText, NamesEachErrorCode)
{
    EXPECT_EQ(ErrorValueText(0x07), "#DIV/0!");
    EXPECT_EQ(ErrorValueText(0x2A), "#N/A");
    EXPECT_EQ(ErrorValueText(0x17), "#REF!");
    EXPECT_EQ(ErrorValueText(0x99), "#N/A");
}

} // namespace
} // namespace quillmere
