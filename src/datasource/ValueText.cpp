/*
 * Appends a value's text to the caller's string, choosing the form by the value's kind alone.
 */
#include "datasource/ValueText.h"

#include <charconv>
#include <cstdint>

#include "core/RealText.h"

namespace vantrope {

namespace {

void appendInteger(std::int64_t value, std::string& out) {
    // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so to_chars cannot
    // run out of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// As SQLite's quote() writes bytes: X'0A1B'.
void appendBytes(std::string_view bytes, std::string& out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::size_t start = out.size();
    // Three characters for X and the two quotes, two for each byte: 2 bytes make 7, and none make
    // X''.
    out.resize(start + 3 + 2 * bytes.size());
    char* p = out.data() + start;
    *p++ = 'X';
    *p++ = '\'';
    for (const char byte : bytes) {
        // char may be signed; a byte from 0x80 up would then give a negative index into kHex.
        const auto b = static_cast<unsigned char>(byte);
        *p++ = kHex[b >> 4];
        *p++ = kHex[b & 0x0F];
    }
    *p = '\'';
}

}  // namespace

void appendValueText(const FieldValue& value, std::string& out) {
    switch (value.kind) {
        case FieldValue::Kind::Null:
            return;
        case FieldValue::Kind::Integer:
            appendInteger(value.integer, out);
            return;
        case FieldValue::Kind::Real:
            appendRealText(value.real, out);
            return;
        case FieldValue::Kind::Text:
            out.append(value.bytes);
            return;
        case FieldValue::Kind::Blob:
            appendBytes(value.bytes, out);
            return;
    }
}

}  // namespace vantrope
