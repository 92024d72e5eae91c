#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "datasource/FieldValue.h"
#include "export/ColumnKinds.h"
#include "xlsx/values/CellContent.h"
#include "xlsx/values/DateText.h"

namespace vantrope {

// What bytes show where their text would not do: in a long-binary column, and where that text
// would be longer than a cell holds.
inline constexpr char kBinaryDataText[] = "{BINARY DATA}";

// The longest value, in bytes, whose text a cell might hold: every UTF-8 byte makes at least a
// quarter of a character. Longer ones need not be made (FieldValue::unmadeSize) to be judged.
inline constexpr std::size_t kLargestCellValueBytes = 4 * std::size_t(kMaxCellTextLength);

// The text a data cell receives for a field value, by the value: Null gives the empty text, a
// number or a text its text form in any column; bytes give kBinaryDataText in a long-binary
// column and, elsewhere, their text X'0A1B' while that fits in a cell, kBinaryDataText beyond
// (also when they were not made). Appends UTF-8 to out. Throws Error for a text not made.
void appendCellText(const FieldValue& value, bool longBinaryColumn, std::string& out);

// The same text without a copy where the value holds it already (a text); other values are
// written into buffer. Valid while the value and buffer are.
inline std::string_view cellText(const FieldValue& value, bool longBinaryColumn,
                                 std::string& buffer) {
    if (value.kind == FieldValue::Kind::Text && value.unmadeSize == 0) {
        return value.bytes;
    }
    buffer.clear();
    appendCellText(value, longBinaryColumn, buffer);
    return buffer;
}

// What the cell learns of a value besides its text: its storage class says whether digits are
// an integer and whether a text may be a date. Bytes are neither.
inline ValueKind cellValueKind(const FieldValue& value) {
    switch (value.kind) {
        case FieldValue::Kind::Integer:
            return ValueKind::Integer;
        case FieldValue::Kind::Text:
            return ValueKind::Text;
        case FieldValue::Kind::Null:
        case FieldValue::Kind::Real:
        case FieldValue::Kind::Blob:
            break;
    }
    return ValueKind::Unknown;
}

// A data cell from a field value: a real as the number it is, an integer from its value,
// everything else through its cell text; in a column of a chosen kind, the text kept as stored
// (Text), or an ISO date as a date (Date). Returns false for a value of a Date column that is
// no date (a NULL is none either, but is no value to tell of): its cell is the one it gets by
// value. Target: a worksheet, or a range of its rows filled on another thread.
template <class Target>
bool setFieldCell(Target& target, int row, int column, const FieldValue& value,
                  bool longBinaryColumn, ColumnKind kind, std::string& buffer) {
    if (kind == ColumnKind::Text) {
        target.setCell(row, column, cellText(value, longBinaryColumn, buffer), ValueKind::Name);
        return true;
    }
    if (kind == ColumnKind::Date && value.kind != FieldValue::Kind::Null) {
        const bool readsAsText =
            value.kind == FieldValue::Kind::Text || value.kind == FieldValue::Kind::Integer;
        const std::string_view text =
            readsAsText ? cellText(value, longBinaryColumn, buffer) : std::string_view();
        if (readsAsText && parseChosenDateText(text, nullptr)) {
            target.setCell(row, column, text, ValueKind::Date);
            return true;
        }
        setFieldCell(target, row, column, value, longBinaryColumn, ColumnKind::ByValue, buffer);
        return false;
    }
    if (value.kind == FieldValue::Kind::Real) {
        target.setCell(row, column, value.real);
    } else if (value.kind == FieldValue::Kind::Integer) {
        target.setIntegerCell(row, column, value.integer);
    } else {
        target.setCell(row, column, cellText(value, longBinaryColumn, buffer),
                       cellValueKind(value));
    }
    return true;
}

// What a report says of a value of a Date column that is no date, the value shown as the cell
// text it keeps (cut after 40 characters).
QString noDateDescription(const FieldValue& value, bool longBinaryColumn);

}  // namespace vantrope
