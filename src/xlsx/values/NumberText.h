#pragma once

#include <cstdint>
#include <string_view>

namespace vantrope {

// Numbers as the spreadsheet keeps and shows them: which texts and values it keeps without loss,
// and how wide General shows them, in character units as CellContent::width.

// A text that is exactly the plain decimal form of a number the spreadsheet keeps without loss
// ("-12.5", not "007", "1.50", "+1", "1e5", "-0" or a sixteenth significant digit); stores its
// value unless value is null.
bool isPlainDecimalNumber(std::string_view text, double* value);

// Zero and the magnitudes the spreadsheet keeps: no denormals, nothing above its own limit.
bool isSpreadsheetReal(double value);

// An integer of at most 15 digits, which the spreadsheet shows whole.
bool isSpreadsheetInteger(std::string_view digits, double* value);

// The width of a number's digits as General shows them: the digits themselves while they are
// what General shows (at most 15 digits, no exponent, not below 1E-4). Asked for every number
// cell: one pass, each digit the unit of the width.
std::uint8_t numberWidth(std::string_view digits, double value);

// An integer's digits: each the unit of the width, a minus sign beside them.
std::uint8_t integerWidth(std::string_view digits);

// The width of a text of plain ASCII (digits, signs, letters) on one line.
std::uint8_t plainWidth(std::string_view text);

}  // namespace vantrope
