/*
 * Maps a declared column type to a data type code by looking for known fragments in an upper-cased
 * copy. The first match wins, so the order of the tests is part of the result.
 */
#include "datasource/FieldType.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "datasource/FieldValue.h"

namespace vantrope {

int fieldTypeFromDeclaredType(const char* declaredType) {
    if (declaredType == nullptr) {
        return field_type::kVariant;
    }
    std::string upper;
    for (const char* c = declaredType; *c != '\0'; ++c) {
        upper += (*c >= 'a' && *c <= 'z') ? char(*c - 'a' + 'A') : *c;
    }
    // For a text of blanks the search gives npos; min turns that into the length, so substr
    // returns an empty view and does not throw.
    const std::string_view type =
        std::string_view(upper).substr(std::min(upper.find_first_not_of(" \t\r\n"), upper.size()));
    if (type.empty()) {
        return field_type::kVariant;
    }
    const auto has = [&](std::string_view part) { return type.find(part) != type.npos; };

    // The binary kinds first: they decide which fields the export shows as placeholders.
    if (has("BLOB") || has("LONGVARBINARY") || has("IMAGE")) {
        return field_type::kLongVarBinary;
    }
    if (type.starts_with("VARBINARY")) {
        return field_type::kVarBinary;
    }
    if (type.starts_with("BINARY")) {
        return field_type::kBinary;
    }
    // SQLite's column affinity, in SQLite's order.
    if (has("INT")) {
        return field_type::kBigInt;
    }
    if (has("CHAR") || has("CLOB") || has("TEXT")) {
        return field_type::kLongVarWChar;
    }
    if (has("REAL") || has("FLOA") || has("DOUB")) {
        return field_type::kDouble;
    }
    // DECIMAL(10,2) and DATE, for example, end up here.
    return field_type::kNumeric;
}

}  // namespace vantrope
