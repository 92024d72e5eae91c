#pragma once

#include <QtGlobal>

#include "datasource/FieldValue.h"
#include "datasource/Recordset.h"
#include "export/CellText.h"
#include "export/ExportProcedure.h"

namespace vantrope {

// Where copied rows go, and what is done around each: on the run's thread the yields, the bar
// and the further sheets of a long table; on a range's thread the cells alone. A destination
// derives from this and has, called directly (copyRows is instantiated for each, so that the
// per-field calls inline):
//   bool startRow(qint64 record);  before the fields of row `record` (from 1, the copy's first
//                                  row); false ends the copy
//   void startField(qint64 record, int field, int fieldCount);
//   void setCell(int column, const FieldValue& value, bool longBinaryColumn);  the cell of the
//                                  current row in `column` (from 1); throws as the sheet does
//   bool takesCells() const;       after a cell failed: whether later cells have somewhere to go
//   void endRow(qint64 record);    the row's cells are done; what fails next concerns record + 1
class RowDestination {
public:
    // The column (from 1) of the cell whose steps the copy takes, 0 between cells: what fails
    // then is reported as the cell's, at its row of the sheet.
    int cellColumn() const { return m_cellColumn; }
    void atCell(int column) { m_cellColumn = column; }

private:
    int m_cellColumn = 0;
};

enum class RowsCopied {
    All,      // up to the end of the record set
    CutShort  // after a failed move or end test, a cell with nowhere to go, or a stop
};

// Turns every row the record set delivers, from its current one on, into cells of the
// destination, however many it counted beforehand (a view over random() gives other rows at
// every evaluation). Each row's end test, field count, type tests, cells and move are steps,
// on either thread the same ones: a failed cell is reported and stays empty, and the copy
// stops after a failed move (the rows after it cannot be read) or a cell with nowhere to go
// (one report, not one per cell).
template <class Destination>
RowsCopied copyRows(ExportProcedure& steps, Recordset& rows, Destination& destination) {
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
