#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrope {

// What a cell finally holds. Blank: the cell is emptied, as an empty value empties it.
enum class CellKind : std::uint8_t { Blank = 0, Number = 1, Text = 2 };

inline constexpr int kMaxCellTextLength = 32767;  // UTF-16 code units
inline constexpr int kMaxColumnWidth = 255;       // character units

struct CellContent {
    enum class Status { Ok, TooLong, EncodedTooLong };

    Status status = Status::Ok;
    CellKind kind = CellKind::Blank;
    double number = 0;
    // Display width of the longest line in character units, at most kMaxColumnWidth.
    std::uint8_t width = 0;
    // Length of the text in UTF-16 code units (for Text and Number).
    int length = 0;
};

// Decides how a cell's text is stored. A text that is exactly the plain decimal form of a
// number the spreadsheet keeps without loss ("-12.5", not "007", "1.50", "+1", "1e5", "-0" or
// a sixteenth significant digit) becomes a Number; every other non-empty text a Text, put into
// `encoded` in the form the sheet writer takes: valid UTF-8 (U+FFFD for each bad sequence), no
// NUL byte, characters XML cannot hold and underscores that a reader would take for the start
// of an "_xHHHH_" escape written as such escapes. The C0 controls other than NUL are left for
// the writer, which escapes them itself (tab and line feed excepted) without counting them
// against the length limit.
CellContent encodeCellText(std::string_view utf8, std::string& encoded);

// True when text is a plain decimal number as described above; stores its value.
bool isPlainDecimalNumber(std::string_view text, double* value);

// UTF-8 of a QString, each unpaired surrogate given as U+FFFD.
void appendUtf8(const QString& text, std::string& out);

}  // namespace vantrope
