#include "export/CellText.h"

#include "datasource/ValueText.h"
#include "shell/ValueOrDefault.h"

namespace vantrope {

void appendCellText(const FieldValue& value, std::string& out) {
    static const FieldValue emptyText{FieldValue::Kind::Text, 0, 0.0, std::string_view()};
    appendValueText(ValueOrDefault(value, emptyText), out);
}

}  // namespace vantrope
