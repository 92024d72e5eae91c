#include "xlsx/values/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "xlsx/values/FontMetrics.h"

namespace vantrope {

namespace {

constexpr int kMaxSignificantDigits = 15;
// Below about 1E-307 a double loses digits; no plain text of a cell gets there in practice.
constexpr int kMaxLeadingFractionZeros = 300;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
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

std::uint8_t plainWidth(std::string_view text) {
    std::int64_t units = 0;
    for (const char c : text) {
        units += font::kPlainAsciiAdvance[static_cast<unsigned char>(c)];
    }
    return font::columnWidth(units);
}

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

std::uint8_t integerWidth(std::string_view digits) {
    const bool negative = !digits.empty() && digits[0] == '-';
    return font::columnWidth(std::int64_t(digits.size() - (negative ? 1 : 0)) *
                                 font::kDigitAdvance +
                             (negative ? font::kMinusSignAdvance : 0));
}

bool isSpreadsheetReal(double value) {
    const double magnitude = std::fabs(value);
    return magnitude == 0.0 ||
           (magnitude >= 2.2250738585072014E-308 && magnitude <= 9.99999999999999E+307);
}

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

}  // namespace vantrope
