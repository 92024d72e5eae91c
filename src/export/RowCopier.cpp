#include "export/RowCopier.h"

#include "datasource/FieldValue.h"
#include "datasource/Recordset.h"
#include "export/CellText.h"
#include "export/ExportProcedure.h"

namespace vantrope {

RowsCopied copyRows(ExportProcedure& steps, Recordset& rows, RowDestination& destination) {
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
            const bool written = steps.step(
                longBinary ? ExportStep::WriteBinaryCell : ExportStep::WriteDataCell, [&] {
                    destination.setCell(k + 1, field.Value(kLargestCellValueBytes), longBinary);
                });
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
