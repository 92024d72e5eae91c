#pragma once

#include <QtGlobal>
#include <vector>

#include "export/ColumnKinds.h"

namespace vantrope {

class ExportProcedure;
class Recordset;
struct FieldValue;

// Where copied rows go, and what is done around each: on the run's thread the yields, the bar
// and the further sheets of a long table; on a range's thread the cells alone.
class RowDestination {
public:
    virtual ~RowDestination() = default;
    // Before the fields of row `record` (from 1, the copy's first row); false ends the copy.
    virtual bool startRow(qint64 record) = 0;
    virtual void startField(qint64 record, int field, int fieldCount) = 0;
    // The cell of the current row in `column` (from 1), of the column's kind; throws as the
    // sheet does. False for a value of a Date column that is no date (setFieldCell).
    virtual bool setCell(int column, const FieldValue& value, bool longBinaryColumn,
                         ColumnKind kind) = 0;
    // Right after the copy reported the first value of a Date column that is no date.
    virtual void toldNoDate(int /*column*/) {}
    // After a cell failed: whether later cells have somewhere to go.
    virtual bool takesCells() const = 0;
    // The row's cells are done; what fails next concerns row record + 1.
    virtual void endRow(qint64 record) = 0;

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
// (one report, not one per cell). kinds gives each field's kind, from 0 (none given: ByValue);
// the first value of a Date column that is no date is reported, once for the copy.
RowsCopied copyRows(ExportProcedure& steps, Recordset& rows, RowDestination& destination,
                    const std::vector<ColumnKind>& kinds);

}  // namespace vantrope
