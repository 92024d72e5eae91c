#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export/ColumnKinds.h"
#include "export/ExportProcedure.h"
#include "export/RowCopier.h"

namespace vantrope {

struct ExportContext;
class Connection;
class OverlappingTables;
class TableInRanges;
class Recordset;
class RangeReadPlanner;
class RunSheets;
class Workbook;
class Worksheet;

// What every table of a run works with.
struct TableRun {
    const ExportContext& context;
    Connection& connection;
    Recordset& recordset;
    Workbook& workbook;
    RunSheets& sheets;
    OverlappingTables& overlap;
    RangeReadPlanner& readers;
};

// One listed table's steps: its name, its sheet and the sheet's name, its header and its rows,
// and the further sheets of a table longer than one; read row by row on the run's connection,
// or in ranges by the run's readers while the run goes on (OverlappingTables). Every report
// says which table it is, and at which row.
class TableExport final : private RowDestination {
public:
    TableExport(const TableRun& run, int position);
    void run();

private:
    void showStart(bool named);
    bool open(const std::optional<QString>& query, std::unique_ptr<TableInRanges>& ranges);
    void takeSheet();
    void nameSheet();
    void writeHeaderRow(int fieldCount, const std::function<QString(int)>& nameOf);
    void readRowByRow();
    void readInRanges(std::unique_ptr<TableInRanges> ranges);
    void continueOnNextSheet(int part);
    QString placeText() const;

    template <class Set>
    void toSheet(const Set& set);

    // RowDestination, row by row
    bool startRow(qint64 record) override;
    void startField(qint64 record, int field, int fieldCount) override;
    bool setCell(int column, const FieldValue& value, bool longBinaryColumn,
                 ColumnKind kind) override;
    bool takesCells() const override;
    void endRow(qint64 record) override;

    const TableRun& m_run;
    const int m_position;
    ExportProcedure m_steps;
    QString m_name;                        // as listed: the bar and the reports name the table so
    ColumnKindChoices m_kindChoices;       // the entry's, by column name
    std::vector<ColumnKind> m_fieldKinds;  // by field, once the fields are known
    // Where the table is, for its reports: a query or a table, and the row (0: none).
    bool m_placeIsQuery = false;
    qint64 m_placeRow = 0;
    Worksheet* m_sheet = nullptr;
    Worksheet* m_tableSheet = nullptr;  // its first sheet
    bool m_storeFull = false;           // the workbook's cell store can take no more
    bool m_notRead = false;             // a table before met another program's change
    // Row by row: the rows counted, the sheet's row and which sheet of the table it is.
    qint64 m_rowCount = 0;
    int m_sheetRow = 1;
    int m_part = 1;
    std::string m_text;
};

}  // namespace vantrope
