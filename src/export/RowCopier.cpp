#include "export/RowCopier.h"

#include "datasource/FieldValue.h"
#include "datasource/Recordset.h"
#include "export/CellText.h"
#include "export/ExportProcedure.h"

namespace vantrope {

RowsCopied copyRows(ExportProcedure& steps, Recordset& rows, RowDestination& destination,
                    const std::vector<ColumnKind>& kinds) {
    std::vector<bool> toldNoDate(kinds.size(), false);
    for (qint64 j = 1;; ++j) {
        // An end that cannot be read is taken as the end: the loop would not end otherwise.
        const std::optional<bool> atEnd =
            steps.value<bool>(ExportStep::IsAtEnd, [&] { return rows.Eof(); });
        if (!atEnd) {
            return RowsCopied::CutShort;
        }
        if (*atEnd) {
            return RowsCopied::All;
        }
        if (!destination.startRow(j)) {
            return RowsCopied::CutShort;
        }
        const int fieldCount =
            steps.value<int>(ExportStep::CountRowFields, [&] { return rows.FieldCount(); })
                .value_or(0);
        for (int k = 0; k < fieldCount; ++k) {
            // k is within the field count just read, so the lookup by index cannot fail.
            const Field field(rows, k);
            destination.startField(j, k, fieldCount);
            destination.atCell(k + 1);
            // The column's type decides only what bytes show; a NULL, a number or a text is
            // written as it is in every column.
            const bool longBinary = steps.test(ExportStep::IsLongBinary, [&] {
                return field.Type() == field_type::kLongVarBinary;
            });
            const std::size_t column = std::size_t(k);
            const ColumnKind kind = column < kinds.size() ? kinds[column] : ColumnKind::ByValue;
            FieldValue value;
            bool isDate = true;
            const bool written = steps.step(
                longBinary ? ExportStep::WriteBinaryCell : ExportStep::WriteDataCell, [&] {
                    value = field.Value(kLargestCellValueBytes);
                    isDate = destination.setCell(k + 1, value, longBinary, kind);
                });
            if (!isDate && !toldNoDate[column]) {
                toldNoDate[column] = true;
                steps.report(ExportStep::ReadDate, noDateDescription(value, longBinary));
                destination.toldNoDate(k + 1);
            }
            destination.atCell(0);
            if (!written && !destination.takesCells()) {
                return RowsCopied::CutShort;
            }
        }
        destination.endRow(j);
        if (!steps.step(ExportStep::MoveToNextRow, [&] { rows.MoveNext(); })) {
            return RowsCopied::CutShort;
        }
    }
}

}  // namespace vantrope
