#include "xlsx/values/CellContent.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "core/RealText.h"
#include "xlsx/values/DateText.h"
#include "xlsx/values/FontMetrics.h"

namespace vantrope {

namespace {

constexpr int kMaxSignificantDigits = 15;
// Below about 1E-307 a double loses digits; no plain text of a cell gets there in practice.
constexpr int kMaxLeadingFractionZeros = 300;
constexpr char32_t kReplacement = 0xFFFD;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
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

void appendCodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Decodes one code point at `at`; a bad sequence gives U+FFFD (and `valid` false) and consumes
// its longest valid prefix, at least one byte, as Unicode recommends.
char32_t decodeUtf8(std::string_view text, std::size_t& at, bool& valid) {
    valid = false;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        ++at;
        valid = true;
        return lead;
    }
    int trailing;
    char32_t c;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        c = lead & 0x0F;
        if (lead == 0xE0) {
            low = 0xA0;  // overlong below
        } else if (lead == 0xED) {
            high = 0x9F;  // surrogates above
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        c = lead & 0x07;
        if (lead == 0xF0) {
            low = 0x90;  // overlong below
        } else if (lead == 0xF4) {
            high = 0x8F;  // beyond U+10FFFF above
        }
    } else {
        ++at;  // stray continuation byte, overlong C0/C1 or F5 to FF
        return kReplacement;
    }
    ++at;
    for (int i = 0; i < trailing; ++i) {
        if (at >= text.size() || byte(at) < low || byte(at) > high) {
            return kReplacement;
        }
        c = (c << 6) | (byte(at) & 0x3F);
        ++at;
        low = 0x80;
        high = 0xBF;
    }
    valid = true;
    return c;
}

}  // namespace

bool isPlainDecimalNumber(std::string_view text, double* value) {
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) {
        ++at;
    }
    const std::size_t integerStart = at;
    while (at < text.size() && isDigit(text[at])) {
        ++at;
    }
    const std::size_t integerDigits = at - integerStart;
    if (integerDigits == 0 || (integerDigits > 1 && text[integerStart] == '0')) {
        return false;
    }
    int significant = text[integerStart] == '0' ? 0 : int(integerDigits);
    bool allZero = significant == 0;
    if (at < text.size()) {
        if (text[at] != '.') {
            return false;
        }
        const std::size_t fractionStart = ++at;
        while (at < text.size() && isDigit(text[at])) {
            ++at;
        }
        if (at != text.size() || at == fractionStart || text[at - 1] == '0') {
            return false;  // no digits, something after them, or a trailing zero
        }
        std::size_t firstNonZero = fractionStart;
        if (allZero) {
            while (text[firstNonZero] == '0') {
                ++firstNonZero;
            }
            if (int(firstNonZero - fractionStart) > kMaxLeadingFractionZeros) {
                return false;
            }
        }
        significant += int(at - firstNonZero);
        allZero = false;
    }
    if (significant > kMaxSignificantDigits || (negative && allZero)) {
        return false;  // "-0" stays text
    }
    if (value == nullptr) {
        return true;
    }
    // At most 15 significant digits make an exact integer; divided by an exact power of ten it
    // rounds once, just as reading the text does.
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const std::size_t point = integerStart + integerDigits;
    const std::size_t fractionDigits = point < text.size() ? text.size() - point - 1 : 0;
    if (fractionDigits < std::size(kPowersOfTen)) {
        std::uint64_t digits = 0;
        for (std::size_t i = integerStart; i < text.size(); ++i) {
            if (i != point) {
                digits = digits * 10 + std::uint64_t(text[i] - '0');
            }
        }
        const double parsed = double(digits) / kPowersOfTen[fractionDigits];
        *value = negative ? -parsed : parsed;
        return true;
    }
    double parsed = 0;
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::fixed);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return false;
    }
    *value = parsed;
    return true;
}

namespace {

CellContent numberContent(std::size_t textLength, std::uint8_t width) {
    CellContent content;
    content.kind = CellKind::Number;
    content.length = int(textLength);
    content.width = width;
    return content;
}

// The width of a text of plain ASCII (digits, signs, letters) on one line.
std::uint8_t plainWidth(std::string_view text) {
    std::int64_t units = 0;
    for (const char c : text) {
        units += font::kPlainAsciiAdvance[static_cast<unsigned char>(c)];
    }
    return font::columnWidth(units);
}

// A text of ASCII digits, signs and letters: as many characters as bytes, one line.
CellContent plainTextContent(std::string_view text) {
    CellContent content;
    content.kind = CellKind::Text;
    content.length = int(text.size());
    content.width = plainWidth(text);
    return content;
}

// A character of a number's text other than a digit: a minus sign is measured as the minus sign
// the widest program shows.
int numberSignAdvance(char c) {
    return c == '-' ? font::kMinusSignAdvance
                    : font::kPlainAsciiAdvance[static_cast<unsigned char>(c)];
}

// What General shows of a number in a column wide enough: at most 15 significant digits,
// trailing zeros dropped, with an exponent ("1E+21", "1.5E-07") below 1E-4 and from 1E+15 on.
void appendGeneralText(double value, std::string& out) {
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%.15G", value);
    out.append(text, std::size_t(std::max(length, 0)));
}

// The width of the shortest digits of a real (plain decimal form, more than 15 significant
// digits) as General shows them rounded to 15, without making that text: the digits are laid
// out again from the rounded count and the exponent. -1 where General would show an exponent.
int roundedDecimalWidth(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    char digits[400];
    int count = 0;
    int integerDigits = -1;
    for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
        if (text[i] == '.') {
            integerDigits = count;
        } else if (isDigit(text[i]) && count < int(sizeof digits)) {
            digits[count++] = text[i];
        } else {
            return -1;
        }
    }
    if (integerDigits < 0) {
        integerDigits = count;
    }
    int first = 0;
    while (first < count && digits[first] == '0') {
        ++first;
    }
    if (first == count) {
        return -1;
    }
    int exponent = integerDigits - first - 1;  // of the first significant digit
    int kept = std::min(count - first, kMaxSignificantDigits);
    if (count - first == kMaxSignificantDigits + 1 && digits[first + kept] == '5') {
        return -1;  // a tie in the digits, which the double itself may not be
    }
    if (count - first > kMaxSignificantDigits && digits[first + kept] >= '5') {
        int at = first + kept - 1;
        while (at >= first && digits[at] == '9') {
            digits[at--] = '0';
        }
        if (at < first) {
            digits[first] = '1';  // 9.99... became 10
            ++exponent;
            kept = 1;
        } else {
            ++digits[at];
        }
    }
    while (kept > 1 && digits[first + kept - 1] == '0') {
        --kept;
    }
    if (exponent < -4 || exponent >= kMaxSignificantDigits) {
        return -1;
    }
    const int fractionDigits =
        exponent >= 0 ? std::max(0, kept - (exponent + 1)) : kept + (-exponent - 1);
    const int shownDigits = (exponent >= 0 ? exponent + 1 : 1) + fractionDigits;
    return font::columnWidth(std::int64_t(shownDigits) * font::kDigitAdvance +
                             (fractionDigits > 0 ? font::kPlainAsciiAdvance['.'] : 0) +
                             (negative ? font::kMinusSignAdvance : 0));
}

// The width of a number's digits as General shows them: the digits themselves while they are
// what General shows (at most 15 digits, no exponent, not below 1E-4). Asked for every number
// cell: one pass, each digit the unit of the width.
std::uint8_t numberWidth(std::string_view digits, double value) {
    if (std::fabs(value) >= 1E-4 || value == 0.0) {
        std::int64_t units = 0;
        int count = 0;
        bool plain = true;
        for (const char c : digits) {
            if (isDigit(c)) {
                ++count;
                units += font::kDigitAdvance;
            } else {
                plain = plain && c != 'e';
                units += numberSignAdvance(c);
            }
        }
        if (plain && count <= kMaxSignificantDigits) {
            return font::columnWidth(units);
        }
    }
    if (const int width = roundedDecimalWidth(digits); width >= 0) {
        return std::uint8_t(width);
    }
    std::string shown;
    appendGeneralText(value, shown);
    std::int64_t units = 0;
    for (const char c : shown) {
        units += isDigit(c) ? font::kDigitAdvance : numberSignAdvance(c);
    }
    return font::columnWidth(units);
}

// An integer's digits: each the unit of the width, a minus sign beside them.
std::uint8_t integerWidth(std::string_view digits) {
    const bool negative = !digits.empty() && digits[0] == '-';
    return font::columnWidth(std::int64_t(digits.size() - (negative ? 1 : 0)) *
                                 font::kDigitAdvance +
                             (negative ? font::kMinusSignAdvance : 0));
}

// Zero and the magnitudes the spreadsheet keeps: no denormals, nothing above its own limit.
bool isSpreadsheetReal(double value) {
    const double magnitude = std::fabs(value);
    return magnitude == 0.0 ||
           (magnitude >= 2.2250738585072014E-308 && magnitude <= 9.99999999999999E+307);
}

// An integer of at most 15 digits, which the spreadsheet shows whole.
bool isSpreadsheetInteger(std::string_view digits, double* value) {
    const std::size_t sign = !digits.empty() && digits[0] == '-' ? 1 : 0;
    if (digits.size() <= sign || digits.size() - sign > std::size_t(kMaxSignificantDigits)) {
        return false;
    }
    std::int64_t magnitude = 0;
    for (std::size_t i = sign; i < digits.size(); ++i) {
        if (!isDigit(digits[i])) {
            return false;
        }
        magnitude = magnitude * 10 + (digits[i] - '0');
    }
    *value = double(sign != 0 ? -magnitude : magnitude);
    return true;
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
        case ValueKind::Text: {
            double value = 0;
            if (isPlainDecimalNumber(utf8, &value)) {
                content = numberContent(utf8.size(), numberWidth(utf8, value));
                content.number = value;
                return content;
            }
            DateText date;
            if (kind == ValueKind::Text && parseDateText(utf8, &date)) {
                appendRealText(date.serial, encoded);
                content = numberContent(encoded.size(), plainWidth(utf8));
                content.number = date.serial;
                content.numberFormat = date.format;
                return content;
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
                appendCodePoint(encoded, kReplacement);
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
    std::int64_t line = 0;
    std::int64_t widest = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        bool valid;
        const char32_t c = decodeUtf8(utf8, at, valid);
        if (c == '\n' || c == '\r') {
            line = 0;
        } else {
            line += font::advance(c, bold);
            widest = std::max(widest, line);
        }
    }
    return font::columnWidth(widest);
}

std::uint8_t filterHeaderWidth(std::string_view utf8, bool bold) {
    std::int64_t line = 0;
    std::int64_t widest = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        bool valid;
        const char32_t c = decodeUtf8(utf8, at, valid);
        if (c == '\n' || c == '\r') {
            line = 0;
        } else {
            line += font::drawnAdvance(c, bold);
            widest = std::max(widest, line);
        }
    }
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

void appendUtf8(const QString& text, std::string& out) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar unit = text.at(i);
        char32_t c = unit.unicode();
        if (unit.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, text.at(i + 1));
            ++i;
        } else if (unit.isSurrogate()) {
            c = kReplacement;
        }
        appendCodePoint(out, c);
    }
}

}  // namespace vantrope
