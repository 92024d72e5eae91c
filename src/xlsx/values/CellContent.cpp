#include "xlsx/values/CellContent.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "core/RealText.h"
#include "xlsx/values/DateText.h"
#include "xlsx/values/FontMetrics.h"
#include "xlsx/values/NumberText.h"
#include "xlsx/values/Utf8.h"

namespace vantrope {

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Characters that come out of the writer as an "_xHHHH_" escape: the C0 controls that the
// sheet writer escapes (not CR, which goes out as a character reference), NUL and the two
// non-characters escaped here.
bool startsEscapedCharacter(std::string_view text, std::size_t at) {
    if (at >= text.size()) {
        return false;
    }
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20) {
        return byte != '\t' && byte != '\n' && byte != '\r';
    }
    return byte == 0xEF && at + 2 < text.size() &&
           static_cast<unsigned char>(text[at + 1]) == 0xBF &&
           (static_cast<unsigned char>(text[at + 2]) & 0xFE) == 0xBE;
}

// An underscore that a reader would take as the start of "_xHHHH_" in what we write.
bool underscoreNeedsEscape(std::string_view text, std::size_t at) {
    if (at + 6 >= text.size() || text[at + 1] != 'x') {
        return false;
    }
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        if (!isHexDigit(text[i])) {
            return false;
        }
    }
    return text[at + 6] == '_' || startsEscapedCharacter(text, at + 6);
}

void appendEscape(std::string& out, char32_t c) {
    static const char hex[] = "0123456789ABCDEF";
    out += "_x";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += hex[(c >> shift) & 0xF];
    }
    out += '_';
}

CellContent numberContent(std::size_t textLength, std::uint8_t width) {
    CellContent content;
    content.kind = CellKind::Number;
    content.length = int(textLength);
    content.width = width;
    return content;
}

// A date's serial day number as its shortest digits, the width that of the text it came from.
// With a time of day, the serial number is a short decimal only at times such as 12:00 or 06:00.
CellContent dateContent(const DateText& date, std::string_view utf8, std::string& encoded) {
    appendRealText(date.serial, encoded,
                   dateShape(date.format).time ? RealDigits::RarelyShort : RealDigits::MostlyShort);
    CellContent content = numberContent(encoded.size(), plainWidth(utf8));
    content.number = date.serial;
    content.numberFormat = date.format;
    return content;
}

// A text of ASCII digits, signs and letters: as many characters as bytes, one line.
CellContent plainTextContent(std::string_view text) {
    CellContent content;
    content.kind = CellKind::Text;
    content.length = int(text.size());
    content.width = plainWidth(text);
    return content;
}

// The widest line of a text (bad UTF-8 read as U+FFFD), each character as advanceOf measures it.
template <class Advance>
std::int64_t widestLine(std::string_view utf8, const Advance& advanceOf) {
    std::int64_t line = 0;
    std::int64_t widest = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        bool valid;
        const char32_t c = decodeUtf8(utf8, at, valid);
        if (c == '\n' || c == '\r') {
            line = 0;
        } else {
            line += advanceOf(c);
            widest = std::max(widest, line);
        }
    }
    return widest;
}

}  // namespace

CellContent encodeCellText(std::string_view utf8, std::string& encoded) {
    return encodeCellValue(utf8, ValueKind::Unknown, encoded);
}

CellContent encodeCellValue(std::string_view utf8, ValueKind kind, std::string& encoded) {
    CellContent content;
    encoded.clear();
    if (utf8.empty()) {
        return content;
    }
    // Every byte gives at least a quarter of a UTF-16 code unit.
    if (utf8.size() > 4 * std::size_t(kMaxCellTextLength)) {
        content.status = CellContent::Status::TooLong;
        return content;
    }
    switch (kind) {
        case ValueKind::Name:
            break;
        case ValueKind::Integer:
            if (double value = 0; isSpreadsheetInteger(utf8, &value)) {
                content = numberContent(utf8.size(), integerWidth(utf8));
                content.number = value;
                return content;
            }
            break;
        case ValueKind::Unknown:
        case ValueKind::Text:
        case ValueKind::Date: {
            DateText date;
            if (kind == ValueKind::Date && parseChosenDateText(utf8, &date)) {
                return dateContent(date, utf8, encoded);
            }
            double value = 0;
            if (isPlainDecimalNumber(utf8, &value)) {
                content = numberContent(utf8.size(), numberWidth(utf8, value));
                content.number = value;
                return content;
            }
            if (kind == ValueKind::Text && parseDateText(utf8, &date)) {
                return dateContent(date, utf8, encoded);
            }
            break;
        }
    }
    content.kind = CellKind::Text;
    encoded.reserve(utf8.size());
    int utf16 = 0;
    int writerLength = 0;   // what counts against the limit: code points of what the writer gets
    std::int64_t line = 0;  // font units
    std::int64_t widest = 0;
    std::size_t at = 0;
    // What the writer gets is mostly the text itself: bytes from `copied` on go over in one
    // piece when something else must be written, or at the end.
    std::size_t copied = 0;
    while (at < utf8.size()) {
        // Printable ASCII but the underscore needs neither decoding nor escaping, and each of its
        // bytes is one character, whose advance the same lookup gives.
        std::size_t runEnd = at;
        std::int64_t runUnits = 0;
        for (int advance;
             runEnd < utf8.size() &&
             (advance = font::kPlainAsciiAdvance[static_cast<unsigned char>(utf8[runEnd])]) != 0;
             ++runEnd) {
            runUnits += advance;
        }
        if (runEnd != at) {
            const int run = int(runEnd - at);
            utf16 += run;
            writerLength += run;
            line += runUnits;
            widest = std::max(widest, line);
            at = runEnd;
            continue;
        }
        const std::size_t start = at;
        bool valid;
        const char32_t c = decodeUtf8(utf8, at, valid);
        utf16 += c >= 0x10000 ? 2 : 1;
        if (c == 0 || c == 0xFFFE || c == 0xFFFF ||
            (c == '_' && underscoreNeedsEscape(utf8, start))) {
            encoded.append(utf8.data() + copied, start - copied);
            appendEscape(encoded, c);
            copied = at;
            writerLength += 7;
        } else {
            if (!valid) {
                encoded.append(utf8.data() + copied, start - copied);
                appendCodePoint(encoded, kReplacementCharacter);
                copied = at;
            }
            ++writerLength;
        }
        if (c == '\n' || c == '\r') {
            line = 0;
        } else {
            line += font::advance(c, false);
            widest = std::max(widest, line);
        }
    }
    encoded.append(utf8.data() + copied, utf8.size() - copied);
    content.length = utf16;
    content.width = font::columnWidth(widest);
    if (utf16 > kMaxCellTextLength) {
        content.status = CellContent::Status::TooLong;
    } else if (writerLength > kMaxCellTextLength) {
        content.status = CellContent::Status::EncodedTooLong;
    }
    return content;
}

CellContent encodeCellNumber(double value, std::string& encoded) {
    encoded.clear();
    appendRealText(value, encoded);
    if (std::isfinite(value) && isSpreadsheetReal(value)) {
        CellContent content = numberContent(encoded.size(), numberWidth(encoded, value));
        content.number = value;
        return content;
    }
    return plainTextContent(encoded);
}

CellContent encodeCellInteger(std::int64_t value, std::string& encoded) {
    char digits[24];
    char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    encoded.assign(digits, end);
    // 15 digits at most: the magnitude is below 10^15.
    constexpr std::int64_t kLimit = 1'000'000'000'000'000;
    if (value > -kLimit && value < kLimit) {
        CellContent content = numberContent(encoded.size(), integerWidth(encoded));
        content.number = double(value);
        return content;
    }
    return plainTextContent(encoded);
}

std::uint8_t textWidth(std::string_view utf8, bool bold) {
    return font::columnWidth(
        widestLine(utf8, [bold](char32_t c) { return font::advance(c, bold); }));
}

std::uint8_t filterHeaderWidth(std::string_view utf8, bool bold) {
    const std::int64_t widest =
        widestLine(utf8, [bold](char32_t c) { return font::drawnAdvance(c, bold); });
    // Pixels the cell needs: 2 before the text, 1 between it and the button, the button's 18
    // and the grid line's 1. A width of n units shows as at least 7.1 * (n + 0.7109375) pixels,
    // 0.7109375 being the padding every width is stored with.
    constexpr std::int64_t kBesidePixels = 2 + 1 + 18 + 1;
    constexpr std::int64_t kMilliPixelsPerUnit = 7100;
    constexpr std::int64_t kPaddingMilliPixels = 5047;  // 7100 * 0.7109375, rounded down
    const std::int64_t needed = (widest + kBesidePixels) * 1000 - kPaddingMilliPixels;
    const std::int64_t units = (needed + kMilliPixelsPerUnit - 1) / kMilliPixelsPerUnit;
    return std::uint8_t(std::clamp<std::int64_t>(units, 0, kMaxColumnWidth));
}

}  // namespace vantrope
