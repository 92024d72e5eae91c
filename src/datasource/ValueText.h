#pragma once

#include <string>

#include "datasource/FieldValue.h"

namespace vantrope {

// Appends the text form of a value (UTF-8), the same in every locale: integers in decimal;
// reals as the shortest digits that read back to the same double, laid out as ECMAScript's
// Number-to-String does (plain from 0.000001 up to 1e21, else "1e-7", "1.5e+300"; -0 is "0";
// "NaN", "Infinity", "-Infinity"); texts as stored; bytes as SQLite's quote() writes them
// (X'0A1B'). Null appends nothing. Allocates nothing but the growth of out.
void appendValueText(const FieldValue& value, std::string& out);

}  // namespace vantrope
