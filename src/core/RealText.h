#pragma once

#include <string>

namespace vantrope {

// Appends the shortest digits that read back to the same double, laid out as ECMAScript's
// Number-to-String does, so that every reader sees the same text whatever the locale: plain
// from 0.000001 up to 1e21, else "1e-7", "1.5e+300"; -0 is "0"; "NaN", "Infinity",
// "-Infinity". Allocates nothing but the growth of out.
// Most reals are short decimals, and their digits are found quickest by a search of their own;
// a value known to rarely be one (the serial number of a date with its time of day) goes to
// the general search at once. Either way the digits are the same.
enum class RealDigits { MostlyShort, RarelyShort };
void appendRealText(double value, std::string& out, RealDigits expected = RealDigits::MostlyShort);

}  // namespace vantrope
