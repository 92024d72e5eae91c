#include "export/CellText.h"

#include "core/ValueOrDefault.h"
#include "datasource/ValueText.h"
#include "xlsx/CellContent.h"

namespace vantrope {

namespace {

// Bytes are written as X'0A1B': two characters a byte and three more.
constexpr std::size_t kLongestCellBlob = (std::size_t(kMaxCellTextLength) - 3) / 2;

}  // namespace

void appendCellText(const FieldValue& value, bool longBinaryColumn, std::string& out) {
    // Known from the length alone, before a text of twice the value's size is made.
    if (value.kind == FieldValue::Kind::Blob &&
        (longBinaryColumn || value.bytes.size() > kLongestCellBlob)) {
        out.append(kBinaryDataText);
        return;
    }
    static const FieldValue emptyText{FieldValue::Kind::Text, 0, 0.0, std::string_view()};
    appendValueText(ValueOrDefault(value, emptyText), out);
}

}  // namespace vantrope
