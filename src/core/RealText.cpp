#include "core/RealText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace vantrope {

namespace {

void appendInteger(int value, std::string& out) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// The integer nearest to 0 <= x < 2^52, ties to even, as nearbyint gives it in the default
// rounding mode: adding 2^52 leaves no bits for a fraction. Inline, where nearbyint is a call
// into the maths library at every step of the search below.
double nearestInteger(double x) {
    constexpr double kNoFraction = 0x1p52;
    return (x + kNoFraction) - kNoFraction;
}

// Most stored reals are short decimals (prices, rates): their shortest digits are those of the
// smallest scaled integer m = value * 10^d that reads back as the value, found without the
// general search. Below 10^15 such an m is unique at its scale, and the product value * 10^d
// lands within a quarter of it, so rounding finds it. Gives false where the general search is
// needed.
bool shortDecimalDigits(double value, char (&digits)[20], int& k, int& n) {
    if (!(value >= 1e-6 && value < 1e15)) {
        return false;
    }
    double scale = 1.0;
    for (int d = 0; d <= 15; ++d, scale *= 10.0) {
        const double scaled = value * scale;
        if (scaled >= 1e15) {
            return false;
        }
        const double m = nearestInteger(scaled);  // scaled < 10^15 < 2^52
        // The division is needed only when the product is within rounding error of m.
        if (std::fabs(scaled - m) <= scaled * 0x1p-50 && m / scale == value) {
            const auto end = std::to_chars(digits, digits + sizeof digits, std::uint64_t(m)).ptr;
            const int length = int(end - digits);
            k = length;
            while (k > 1 && digits[k - 1] == '0') {
                --k;  // only a whole number has trailing zeros here
            }
            n = length - d;
            return true;
        }
    }
    return false;
}

// The shortest digits that read back to the same double, in any case.
void shortestDigits(double value, char (&digits)[20], int& k, int& n) {
    // "d.ddde+XX": at most 17 digits and a three-digit exponent.
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const char* const exponentMark = std::find(buffer, result.ptr, 'e');
    k = 0;
    for (const char* p = buffer; p < exponentMark; ++p) {
        if (*p != '.') {
            digits[k++] = *p;
        }
    }
    const bool negativeExponent = exponentMark[1] == '-';
    int exponent = 0;
    std::from_chars(exponentMark + 2, result.ptr, exponent);
    n = (negativeExponent ? -exponent : exponent) + 1;
}

}  // namespace

void appendRealText(double value, std::string& out, RealDigits expected) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (value == 0.0) {
        out += '0';  // also -0
        return;
    }
    if (std::signbit(value)) {
        out += '-';
        value = -value;
    }
    if (std::isinf(value)) {
        out += "Infinity";
        return;
    }

    char digits[20];
    int k;  // significant digits
    int n;  // digits before the point
    if (expected == RealDigits::RarelyShort || !shortDecimalDigits(value, digits, k, n)) {
        shortestDigits(value, digits, k, n);
    }

    if (k <= n && n <= 21) {
        out.append(digits, k);
        out.append(std::size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        out.append(digits, n);
        out += '.';
        out.append(digits + n, k - n);
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(std::size_t(-n), '0');
        out.append(digits, k);
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits + 1, k - 1);
        }
        out += 'e';
        out += n - 1 < 0 ? '-' : '+';
        appendInteger(std::abs(n - 1), out);
    }
}

}  // namespace vantrope
