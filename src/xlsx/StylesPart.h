#pragma once

#include <string>

#include "xlsx/values/CellStyles.h"

namespace vantrope {

// The number format id of the first date format code: the ids below are the built-in formats.
inline constexpr int kFirstCustomNumberFormat = 164;

// The workbook's styles part (xl/styles.xml) for its cell formats: no theme, Calibri 11 as the
// default font and its bold form for header rows, a number format for each distinct date format
// code (ids from kFirstCustomNumberFormat on), and the cell formats in the order CellStyles
// gives, so that a cell's style is its index among them.
std::string stylesPart(const CellStyles& styles);

}  // namespace vantrope
