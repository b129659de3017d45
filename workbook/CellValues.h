#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

// How the readers turn stored values into the text a run gets, the same for every format.

// Up to 15 significant digits, no trailing zeros, a decimal comma: "1234,5", "1500",
// "0,333333333333333"; fixed notation for 1E-4 <= |x| < 1E15, else exponent form ("1,5E+20",
// "1E-5"). Negative zero gives "0". Not-a-number and infinities give "#NUM!".
std::string FormatNumber(double value);

// A date serial as "dd.mm.yyyy", followed by " hh:mm:ss" when the time is not midnight (rounded
// to the second). In the 1900 system serial 1 is 01.01.1900 and the phantom 29.02.1900 (serial 60)
// is kept as the spreadsheet counts it, and a serial below 1 is a time of day alone ("12:00:00",
// or "00:00:00" for 0); in the 1904 system serial 0 is 01.01.1904. A serial outside the years
// 1900 to 9999, or below 0, gives FormatNumber of it.
std::string FormatDateSerial(double serial, bool date1904);

// An ISO 8601 date or date-time ("2024-03-01", "2024-03-01T10:20:30", fractions of a second and
// a zone accepted, the zone ignored) in the same form, or the empty string when it does not parse.
std::string FormatIsoDate(std::string_view iso);

// The date serial of an ISO 8601 time of day ("10:59:59.9999", a fraction of a day, a zone
// ignored) or duration ("PT24H0M0.000S" is 1, "P1DT12H" is 1.5, "-PT6H" is -0.25), as strict
// .xlsx files store them in date cells; nullopt when the text is neither. Durations in years or
// months are refused: they have no fixed length.
std::optional<double> IsoTimeSerial(std::string_view iso);

// Whether a number format shows a date or a time: the built-in ids 14-22 and 45-47, or a format
// code with d, m, y, h or s outside quotes, brackets and escapes ("General" and "0.00" are not).
bool IsDateFormatId(int builtinId);
bool IsDateFormatCode(std::string_view code);

// The spreadsheet's ColumnWidth in characters, from a stored width in characters with padding
// (xlsx `width`, BIFF COLINFO / 256) or from a width in pixels (.ods: inches * 96). A digit of
// the default font is taken as 7 px wide; 0 or less, or not a number, gives 0.
double ColumnWidthFromStored(double storedWidth);
double ColumnWidthFromPixels(double pixels);

// A text of a workbook (UTF-8) as a run gets it: Windows-1251, a character the code page lacks
// written as a character reference ("&#8381;").
std::string ToCp1251Text(std::string_view utf8);

// A boolean cell's text, the same in every format.
constexpr std::string_view BooleanText(bool value) { return value ? "True" : "False"; }

// Error values of BIFF (#NULL!, #DIV/0!, ...), by code; "#N/A" for an unknown one.
std::string_view ErrorValueText(int biffCode);

} // namespace quillmere
