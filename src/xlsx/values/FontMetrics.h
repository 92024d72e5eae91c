#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "xlsx/values/CellLimits.h"

namespace vantrope {

// How wide characters show in the workbook's font, Calibri 11 (Carlito has its metrics), in
// font units (2048 to the em), so that columns are fitted as a spreadsheet program measures
// them. Column widths count digits of the regular font.
namespace font {

inline constexpr int kDigitAdvance = 1038;  // "0" of the regular font
// Added to every character's advance: shown at 96 dots per inch, each glyph takes whole pixels
// (about 15 to the em), so a line grows by up to half a pixel a character.
inline constexpr int kPixelAllowance = 70;
// A number's minus sign, in its mantissa or its exponent, as the widest program shows it:
// Gnumeric draws U+2212 MINUS SIGN (1020 units), wider than the hyphen-minus (627) that
// LibreOffice and Excel draw, and shows fewer digits where the column has no room for it.
inline constexpr int kMinusSignAdvance = 1020 + kPixelAllowance;

// Plain ASCII (printable, but the underscore, which a text escapes) in the regular font: its
// advance with the pixel allowance, 0 for every other byte. One lookup tells both, for each byte of
// most texts.
extern const std::array<std::uint16_t, 256> kPlainAsciiAdvance;

// The advance of a character in the regular or the bold font, with the pixel allowance (but for
// a digit or a character of no width). Where the font has no glyph, a
// guess on the safe side: two digits for a wide (East Asian, emoji) character, about one and a
// fifth for others; 0 for controls, combining marks and format characters.
int advance(char32_t c, bool bold);

// A character as LibreOffice draws the font at 96 dots per inch: the glyph's advance (or the
// guess above) in whole pixels, rounded up, which its hinting never passes.
int drawnAdvance(char32_t c, bool bold);

// Font units as column width: digits of the regular font, rounded up, at most 255. Rounded up
// but for less than a sixteenth of a digit (under half a pixel), which the allowance of each
// character covers already. Inline: asked for every cell.
inline std::uint8_t columnWidth(std::int64_t units) {
    const std::int64_t digits = (units + kDigitAdvance - 1 - kDigitAdvance / 16) / kDigitAdvance;
    return std::uint8_t(std::clamp<std::int64_t>(digits, 0, kMaxColumnWidth));
}

}  // namespace font

}  // namespace vantrope
