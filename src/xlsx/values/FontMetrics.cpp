#include "xlsx/values/FontMetrics.h"

#include <QChar>
#include <array>
#include <atomic>

namespace vantrope::font {

namespace {

struct FontRange {
    char32_t first;
    char32_t end;  // past the last
    const std::uint16_t* regular;
    const std::uint16_t* bold;
};

#include "xlsx/values/FontWidths.inc"

constexpr int kWideGuess = 2 * kDigitAdvance;
constexpr int kNarrowGuess = kRegularUnitsPerEm * 3 / 5;

bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Ideographs and Hangul syllables, the wide characters most texts hold, are letters all
// through and have no glyph here: they need neither the table nor a category lookup.
bool isWideLetter(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0xAC00 && c <= 0xD7A3);
}

int glyphAdvance(char32_t c, bool bold) {
    if (c < 0x20 || c == 0x7F) {
        return 0;
    }
    if (isWideLetter(c)) {
        return kWideGuess;
    }
    for (const FontRange& range : kFontRanges) {
        if (c >= range.first && c < range.end) {
            const int width = (bold ? range.bold : range.regular)[c - range.first];
            if (width != 0) {
                return width;
            }
            break;
        }
    }
    switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
        case QChar::Other_Control:
            return 0;
        default:
            return isWide(c) ? kWideGuess : kNarrowGuess;
    }
}

int measuredAdvance(char32_t c, bool bold) {
    const int width = glyphAdvance(c, bold);
    // A digit is the unit of the width itself, shown in just that many pixels.
    return width == 0 || (c >= '0' && c <= '9') ? width : width + kPixelAllowance;
}

// Latin, Greek and Cyrillic, the letters of most texts, are looked up: every character of a
// text cell is measured.
constexpr char32_t kTabledEnd = 0x0530;
using AdvanceTable = std::array<std::uint16_t, kTabledEnd>;

AdvanceTable tableOf(bool bold) {
    AdvanceTable advances{};
    for (char32_t c = 0; c < kTabledEnd; ++c) {
        advances[c] = std::uint16_t(measuredAdvance(c, bold));
    }
    return advances;
}

const AdvanceTable kTabledRegular = tableOf(false);
const AdvanceTable kTabledBold = tableOf(true);

// The rest of the Basic and the Supplementary Multilingual Plane (emoji) is measured once a
// character, when first met: a Japanese text, or one with symbols, holds the same few
// characters again and again, and each measure searches the font's ranges and asks for the
// character's category. A slot holds the advance plus one, 0 while unmeasured; any thread may
// fill it, each with the same value. Only the pages of the characters met take memory.
constexpr char32_t kMemoEnd = 0x20000;
std::atomic<std::uint16_t> measuredRegular[kMemoEnd - kTabledEnd];
std::atomic<std::uint16_t> measuredBold[kMemoEnd - kTabledEnd];

int memoAdvance(char32_t c, bool bold) {
    std::atomic<std::uint16_t>& slot = (bold ? measuredBold : measuredRegular)[c - kTabledEnd];
    std::uint16_t known = slot.load(std::memory_order_relaxed);
    if (known == 0) {
        known = std::uint16_t(measuredAdvance(c, bold) + 1);
        slot.store(known, std::memory_order_relaxed);
    }
    return known - 1;
}

}  // namespace

int advance(char32_t c, bool bold) {
    if (c < kTabledEnd) {
        return (bold ? kTabledBold : kTabledRegular)[c];
    }
    if (c < kMemoEnd) {
        return memoAdvance(c, bold);
    }
    return measuredAdvance(c, bold);
}

int drawnAdvance(char32_t c, bool bold) {
    // 11 points at 96 dots per inch: 11 * 96 / 72 pixels to the em of 2048 units.
    constexpr int kUnitsPerElevenPixels = 1536;
    return (glyphAdvance(c, bold) * 11 + kUnitsPerElevenPixels - 1) / kUnitsPerElevenPixels;
}

const std::array<std::uint16_t, 256> kPlainAsciiAdvance = [] {
    std::array<std::uint16_t, 256> advances{};
    for (int c = 0x20; c <= 0x7E; ++c) {
        advances[std::size_t(c)] = c == '_' ? 0 : std::uint16_t(advance(char32_t(c), false));
    }
    return advances;
}();

}  // namespace vantrope::font
