#include "export/TableExport.h"

#include <QScopeGuard>
#include <algorithm>
#include <optional>
#include <vector>

#include "core/Error.h"
#include "core/Yielder.h"
#include "datasource/Connection.h"
#include "datasource/Recordset.h"
#include "export/CellText.h"
#include "export/EntryQuery.h"
#include "export/ExportPorts.h"
#include "export/OverlappingTables.h"
#include "export/RangeReadPlanner.h"
#include "export/RunSheets.h"
#include "export/RunTexts.h"
#include "export/SheetNaming.h"
#include "export/TableInRanges.h"
#include "spreadsheet/Workbook.h"
#include "spreadsheet/Worksheet.h"

namespace vantrope {

namespace {

// A sheet holds 1,048,576 rows; the first is the header.
constexpr int kRecordsPerSheet = 1'048'575;

template <class T>
T& existing(T* object, const char* what) {
    if (object == nullptr) {
        throw Error(QStringLiteral("The %1 is not available.").arg(QLatin1String(what)));
    }
    return *object;
}

// Row counts stay 64-bit all the way: a table of more rows than a 32-bit count holds still
// gets every one of them.
qint64 rowCountOf(const Recordset& recordset) {
    const qint64 count = recordset.RecordCount();
    if (count < 0) {
        throw Error(QStringLiteral("The record set gives no usable row count (%1).").arg(count));
    }
    return count;
}

std::function<QString(int)> fieldNamesOf(const Recordset& fields) {
    return [&fields](int k) { return fields.Fields(k).Name(); };
}

}  // namespace

TableExport::TableExport(const TableRun& run, int position)
    : m_run(run), m_position(position), m_steps(run.overlap.output()) {}

// Once the workbook cannot keep cells at all, every later cell fails the same way: the caller
// ends the table after the one report.
template <class Set>
void TableExport::toSheet(const Set& set) {
    try {
        set(existing(m_sheet, "worksheet"));
    } catch (const CellStoreError&) {
        m_storeFull = true;
        throw;
    }
}

// Steps that need an object that could not be made or opened are left out: its failure was
// reported once, and every later step on it would only repeat that cause.
void TableExport::run() {
    std::optional<QString> query;
    const bool named = m_steps.step(ExportStep::ReadEntry, [&] {
        m_name = m_run.context.list.text(m_position);
        query = m_run.context.list.query(m_position);
        m_kindChoices = m_run.context.list.columnKinds(m_position);
    });
    if (named) {
        m_placeIsQuery = query.has_value();
        m_steps.setPlace([this] { return placeText(); });
    }
    showStart(named);
    if (!named) {
        return;  // without its name there is no table to read, and no sheet to name
    }
    Recordset& recordset = m_run.recordset;
    if (m_steps.test(ExportStep::CloseRecordset, [&] { return recordset.state() != 0; })) {
        m_steps.step(ExportStep::CloseRecordset, [&] { recordset.Close(); });
    }
    m_steps.step(ExportStep::CursorLocation,
                 [&] { recordset.setCursorLocation(CursorLocation::Client); });
    std::unique_ptr<TableInRanges> ranges;
    const bool opened = open(query, ranges);
    if (m_notRead) {
        return;
    }

    takeSheet();
    if (m_sheet == nullptr) {
        return;  // the table has nowhere to go
    }
    nameSheet();
    m_tableSheet = m_sheet;
    m_run.sheets.listed.push_back({m_name, entryQuery(m_name, query), m_sheet});
    if (!opened) {
        return;  // reported; the sheet stays, empty
    }
    if (ranges != nullptr) {
        readInRanges(std::move(ranges));
        return;
    }
    readRowByRow();
    // The table is read from its first sheet on, and the next table's sheet goes before it.
    if (m_tableSheet != nullptr && m_sheet != m_tableSheet) {
        m_steps.step(ExportStep::ActivateTableSheet, [&] { m_tableSheet->activate(); });
    }
}

// The bar's share and text for the table: steps that only show, so they wait with the reports
// while a table before still reads.
void TableExport::showStart(bool named) {
    m_run.overlap.whenShown([&overlap = m_run.overlap, &context = m_run.context,
                             position = m_position, name = m_name,
                             place = named ? placeText() : QString()] {
        ExportProcedure steps(overlap.output());
        steps.setPlace([place] { return place; });
        steps.step(ExportStep::ShowShare, [&] {
            const int count = context.list.count();
            if (count <= 0) {
                throw Error(QStringLiteral("Division by zero: the table list is empty now."));
            }
            context.progress.setValue(double(position) / count * 100.0);
        });
        steps.step(ExportStep::ShowTableName,
                   [&] { context.progress.setText(tableStartText(name)); });
    });
}

// A query is read as it stands, on the run's connection; a big table in ranges where it can be,
// the tables before it done reading first when it cannot.
bool TableExport::open(const std::optional<QString>& query,
                       std::unique_ptr<TableInRanges>& ranges) {
    return m_steps.step(ExportStep::OpenTable, [&] {
        if (!query) {
            // The header takes the sheet's first row.
            ranges = m_run.readers.open(m_run.connection, m_run.workbook, quotedIdentifier(m_name),
                                        m_name, 2, kRecordsPerSheet, m_kindChoices,
                                        [&] { m_run.overlap.waitWhileReading(m_steps); });
        }
        if (ranges == nullptr) {
            m_run.overlap.finishAll();  // this table reads on the run's own thread
            if (m_run.overlap.stateLost()) {
                m_notRead = true;  // a table before met a change: as row by row, none after it
                return;
            }
            m_run.recordset.Open(entryQuery(m_name, query), m_run.connection, CursorType::Static,
                                 LockType::ReadOnly);
        }
    });
}

void TableExport::takeSheet() {
    m_sheet = nullptr;  // never write a table into an earlier table's sheet
    RunSheets& sheets = m_run.sheets;
    if (m_steps.test(ExportStep::IsFirstSheet, [&] { return sheets.firstSheet; })) {
        m_steps.step(ExportStep::TakeActiveSheet, [&] { m_sheet = &m_run.workbook.activeSheet(); });
        m_steps.step(ExportStep::ClearFirstSheet, [&] { sheets.firstSheet = false; });
    } else {
        m_steps.step(ExportStep::AddSheet, [&] { m_sheet = &m_run.workbook.worksheets().add(); });
    }
}

// Every table gets a sheet of its own that starts like its name: a long name is cut to 30
// characters, a name that is taken is numbered from 1 on (the base cut where the digits need
// room), and only then are the brackets removed and what a sheet name cannot hold given as "_".
// The lookup compares the name as the sheet would receive it.
void TableExport::nameSheet() {
    const bool own = isOwnSheetName(m_name);
    QString base = m_name;
    if (m_steps.test(ExportStep::IsNameTooLong,
                     [&] { return m_name.size() > kMaxSheetNameLength; })) {
        m_steps.step(ExportStep::CutName, [&] { base = sheetNameBase(m_name); });
    }
    QString name = base;
    m_steps.step(ExportStep::TakeNameBase, [&] { name = numberedSheetName(base, 0); });
    int n = 1;
    bool numbered = false;
    m_steps.step(ExportStep::FirstNumber, [&] { n = m_run.sheets.firstNumber(base); });
    while (m_steps
               .value<bool>(ExportStep::IsNameTaken,
                            [&] {
                                return m_run.sheets.isTaken(name, !own || numbered, m_run.workbook,
                                                            m_sheet);
                            })
               .value_or(false)) {
        // Without the next name or number the loop would look up the same name again.
        if (!m_steps.step(ExportStep::NumberName,
                          [&] {
                              name = numberedSheetName(base, n);
                              numbered = true;
                          }) ||
            !m_steps.step(ExportStep::NextNumber, [&] { ++n; })) {
            break;
        }
    }
    m_run.sheets.keepNextNumber(base, n);
    m_steps.step(ExportStep::NameSheet, [&] { m_sheet->setName(name); });
}

void TableExport::writeHeaderRow(int fieldCount, const std::function<QString(int)>& nameOf) {
    if (m_sheet != nullptr) {
        m_run.sheets.written.push_back(m_sheet);
        // Styled before it is filled: the header stays in view, reads as one and, with its
        // filter, sorts and filters the rows below.
        m_steps.step(ExportStep::WriteHeader, [&] {
            m_sheet->setRowBold(1);
            m_sheet->freezePanes(1);
            if (m_run.context.headerFilters) {
                m_sheet->autoFilter();
            }
        });
    }
    for (int k = 0; k < fieldCount; ++k) {
        m_steps.step(ExportStep::YieldBeforeHeaderCell, [&] { m_run.context.yielder.yield(); });
        if (!m_steps.step(ExportStep::WriteHeader,
                          [&] {
                              toSheet([&](Worksheet& sheet) {
                                  sheet.setCell(1, k + 1, nameOf(k), ValueKind::Name);
                              });
                          }) &&
            (m_sheet == nullptr || m_storeFull)) {
            return;  // nowhere to write: one report, not one per field
        }
    }
}

void TableExport::readRowByRow() {
    Recordset& recordset = m_run.recordset;
    m_rowCount = m_steps.value<qint64>(ExportStep::CountRows, [&] { return rowCountOf(recordset); })
                     .value_or(0);
    const int fieldCount =
        m_steps.value<int>(ExportStep::CountHeaderFields, [&] { return recordset.FieldCount(); })
            .value_or(0);
    writeHeaderRow(fieldCount, fieldNamesOf(recordset));
    if (!m_storeFull) {
        const auto leaveRows = qScopeGuard([&] { m_placeRow = 0; });
        copyRows(m_steps, recordset, *this,
                 columnKindsOf(m_kindChoices, fieldCount, fieldNamesOf(recordset)));
    }
}

// The run's thread keeps the steps it would take row by row: the header, the yields, the
// progress over all ranges and, once they are done, their reports in row order. Once its
// ranges read, the table waits for that while the run goes on.
void TableExport::readInRanges(std::unique_ptr<TableInRanges> ranges) {
    const qint64 rowCount =
        m_steps.value<qint64>(ExportStep::CountRows, [&] { return ranges->rowCount(); })
            .value_or(0);
    const std::vector<QString>& names = ranges->fieldNames();
    const int fieldCount =
        m_steps.value<int>(ExportStep::CountHeaderFields, [&] { return int(names.size()); })
            .value_or(0);
    writeHeaderRow(fieldCount, [&](int k) { return names[std::size_t(k)]; });
    if (m_storeFull) {
        return;  // its ranges stop
    }
    ranges->chooseSheet(*m_sheet);
    m_run.overlap.add(std::move(ranges), *m_sheet, m_name, rowCount);
}

// A table longer than a sheet goes on in further sheets, each with the header row, right after
// the piece before, named after the table's first sheet.
void TableExport::continueOnNextSheet(int part) {
    Worksheet* const previous = m_sheet;
    const QString firstSheetName = m_tableSheet != nullptr ? m_tableSheet->name() : m_name;
    m_sheet = nullptr;
    m_steps.step(ExportStep::AddSheet, [&] {
        m_sheet = &m_run.workbook.worksheets().addAfter(existing(previous, "worksheet"));
    });
    m_steps.step(ExportStep::NameSheet, [&] {
        existing(m_sheet, "worksheet")
            .setName(continuationSheetName(firstSheetName, part, [&](const QString& name) {
                return m_run.sheets.isTaken(name, true, m_run.workbook, m_sheet);
            }));
    });
    const int fieldCount =
        m_steps
            .value<int>(ExportStep::CountHeaderFields, [&] { return m_run.recordset.FieldCount(); })
            .value_or(0);
    writeHeaderRow(fieldCount, fieldNamesOf(m_run.recordset));
}

QString TableExport::placeText() const {
    if (cellColumn() > 0 && m_sheet != nullptr) {
        QString columnName;
        try {
            columnName = m_run.recordset.Fields(cellColumn() - 1).Name();
        } catch (...) {
            // the cell is named by its number alone
        }
        return cellPlaceText(m_name, m_placeIsQuery, m_sheetRow, cellColumn(), columnName,
                             m_sheet->name());
    }
    return vantrope::placeText(m_name, m_placeIsQuery, m_placeRow);
}

bool TableExport::startRow(qint64 record) {
    m_placeRow = record;
    if (m_sheetRow > kRecordsPerSheet) {
        continueOnNextSheet(++m_part);
        if (m_storeFull) {
            return false;
        }
        m_sheetRow = 1;
    }
    ++m_sheetRow;
    m_steps.step(ExportStep::YieldBeforeRow, [&] { m_run.context.yielder.yield(); });
    if (m_run.context.progress.wantsText()) {
        // The count only tells how far the rows have come, never past the end.
        m_steps.step(ExportStep::ShowRow, [&] {
            m_run.context.progress.setText(rowText(m_name, record, std::max(m_rowCount, record)));
        });
    }
    return true;
}

void TableExport::startField(qint64 record, int field, int fieldCount) {
    m_steps.step(ExportStep::YieldBeforeField, [&] { m_run.context.yielder.yield(); });
    if (m_run.context.progress.wantsText()) {
        m_steps.step(ExportStep::ShowField, [&] {
            m_run.context.progress.setText(
                fieldText(m_name, record, std::max(m_rowCount, record), field, fieldCount));
        });
    }
}

bool TableExport::setCell(int column, const FieldValue& value, bool longBinaryColumn,
                          ColumnKind kind) {
    bool isDate = true;
    toSheet([&](Worksheet& sheet) {
        isDate = setFieldCell(sheet, m_sheetRow, column, value, longBinaryColumn, kind, m_text);
    });
    return isDate;
}

bool TableExport::takesCells() const {
    return m_sheet != nullptr && !m_storeFull;
}

void TableExport::endRow(qint64 record) {
    m_placeRow = record + 1;  // a move fails on the row it cannot read
}

}  // namespace vantrope
