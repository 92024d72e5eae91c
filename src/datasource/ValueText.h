#pragma once

#include <string>

#include "datasource/FieldValue.h"

namespace vantrope {

// Appends the text form of a value (UTF-8): integers in decimal, reals as the shortest
// round-trip digits in ECMAScript's layout, texts as stored, bytes as X'0102'. Null appends
// nothing.
void appendValueText(const FieldValue& value, std::string& out);

}  // namespace vantrope
