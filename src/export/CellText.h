#pragma once

#include <string>

#include "datasource/FieldValue.h"

namespace vantrope {

// What a long-binary field shows in every data row.
inline constexpr char kBinaryDataText[] = "{BINARY DATA}";

// The text a data cell receives for a field value that is not long binary: Null gives the
// empty text, everything else its text form. Appends UTF-8 to out.
void appendCellText(const FieldValue& value, std::string& out);

}  // namespace vantrope
