#pragma once

namespace vantrope {

// The most the spreadsheet program takes: the longest text a cell holds and the widest column.
inline constexpr int kMaxCellTextLength = 32767;  // UTF-16 code units
inline constexpr int kMaxColumnWidth = 255;       // character units

}  // namespace vantrope
