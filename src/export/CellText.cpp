#include "export/CellText.h"

#include <QString>

#include "core/Error.h"
#include "core/ValueOrDefault.h"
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
    if (value.kind == FieldValue::Kind::Blob && (longBinaryColumn || size > kLongestCellBlob)) {
        out.append(kBinaryDataText);
        return;
    }
    if (value.kind == FieldValue::Kind::Text && value.unmadeSize != 0) {
        throw Error(QStringLiteral("The text holds %1 bytes, more than the 32,767 characters a "
                                   "cell can hold.")
                        .arg(qulonglong(size)));
    }
    static const FieldValue emptyText{FieldValue::Kind::Text, 0, 0.0, std::string_view()};
    appendValueText(ValueOrDefault(value, emptyText), out);
}

}  // namespace vantrope
