/*
 * Turns a field value into the UTF-8 text of its cell, and words the report on a date column's
 * value that is no date. The report takes its text through cellText, which calls appendCellText
 * for what it cannot return directly, so both show the same text. Size is judged before any text
 * is built.
 */
#include "export/CellText.h"

#include <QString>

#include "core/Error.h"
#include "core/ValueOrDefault.h"
#include "core/VisibleText.h"
#include "datasource/ValueText.h"
#include "xlsx/values/CellContent.h"

namespace vantrope {

namespace {

// Bytes are written as X'0A1B': two characters a byte and three more.
constexpr std::size_t kLongestCellBlob = (std::size_t(kMaxCellTextLength) - 3) / 2;

}  // namespace

void appendCellText(const FieldValue& value, bool longBinaryColumn, std::string& out) {
    // Known from the length alone, before a text of twice the value's size is made.
    const std::size_t size = value.unmadeSize != 0 ? value.unmadeSize : value.bytes.size();
    // 16,382 bytes still fit, as 2 * 16,382 + 3 = 32,767 characters; one byte more gives the
    // placeholder.
    if (value.kind == FieldValue::Kind::Blob && (longBinaryColumn || size > kLongestCellBlob)) {
        out.append(kBinaryDataText);
        return;
    }
    // Only blobs have a placeholder; an unmade text has no content here to append.
    if (value.kind == FieldValue::Kind::Text && value.unmadeSize != 0) {
        throw Error(QStringLiteral("The text holds %1 bytes, more than the 32,767 characters a "
                                   "cell can hold.")
                        .arg(qulonglong(size)));
    }
    static const FieldValue emptyText{FieldValue::Kind::Text, 0, 0.0, std::string_view()};
    appendValueText(ValueOrDefault(value, emptyText), out);
}

QString noDateDescription(const FieldValue& value, bool longBinaryColumn) {
    constexpr qsizetype kShownCharacters = 40;
    QString shown;
    try {
        std::string text;
        shown = QString::fromUtf8(cellText(value, longBinaryColumn, text));
    } catch (const Error&) {
        // An unmade text makes cellText throw, yet the report must still be worded.
        shown = QStringLiteral("(a text too long for a cell)");
    }
    // Cut before escaping, so no escape sequence is split.
    if (shown.size() > kShownCharacters) {
        shown = shown.left(kShownCharacters) + QStringLiteral("...");
    }
    return QStringLiteral(
               "The column is read as dates, but \"%1\" is no ISO date from 1900-03-01 to "
               "9999-12-31 (YYYY-MM-DD, with a time HH:MM, HH:MM:SS or HH:MM:SS.fff after a "
               "space or T, or YYYYMMDD). It is kept as it is, and so are the column's later "
               "values that are no date.")
        .arg(visibleText(shown, Escape::ControlsAndBackslashes));
}

}  // namespace vantrope
