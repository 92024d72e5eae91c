#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xlsx/values/CellLimits.h"

namespace vantrope {

// What a cell finally holds. Blank: the cell is emptied, as an empty value empties it.
enum class CellKind : std::uint8_t { Blank = 0, Number = 1, Text = 2 };

// What a caller knows of a value besides its text form.
enum class ValueKind : std::uint8_t {
    Unknown,  // a text alone: a plain decimal number becomes a number, anything else text
    Name,     // always text, whatever it looks like (a field's name, a column kept as text)
    Integer,  // an integer in decimal digits
    Text,     // a stored text: a plain decimal number or an ISO date as a number, else text
    Date,     // a value of a column of dates: as Text, the basic form YYYYMMDD a date too
};

struct CellContent {
    enum class Status { Ok, TooLong, EncodedTooLong };

    Status status = Status::Ok;
    CellKind kind = CellKind::Blank;
    double number = 0;
    // For a Number: 0 General, else the date format (see DateText.h) of a date or date-time.
    std::uint8_t numberFormat = 0;
    // The cell's format among the workbook's styles (CellStyles.h), chosen by the sheet.
    std::uint8_t style = 0;
    // Width of the longest line as shown in the workbook's regular font, in character units
    // (digits, rounded up), at most kMaxColumnWidth.
    std::uint8_t width = 0;
    // Length of the text in UTF-16 code units (for Text and Number).
    int length = 0;
};

// Decides how a cell's text is stored when nothing else is known of it. A text that is exactly the
// plain decimal form of a number the spreadsheet keeps without loss ("-12.5", not "007", "1.50",
// "+1", "1e5", "-0" or a sixteenth significant digit) becomes a Number; every other non-empty text
// a Text, put into `encoded` in the form the sheet writer takes: valid UTF-8 (U+FFFD for each bad
// sequence), no NUL byte, characters XML cannot hold and underscores that a reader would take for
// the start of an "_xHHHH_" escape written as such escapes. The C0 controls other than NUL are left
// for the writer, which escapes them itself (tab and line feed excepted) without counting them
// against the length limit.
CellContent encodeCellText(std::string_view utf8, std::string& encoded);

// The same for a value of a known kind:
// - Integer: a number when it has at most 15 digits (the spreadsheet keeps no more), else text;
// - Text: a plain decimal number as above, else an ISO date or date-time (DateText.h) as a
//   Number whose serial day number goes into `encoded` as its shortest digits, with its
//   numberFormat; anything else text;
// - Date: as Text, with a date read by parseChosenDateText;
// - Name: text, even where it looks like a number;
// - Unknown: as encodeCellText.
// A Number's width is that of what General shows of it (its digits, up to 15 significant ones,
// with sign and point, or its exponent form), a date's that of its text.
CellContent encodeCellValue(std::string_view utf8, ValueKind kind, std::string& encoded);

// A double: a Number holding exactly it for zero and magnitudes from 2.2250738585072014E-308 to
// 9.99999999999999E+307 (the spreadsheet's own range), else a Text; either way `encoded` gets its
// shortest digits that read back as it, as appendRealText lays them out ("1e-7", "0" for -0,
// "Infinity", "-Infinity", "NaN").
CellContent encodeCellNumber(double value, std::string& encoded);

// An integer: a Number when it has at most 15 digits (the spreadsheet keeps no more), else a
// Text; either way `encoded` gets its decimal digits. The same cell as encodeCellValue gives the
// digits as an Integer, without reading them back.
CellContent encodeCellInteger(std::int64_t value, std::string& encoded);

// The width of the longest line of a text (bad UTF-8 read as U+FFFD) in the workbook's regular
// or bold font, in character units as CellContent::width.
std::uint8_t textWidth(std::string_view utf8, bool bold);

// The width a header text needs with a filter button at its right as LibreOffice draws them, in
// character units as CellContent::width: the longest line in whole pixels (drawnAdvance), the
// cell's margin, the 18-pixel button, and LibreOffice's character unit of about 7.1 pixels.
std::uint8_t filterHeaderWidth(std::string_view utf8, bool bold);

}  // namespace vantrope
