#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantrope {

// A field's value in the current row, by SQLite storage class. Text and bytes are views into
// the record set's row and stay valid only until the record set moves or closes. Texts are
// UTF-8 as stored (SQLite does not check them) and may hold NULs: use the view's length.
struct FieldValue {
    enum class Kind { Null, Integer, Real, Text, Blob };

    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string_view bytes;  // Text and Blob
    // A Text or Blob longer than the reader asked for is not made: bytes stays empty and this is
    // its length in bytes.
    std::size_t unmadeSize = 0;

    bool isNull() const { return kind == Kind::Null; }
};

// Data type codes of the data-access objects that the export distinguishes.
namespace field_type {
inline constexpr int kEmpty = 0;
inline constexpr int kDouble = 5;
inline constexpr int kVariant = 12;
inline constexpr int kBigInt = 20;
inline constexpr int kBinary = 128;
inline constexpr int kNumeric = 131;
inline constexpr int kVarWChar = 202;
inline constexpr int kLongVarWChar = 203;
inline constexpr int kVarBinary = 204;
inline constexpr int kLongVarBinary = 205;
}  // namespace field_type

}  // namespace vantrope
