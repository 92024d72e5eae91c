#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "xlsx/values/CellContent.h"

namespace vantrope {

// The binary record of one cell in the record log, written and read only here. Header: row u32,
// column u16, kind and style u8 (kind | style << 2), width u8; then, unless the cell is Blank, a
// u32 length, the bytes and a NUL (Number: its digits, as set or as a date or double was written;
// Text: as encodeCellText made it).
// Native byte order: the records never leave the process that wrote them.
namespace record {

inline constexpr std::size_t kHeaderBytes = 8;
inline constexpr std::size_t kLengthBytes = 4;
// Longest record: 4 bytes for each code point of the longest text, and the NUL.
inline constexpr std::size_t kMaxBytes =
    kHeaderBytes + kLengthBytes + 4 * std::size_t(kMaxCellTextLength) + 1;

inline constexpr int kStyleShift = 2;

// Throws the Error for records that are cut short or do not add up.
[[noreturn]] void throwDamaged();

template <class T>
T load(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace record

// One cell as a record gives it back. text (for Number, its digits) is NUL-terminated and
// valid while the record's bytes are.
struct CellRecord {
    std::uint32_t row;     // from 1
    std::uint16_t column;  // from 1
    CellKind kind;
    std::uint8_t style;
    const char* text;
    std::size_t length;
};

namespace record {

inline void append(std::string& out, std::uint32_t row, std::uint16_t column,
                   const CellContent& content, std::string_view text) {
    char header[kHeaderBytes + kLengthBytes];
    std::memcpy(header, &row, 4);
    std::memcpy(header + 4, &column, 2);
    header[6] = char(std::uint8_t(content.kind) | (content.style << kStyleShift));
    header[7] = char(content.width);
    if (content.kind != CellKind::Blank) {
        const auto length = std::uint32_t(text.size());
        std::memcpy(header + kHeaderBytes, &length, kLengthBytes);
        out.append(header, kHeaderBytes + kLengthBytes);
        out.append(text);
        out += '\0';
    } else {
        out.append(header, kHeaderBytes);
    }
}

// The header's fields into cell (text left empty); returns the width.
inline std::uint8_t readHeader(const char* at, CellRecord& cell) {
    cell.row = load<std::uint32_t>(at);
    cell.column = load<std::uint16_t>(at + 4);
    const auto packed = static_cast<unsigned char>(at[6]);
    cell.kind = CellKind(packed & ((1 << kStyleShift) - 1));
    cell.style = std::uint8_t(packed >> kStyleShift);
    cell.text = nullptr;
    cell.length = 0;
    return std::uint8_t(at[7]);
}

// Length of the text whose length field is at `at`.
inline std::uint32_t readLength(const char* at) {
    return load<std::uint32_t>(at);
}

// The record that starts at `at`, whole in memory; returns where the next one starts.
inline const char* read(const char* at, CellRecord& cell) {
    readHeader(at, cell);
    at += kHeaderBytes;
    if (cell.kind == CellKind::Blank) {
        return at;
    }
    cell.length = readLength(at);
    cell.text = at + kLengthBytes;
    return cell.text + cell.length + 1;
}

}  // namespace record

}  // namespace vantrope
