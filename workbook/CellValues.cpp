/*
 * Turns the values of cells into the text a sheet shows: numbers with a decimal comma, date
 * serials and ISO dates as dd.mm.yyyy, error codes, column widths in characters. Both date paths
 * end in FormatCivil, and a serial that cannot be shown as a date falls back to FormatNumber. ISO
 * times and durations become fractions of a day, the unit that FormatDateSerial takes. The format
 * tests tell from a number format's id or code whether it shows a date or time. Nothing is kept
 * between calls, so they may come in any order.
 */
#include "workbook/CellValues.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "engine/Cp1251.h"

namespace quillmere {

namespace {
constexpr long long kSecondsPerDay = 86400;

std::string TwoDigits(unsigned value)
{
    // The braces make a string of two characters. Only the last two decimal digits are kept, so 7
    // gives "07" and callers pass values below 100.
    return { static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10) };
}

// "dd.mm.yyyy", and " hh:mm:ss" when the time is not midnight.
std::string FormatCivil(std::chrono::sys_days day, long long secondOfDay)
{
    const std::chrono::year_month_day date(day);
    std::string text = TwoDigits(static_cast<unsigned>(date.day())) + "."
        + TwoDigits(static_cast<unsigned>(date.month())) + "."
        + std::to_string(static_cast<int>(date.year()));
    if (secondOfDay != 0) {
        const auto s = static_cast<unsigned>(secondOfDay);
        text += " " + TwoDigits(s / 3600) + ":" + TwoDigits(s / 60 % 60) + ":" + TwoDigits(s % 60);
    }
    return text;
}

std::string FormatTime(long long secondOfDay)
{
    // Midnight is written out as "00:00:00" here, where FormatCivil leaves it off, because without
    // a date the text would otherwise be empty.
    const auto s = static_cast<unsigned>(secondOfDay);
    return TwoDigits(s / 3600) + ":" + TwoDigits(s / 60 % 60) + ":" + TwoDigits(s % 60);
}

constexpr std::chrono::sys_days Civil(int year, unsigned month, unsigned day)
{
    return std::chrono::sys_days(
        std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day));
}

// Reads exactly `count` digits at `pos`, or fails.
bool ReadDigits(std::string_view text, std::size_t& pos, std::size_t count, int& value)
{
    // `pos` moves only when all the digits were read; on failure it stays, though `value` may
    // already have been overwritten.
    if (pos + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

bool IsDateLetter(char c)
{
    // Setting bit 0x20 folds ASCII capitals to small letters, so 'D' (0x44) matches 'd' (0x64).
    switch (c | 0x20) {
    case 'd':
    case 'm':
    case 'y':
    case 'h':
    case 's':
        return true;
    default:
        return false;
    }
}

// "hh:mm:ss" with an optional fraction of a second and an optional zone, to the end of the text:
// the seconds since midnight. A zone is accepted and ignored: the sheet shows the time as written.
bool ReadTimeOfDay(std::string_view iso, std::size_t& pos, double& seconds)
{
    int hour = 0;
    int minute = 0;
    int second = 0;
    // Each size check stands before the `iso[pos++]` it guards. On failure `pos` may be left in
    // the middle of the text, so a caller that tries another reading starts from the front again.
    // A 60th second is refused.
    if (!ReadDigits(iso, pos, 2, hour) || pos >= iso.size() || iso[pos++] != ':'
        || !ReadDigits(iso, pos, 2, minute) || pos >= iso.size() || iso[pos++] != ':'
        || !ReadDigits(iso, pos, 2, second) || hour > 23 || minute > 59 || second > 59)
        return false;
    double fraction = 0;
    if (pos < iso.size() && (iso[pos] == '.' || iso[pos] == ',')) {
        double scale = 0.1;
        for (++pos; pos < iso.size() && iso[pos] >= '0' && iso[pos] <= '9'; ++pos) {
            fraction += (iso[pos] - '0') * scale;
            scale /= 10;
        }
    }
    if (pos < iso.size()) {
        // Whatever is left must be the zone: "Z", or six characters that start with a sign.
        // "+03:00" passes, "+0300" does not.
        const std::string_view zone = iso.substr(pos);
        if (zone != "Z" && !(zone.size() == 6 && (zone[0] == '+' || zone[0] == '-')))
            return false;
        pos = iso.size();
    }
    seconds = hour * 3600 + minute * 60 + second + fraction;
    return true;
}

// A duration "PnDTnHnMnS" (weeks too; years and months have no fixed length and are refused) in
// days; any number may have a fraction.
std::optional<double> DurationDays(std::string_view iso)
{
    // The parts are summed in seconds and divided into days at the end: "P1DT12H" is 86400 + 43200
    // = 129600 seconds, or 1.5 days.
    std::size_t pos = 0;
    const bool negative = !iso.empty() && iso[0] == '-';
    if (negative)
        ++pos;
    if (pos >= iso.size() || iso[pos++] != 'P')
        return std::nullopt;
    bool inTime = false;
    bool any = false;
    double seconds = 0;
    while (pos < iso.size()) {
        if (iso[pos] == 'T' && !inTime) {
            inTime = true;
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        while (pos < iso.size() && ((iso[pos] >= '0' && iso[pos] <= '9') || iso[pos] == '.'))
            ++pos;
        if (pos == start || pos >= iso.size())
            return std::nullopt;
        char* end = nullptr;
        // strtod needs a terminated string, which a view does not promise. It stops early at a
        // second point, so "1.2.3" is refused by the check of `end`.
        const std::string number(iso.substr(start, pos - start));
        const double value = std::strtod(number.c_str(), &end);
        if (end != number.c_str() + number.size())
            return std::nullopt;
        const char unit = iso[pos++];
        // The same letter depends on the side of the 'T' it stands on: 'M' after it is minutes,
        // while before it the scale is 0 and the duration is refused as months.
        const double scale = !inTime && unit == 'W' ? 7.0 * kSecondsPerDay
            : !inTime && unit == 'D'                ? kSecondsPerDay
            : inTime && unit == 'H'                 ? 3600
            : inTime && unit == 'M'                 ? 60
            : inTime && unit == 'S'                 ? 1
                                                    : 0;
        if (scale == 0)
            return std::nullopt;
        seconds += value * scale;
        any = true;
    }
    // "P" and "PT" name no amount and are refused rather than read as zero.
    if (!any)
        return std::nullopt;
    return (negative ? -seconds : seconds) / kSecondsPerDay;
}
} // namespace

namespace {
// A value that is a whole number of hundredths below 10^13 in size (most prices and counts):
// the decimal of those hundredths, which is what 15 significant digits print, since such a
// decimal comes back whole from the double nearest it. Empty for any other value.
std::string HundredthsText(double value)
{
    // The value passes only if dividing the rounded hundredths by 100 gives the very same double.
    // 12.5 gives 1250 and passes; 0.1 + 0.2 gives 30, but 0.3 is another double, so FormatNumber
    // prints it the long way.
    const double hundredths = std::round(value * 100);
    // Written as a negated "less than" so that NaN fails too, as does a product that overflowed to
    // infinity. The bound also keeps the cast to long long in range.
    if (!(std::fabs(hundredths) < 1e15) || hundredths / 100 != value)
        return {};
    const auto all = static_cast<long long>(std::fabs(hundredths));
    std::array<char, 24> buffer {};
    char* end = buffer.data();
    if (hundredths < 0)
        *end++ = '-';
    // At most a sign, 13 digits, the comma and two decimals are written, 17 characters in all, so
    // the buffer cannot run out. 1250 hundredths become "12", then ",5" with the last zero left
    // off.
    end = std::to_chars(end, buffer.data() + buffer.size(), all / 100).ptr;
    if (const long long cents = all % 100; cents != 0) {
        *end++ = ',';
        *end++ = static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0)
            *end++ = static_cast<char>('0' + cents % 10);
    }
    return std::string(buffer.data(), end);
}
} // namespace

std::string FormatNumber(double value)
{
    if (!std::isfinite(value))
        return "#NUM!";
    // Negative zero compares equal to 0 and so comes out without a sign.
    if (value == 0)
        return "0";
    if (std::string text = HundredthsText(value); !text.empty())
        return text;
    // 15 significant digits, as d.dddddddddddddde[+-]x; the exponent is that of the rounded value.
    // to_chars rounds as printf's %.14e does, without its locale and format-string work.
    std::array<char, 40> buffer {};
    const std::to_chars_result printedEnd = std::to_chars(
        buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific, 14);
    const char* const end = printedEnd.ptr;
    const std::string_view printed(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    const std::size_t ePos = printed.find('e');
    int exponent = 0;
    const char* exponentText = printed.data() + ePos + 1;
    // from_chars takes a leading '-' but not a '+', so the plus is stepped over first.
    std::from_chars(exponentText + (*exponentText == '+'), end, exponent);
    const bool negative = printed[0] == '-';
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < ePos; ++i)
        if (printed[i] != '.')
            digits += printed[i];
    // Trailing zeros go, but one digit is kept, since the layouts below need a first digit.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string text = negative ? "-" : "";
    // Exponents from -4 to 14 are written plainly. 1234.5678 has exponent 3, so the comma falls
    // after four digits; 0.00012 has exponent -4 and gets three zeros after "0,".
    if (exponent >= -4 && exponent < 15) {
        if (exponent < 0) {
            text += "0,";
            text.append(static_cast<std::size_t>(-exponent - 1), '0');
            text += digits;
        } else {
            const auto intDigits = static_cast<std::size_t>(exponent) + 1;
            // With no digits left for a fraction, the zeros stripped above are put back: 1e14 is
            // the digit 1 and 14 zeros.
            if (digits.size() <= intDigits) {
                text += digits;
                text.append(intDigits - digits.size(), '0');
            } else {
                text += digits.substr(0, intDigits);
                text += ',';
                text += digits.substr(intDigits);
            }
        }
        return text;
    }
    // Outside that range one digit stands before the comma and the exponent is not padded: 1.5e15
    // gives "1,5E+15", 1e-5 gives "1E-5".
    text += digits[0];
    if (digits.size() > 1) {
        text += ',';
        text += digits.substr(1);
    }
    text += exponent < 0 ? "E-" : "E+";
    text += std::to_string(std::abs(exponent));
    return text;
}

std::string FormatDateSerial(double serial, bool date1904)
{
    // The upper bound keeps the count of seconds far inside long long; NaN, infinities and
    // negative serials are left to FormatNumber as well.
    if (!std::isfinite(serial) || serial < 0 || serial > 1e8)
        return FormatNumber(serial);
    // Rounded to whole seconds before the day is split off, so that a time just short of midnight
    // carries into the date: 45000.999999 becomes day 45001 at second 0, not second 86400 of day
    // 45000.
    const auto seconds = std::llround(serial * kSecondsPerDay);
    const long long days = seconds >= 0 ? seconds / kSecondsPerDay
                                        : -((-seconds + kSecondsPerDay - 1) / kSecondsPerDay);
    const long long secondOfDay = seconds - days * kSecondsPerDay;

    std::chrono::sys_days day;
    if (date1904) {
        // Day 0 is a real day in this system: 0.5 gives "01.01.1904 12:00:00".
        day = Civil(1904, 1, 1) + std::chrono::days(days);
    } else if (days == 0) {
        // A time with no date: the 1900 system has no day 0 to show.
        return FormatTime(secondOfDay);
    } else if (days == 60) {
        // The 1900 system counts a 29 February 1900 that never was; it is shown as it counts.
        return FormatCivil(Civil(1900, 2, 28), secondOfDay).replace(0, 2, "29");
    } else {
        // The base moves back a day to make up for the counted 29 February: 59 days from 31
        // December 1899 are 28 February 1900, and 61 days from 30 December are 1 March.
        day = Civil(1899, 12, days < 60 ? 31 : 30) + std::chrono::days(days);
    }
    const int year = static_cast<int>(std::chrono::year_month_day(day).year());
    if (year < 1900 || year > 9999)
        return FormatNumber(serial);
    return FormatCivil(day, secondOfDay);
}

std::string FormatIsoDate(std::string_view iso)
{
    std::size_t pos = 0;
    int year = 0;
    int month = 0;
    int dayOfMonth = 0;
    if (!ReadDigits(iso, pos, 4, year) || pos >= iso.size() || iso[pos++] != '-'
        || !ReadDigits(iso, pos, 2, month) || pos >= iso.size() || iso[pos++] != '-'
        || !ReadDigits(iso, pos, 2, dayOfMonth))
        return {};
    const std::chrono::year_month_day date { std::chrono::year(year),
        std::chrono::month(static_cast<unsigned>(month)),
        std::chrono::day(static_cast<unsigned>(dayOfMonth)) };
    // The calendar check refuses days such as 31 February. Failures in this function return an
    // empty string, which is how a caller tells them from a date.
    if (year < 1 || !date.ok())
        return {};
    double secondOfDay = 0;
    if (pos < iso.size() && (iso[pos++] != 'T' || !ReadTimeOfDay(iso, pos, secondOfDay)))
        return {};
    const auto rounded = std::llround(secondOfDay);
    std::chrono::sys_days day(date);
    // A fraction of a second can round up to a full day: "2024-02-29T23:59:59.7" gives 86400, so
    // the date moves to 01.03.2024 and the remainder below is 0, which leaves the time off.
    if (rounded == kSecondsPerDay)
        day += std::chrono::days(1);
    // Checked after the carry, since rounding up the last second of 9999 would lead into the year
    // 10000.
    if (static_cast<int>(std::chrono::year_month_day(day).year()) > 9999)
        return {};
    return FormatCivil(day, rounded % kSecondsPerDay);
}

std::optional<double> IsoTimeSerial(std::string_view iso)
{
    std::size_t pos = 0;
    double seconds = 0;
    // A time of day is tried first, so "12:00:00" gives 0.5. Otherwise the text is read from its
    // start as a duration, which may be negative or pass one day: "PT36H" gives 1.5.
    if (ReadTimeOfDay(iso, pos, seconds))
        return seconds / kSecondsPerDay;
    return DurationDays(iso);
}

bool IsDateFormatId(int builtinId)
{
    // Other ids give false even when the code behind them shows a date; IsDateFormatCode judges
    // the code itself.
    return (builtinId >= 14 && builtinId <= 22) || (builtinId >= 45 && builtinId <= 47);
}

bool IsDateFormatCode(std::string_view code)
{
    // The first date letter outside literals and brackets decides. "[Red]0.00" is a number
    // although "Red" holds a 'd', and an unclosed quote or bracket ends the search with false.
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos)
                return false;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i; // an escaped, padding or fill character is shown, not read
        } else if (c == '[') {
            const std::size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos)
                return false;
            // [h], [mm], [ss] are elapsed times; [Red], [$-419], [>100] are not.
            const std::string_view inside = code.substr(i + 1, close - i - 1);
            // Empty brackets do not count as elapsed time, hence the start value; one letter other
            // than h, m or s rules the bracket out.
            bool elapsed = !inside.empty();
            for (const char e : inside)
                elapsed = elapsed && ((e | 0x20) == 'h' || (e | 0x20) == 'm' || (e | 0x20) == 's');
            if (elapsed)
                return true;
            i = close;
        } else if (IsDateLetter(c)) {
            return true;
        }
    }
    return false;
}

double ColumnWidthFromStored(double storedWidth)
{
    // The negated comparison sends NaN to 0 along with zero and negative widths.
    if (!(storedWidth > 0))
        return 0;
    constexpr double kDigitWidth = 7; // pixels of a digit of the default font
    // The stored width includes the cell's padding, so it goes through whole pixels: 9.140625
    // gives (2340 + 18) / 256 * 7 = 64.47, cut to 64 pixels, which come back as 8.43 characters.
    const double pixels = std::floor(
        (256 * std::min(storedWidth, 1000.0) + std::floor(128 / kDigitWidth)) / 256 * kDigitWidth);
    return ColumnWidthFromPixels(pixels);
}

double ColumnWidthFromPixels(double pixels)
{
    if (!(pixels > 0))
        return 0;
    constexpr double kDigitWidth = 7;
    constexpr double kPadding = 5;
    const double px = std::floor(std::min(pixels, 1e6) + 0.5);
    // Below one character's room the padding no longer fits, and the width falls in step with
    // the pixels: 12 px are 1 character, 6 px are 0.5.
    if (px < kDigitWidth + kPadding)
        return std::floor(px / (kDigitWidth + kPadding) * 100 + 0.5) / 100;
    // Both formulas give 1 at 12 pixels, so the width does not jump between them. Adding 0.5
    // before the floor rounds to hundredths: 64 pixels are 59 / 7, or 8.43.
    return std::floor((px - kPadding) / kDigitWidth * 100 + 0.5) / 100;
}

std::string_view ErrorValueText(int biffCode)
{
    // The views point at string literals and stay valid for the whole run. An unknown code gives
    // "#N/A", the same text as 0x2A.
    switch (biffCode) {
    case 0x00:
        return "#NULL!";
    case 0x07:
        return "#DIV/0!";
    case 0x0F:
        return "#VALUE!";
    case 0x17:
        return "#REF!";
    case 0x1D:
        return "#NAME?";
    case 0x24:
        return "#NUM!";
    case 0x2A:
        return "#N/A";
    case 0x2B:
        return "#GETTING_DATA";
    default:
        return "#N/A";
    }
}

std::string ToCp1251Text(std::string_view utf8)
{
    // The result can be longer than the input: U+4E00 takes three bytes in UTF-8 and eight as
    // "&#19968;".
    return Utf8ToCp1251(utf8, Unmappable::CharacterReference);
}

} // namespace quillmere
