#pragma once

#include <cstdint>

#include "xlsx/values/DateText.h"

namespace vantrope {

// The cell formats every workbook carries, in pairs for each number format (General, then the
// date formats in order): the default font, then bold. 0 is the default format.
inline constexpr int kCellStyleCount = 2 * (kDateFormatCount + 1);

constexpr std::uint8_t cellStyle(std::uint8_t numberFormat, bool bold) {
    return std::uint8_t(2 * numberFormat + (bold ? 1 : 0));
}

constexpr std::uint8_t numberFormatOfStyle(int style) {
    return std::uint8_t(style / 2);
}

constexpr bool isBoldStyle(int style) {
    return style % 2 == 1;
}

}  // namespace vantrope
