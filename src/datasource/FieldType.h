#pragma once

namespace vantrope {

// The data type code (see field_type) of a column declared with this type, following SQLite's
// affinity rules; nullptr (no declared type, an expression) gives kVariant.
int fieldTypeFromDeclaredType(const char* declaredType);

}  // namespace vantrope
