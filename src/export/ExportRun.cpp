#include "export/ExportRun.h"

#include <QScopeGuard>
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"
#include "core/MessageSink.h"
#include "core/Procedure.h"
#include "core/VisibleText.h"
#include "core/WorkerThreads.h"
#include "core/Yielder.h"
#include "datasource/Connection.h"
#include "datasource/ConnectionString.h"
#include "datasource/DatabasePathSource.h"
#include "datasource/ReadSession.h"
#include "datasource/Recordset.h"
#include "datasource/RowidRanges.h"
#include "export/CellText.h"
#include "export/ExportPorts.h"
#include "export/HeldReports.h"
#include "export/RangeReaders.h"
#include "export/RangedTableRead.h"
#include "export/SheetNaming.h"
#include "spreadsheet/Application.h"
#include "spreadsheet/SheetNameRules.h"
#include "spreadsheet/Workbook.h"
#include "spreadsheet/Worksheet.h"

namespace vantrope {

namespace {

// A sheet holds 1,048,576 rows; the first is the header.
constexpr int kRecordsPerSheet = 1'048'575;
// How often the run looks at the ranges of a table read in ranges, between its yields.
constexpr int kRangeProgressMs = 10;
// Tables whose ranges read while the run goes on: enough that a range that takes long does not
// hold up the next tables' start.
constexpr std::size_t kMostReadingTables = 3;

template <class T>
T& existing(T* object, const char* what) {
    if (object == nullptr) {
        throw Error(QStringLiteral("The %1 is not available.").arg(QLatin1String(what)));
    }
    return *object;
}

QString quotedIdentifier(QString name) {
    name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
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

class ExportRun {
public:
    ExportRun(const ExportContext& context, bool& isExporting)
        : m_context(context),
          m_isExporting(isExporting),
          m_held(context.messages),
          m_proc(QLatin1String(kExportProcedure), m_held) {}

    void run() {
        m_proc.step(100, [&] { m_connection = m_context.dataAccess.createConnection(); });
        m_proc.step(102, [&] { m_recordset = m_context.dataAccess.createRecordset(); });
        if (m_proc.test(104, [&] { return m_isExporting; })) {
            return;
        }
        m_proc.step(106, [&] { m_isExporting = true; });
        if (!m_proc.test(108, [&] { return m_context.list.count() == 0; })) {
            exportTickedTables();
            m_readers.reset();  // their read locks go before the workbook is written
            finish();
        }
        m_proc.step(228, [&] { m_isExporting = false; });
    }

private:
    // Steps that need an object that could not be made or opened are left out: its failure
    // was reported once, and every later step on it would only repeat that cause.
    void exportTickedTables() {
        m_proc.step(110, [&] { m_context.window.setPointer(PointerState::Busy); });
        if (!openConnection() || m_recordset == nullptr) {
            return;  // no table can be read
        }
        m_proc.step(116, [&] { m_application = m_context.spreadsheets.createApplication(); });
        if (m_application == nullptr) {
            return;  // nowhere to write the tables
        }
        m_proc.step(118, [&] { m_workbook = &m_application->workbooks().add(); });
        if (m_workbook == nullptr) {
            return;
        }
        cutWorkbookToOneSheet();
        m_proc.step(124, [&] { m_firstSheet = true; });

        const int positions =
            m_proc.value<int>(126, [&] { return m_context.list.count(); }).value_or(0);
        keepExportedNamesFree(positions);
        exportListedTables(positions);
        finishReadingTables();
    }

    // While a table read in ranges still reads, the run goes on with the next one: the steps
    // it can take before it would read on its own connection, its ranges counted and started.
    // What they report or show waits until the tables before have been joined and their
    // reports given (m_held).
    void exportListedTables(int positions) {
        for (int position = 1; position <= positions; ++position) {
            const std::optional<bool> ticked =
                m_proc.value<bool>(128, [&] { return m_context.list.isTicked(position); });
            if (ticked.value_or(true)) {  // a failed test enters its branch
                exportTable(position);
            }
            if (m_session && m_session->lost()) {
                return;  // reported once; no later table could be read in the same state
            }
            if (!ticked && listEndsBefore(position)) {
                return;  // refilled shorter under the run: the later positions are gone too
            }
        }
    }

    bool openConnection() {
        if (m_connection == nullptr) {
            return false;
        }
        m_proc.step(112, [&] { m_connection->setMode(ConnectMode::ReadWrite); });
        // A count or a row that takes long (a slow or endless view) keeps the window live too.
        m_connection->setYielder(&m_context.yielder);
        return m_proc.step(114, [&] {
            m_connection->Open(BuildConnectionString(m_context.databasePath.databasePath()));
            // Every table of the run comes from the state the database is in now.
            m_session.emplace(*m_connection);
        });
    }

    // Made-up names keep clear of the own names of the ticked tables only. An entry that cannot
    // be read now is reported when the run reaches it.
    void keepExportedNamesFree(int positions) {
        for (int position = 1; position <= positions; ++position) {
            try {
                if (m_context.list.isTicked(position)) {
                    m_sheetNames.addExportedTable(m_context.list.text(position));
                }
            } catch (...) {
                continue;
            }
        }
    }

    bool listEndsBefore(int position) const {
        try {
            return m_context.list.count() < position;
        } catch (...) {
            return true;  // a list that cannot say its length cannot give its entries either
        }
    }

    void cutWorkbookToOneSheet() {
        for (;;) {
            const auto count =
                m_proc.value<int>(120, [&] { return m_workbook->worksheets().count(); });
            if (!count || *count <= 1) {
                return;
            }
            if (!m_proc.step(122, [&] { m_workbook->worksheets().remove(*count); })) {
                return;  // the same deletion would fail again
            }
        }
    }

    void exportTable(int position) {
        m_tableName.clear();
        std::optional<QString> query;
        const bool named = m_proc.step(130, [&] {
            m_tableName = m_context.list.text(position);
            query = m_context.list.query(position);
        });
        // Every later report of the table says which it is, and at which row.
        const auto leaveTable = qScopeGuard([&] { m_proc.setPlace({}); });
        if (named) {
            m_placeIsQuery = query.has_value();
            m_placeRow = 0;
            m_proc.setPlace([this] { return placeText(); });
        }
        showTableStart(position, named);
        if (!named) {
            return;  // without its name there is no table to read, and no sheet to name
        }
        if (m_proc.test(136, [&] { return m_recordset->state() != 0; })) {
            m_proc.step(136, [&] { m_recordset->Close(); });
        }
        m_proc.step(138, [&] { m_recordset->setCursorLocation(CursorLocation::Client); });
        // A query is read as it stands, on the run's connection.
        std::unique_ptr<RangedTableRead> ranges = query ? nullptr : openRanges();
        if (ranges == nullptr) {
            finishReadingTables();  // this table reads on the run's own thread
        }
        const bool opened = ranges != nullptr || m_proc.step(140, [&] {
            m_recordset->Open(
                query.value_or(QStringLiteral("SELECT * FROM ") + quotedIdentifier(m_tableName)),
                *m_connection, CursorType::Static, LockType::ReadOnly);
        });

        takeSheetForTable();
        if (m_sheet == nullptr) {
            return;  // the table has nowhere to go
        }
        nameSheetForTable();
        m_tableSheet = m_sheet;
        if (!opened) {
            return;  // reported at 140; the sheet stays, empty
        }
        if (ranges != nullptr) {
            writeRanges(std::move(ranges));
            return;
        }

        const qint64 rowCount =
            m_proc.value<qint64>(172, [&] { return rowCountOf(*m_recordset); }).value_or(0);
        const int fieldCount =
            m_proc.value<int>(174, [&] { return m_recordset->FieldCount(); }).value_or(0);
        m_storeFull = false;
        writeHeaderRow(fieldCount, fieldNamesOf(*m_recordset));
        if (!m_storeFull) {
            writeRecords(rowCount);
        }
        // The table is read from its first sheet on, and the next table's sheet goes before it.
        if (m_tableSheet != nullptr && m_sheet != m_tableSheet) {
            m_proc.step(148, [&] { m_tableSheet->activate(); });
        }
    }

    // The bar's share and text for the table: steps that only show, so they wait with the
    // reports while the table before still reads.
    void showTableStart(int position, bool named) {
        const auto show = [this, position, name = m_tableName](Procedure& proc) {
            proc.step(132, [&] {
                const int count = m_context.list.count();
                if (count <= 0) {
                    throw Error(QStringLiteral("Division by zero: the table list is empty now."));
                }
                m_context.progress.setValue(double(position) / count * 100.0);
            });
            proc.step(134,
                      [&] { m_context.progress.setText(QStringLiteral("Processing: ") + name); });
        };
        if (!m_held.isHolding()) {
            show(m_proc);
            return;
        }
        const QString place = named ? placeText() : QString();
        m_held.whenShown([this, show, place] {
            Procedure proc(QLatin1String(kExportProcedure), m_context.messages);
            proc.setPlace([place] { return place; });
            show(proc);
        });
    }

    void takeSheetForTable() {
        m_sheet = nullptr;  // never write a table into an earlier table's sheet
        if (m_proc.test(142, [&] { return m_firstSheet; })) {
            m_proc.step(144, [&] { m_sheet = &m_workbook->activeSheet(); });
            m_proc.step(146, [&] { m_firstSheet = false; });
        } else {
            m_proc.step(148, [&] { m_sheet = &m_workbook->worksheets().add(); });
        }
    }

    // Every table gets a sheet of its own that starts like its name: a long name is cut to 30
    // characters, a name that is taken is numbered from 1 on, and only then are the brackets
    // removed and what a sheet name cannot hold given as "_". The lookup compares the name as
    // the sheet would receive it.
    void nameSheetForTable() {
        const bool own = isOwnSheetName(m_tableName);
        QString base = m_tableName;
        if (m_proc.test(150, [&] { return m_tableName.size() > kMaxSheetNameLength; })) {
            m_proc.step(152, [&] { base = sheetNameBase(m_tableName); });
        }
        QString name = base;
        m_proc.step(154, [&] { name = numberedSheetName(base, 0); });
        int n = 1;
        bool numbered = false;
        m_proc.step(156, [&] { n = m_sheetNames.firstNumber(base); });
        while (m_proc
                   .value<bool>(158,
                                [&] {
                                    return m_sheetNames.isTaken(name, !own || numbered, *m_workbook,
                                                                m_sheet);
                                })
                   .value_or(false)) {
            // Without the next name or number the loop would look up the same name again.
            if (!m_proc.step(160,
                             [&] {
                                 name = numberedSheetName(base, n);
                                 numbered = true;
                             }) ||
                !m_proc.step(162, [&] { ++n; })) {
                break;
            }
        }
        if (numbered) {
            m_sheetNames.setNextNumber(base, n);
        }
        m_proc.step(164, [&] { m_sheet->setName(name); });
    }

    // A big table is read in ranges by the export's readers where it can be, else here. The
    // readers are opened for the first such table and read every later one too.
    std::unique_ptr<RangedTableRead> openRanges() {
        const RangeReading& setting = m_context.rangeReading;
        // This thread only waits while the ranges read, and the readers compress their own
        // pieces when no processor is free, so every processor reads.
        const int readers = setting.readers > 0 ? setting.readers : processorsAvailable();
        if (readers < 2 || m_readersFailed) {
            return nullptr;
        }
        // On two processors the two ranges end together anyway, and more of them only add their
        // counts and seams.
        const int ranges = readers > 2 ? readers * std::max(setting.rangesPerReader, 1) : readers;
        const std::vector<QString> queries = rowidRangeQueries(
            *m_connection, quotedIdentifier(m_tableName), ranges, setting.minRowsPerRange);
        if (queries.empty()) {
            return nullptr;
        }
        if (m_readers == nullptr) {
            // Shown once to read the session's state, they read it for the rest of the run.
            m_readers = RangeReaders::open(*m_connection, readers);
            m_readersFailed = m_readers == nullptr;
            if (m_readersFailed) {
                return nullptr;
            }
        }
        return RangedTableRead::open(*m_readers, queries, kRecordsPerSheet, [&] {
            m_context.yielder.waiting();
            showReadingProgress();
            m_proc.step(184, [&] { m_context.yielder.yield(); });
        });
    }

    // The run's thread keeps the steps it would take row by row: the header, the yields, the
    // progress over all ranges and, once they are done, their reports in row order. Once its
    // ranges read, the table waits for that while the run goes on (see exportListedTables).
    void writeRanges(std::unique_ptr<RangedTableRead> ranges) {
        m_storeFull = false;
        const std::vector<QString>& names = ranges->fieldNames();
        writeHeaderRow(int(names.size()), [&](int k) { return names[std::size_t(k)]; });
        if (m_storeFull || !m_proc.step(198, [&] { ranges->start(*m_sheet, 2); })) {
            return;
        }
        m_reading.push_back(std::unique_ptr<ReadingTable>(
            new ReadingTable{std::move(ranges), *m_sheet, m_tableName, 0}));
        m_held.hold();
        // The tables before give their reports once they are done; the oldest is waited for
        // only when too many read.
        while (!m_reading.empty() &&
               (m_reading.size() > kMostReadingTables || m_reading.front()->ranges->waitFor(0))) {
            finishOldestReadingTable();
        }
    }

    // The oldest reading table's progress, while the run waits for it or for the next table's
    // counts.
    void showReadingProgress() {
        if (m_reading.empty() || !m_context.progress.wantsText()) {
            return;
        }
        const ReadingTable& table = *m_reading.front();
        const qint64 done = std::max<qint64>(table.ranges->rowsDone(), 1);
        readingProcedure().step(186, [&] {
            m_context.progress.setText(rowText(table.name, done, table.ranges->rowCount()));
        });
    }

    // The steps of the oldest reading table, which are not held, at its own place.
    Procedure readingProcedure() {
        Procedure proc(QLatin1String(kExportProcedure), m_context.messages);
        proc.setPlace([this] {
            const ReadingTable& table = *m_reading.front();
            return placeText(table.name, false, table.placeRow);
        });
        return proc;
    }

    void finishReadingTables() {
        while (!m_reading.empty()) {
            finishOldestReadingTable();
        }
    }

    // Waits for the oldest reading table's ranges, joins them and gives their reports; then
    // what the next table's steps held meanwhile.
    void finishOldestReadingTable() {
        ReadingTable& table = *m_reading.front();
        Procedure proc = readingProcedure();
        while (!table.ranges->waitFor(kRangeProgressMs)) {
            m_context.yielder.waiting();
            showReadingProgress();  // shown by the yield that follows
            proc.step(184, [&] { m_context.yielder.yield(); });
        }
        std::vector<RangedTableRead::Report> reports;
        bool storeFull = false;  // the next table finds it so, and says so, by itself
        proc.step(198, [&] { reports = table.ranges->join(table.sheet, storeFull); });
        for (const RangedTableRead::Report& report : reports) {
            table.placeRow = report.record;
            proc.report(report.line, report.description);
        }
        m_reading.pop_front();
        m_held.release();
    }

    static std::function<QString(int)> fieldNamesOf(const Recordset& fields) {
        return [&fields](int k) { return fields.Fields(k).Name(); };
    }

    void writeHeaderRow(int fieldCount, const std::function<QString(int)>& nameOf) {
        if (m_sheet != nullptr) {
            m_writtenSheets.push_back(m_sheet);
            // Styled before it is filled: the header stays in view, reads as one and, with its
            // filter, sorts and filters the rows below.
            m_proc.step(178, [&] {
                m_sheet->setRowBold(1);
                m_sheet->freezePanes(1);
                if (m_context.headerFilters) {
                    m_sheet->autoFilter();
                }
            });
        }
        for (int k = 0; k < fieldCount; ++k) {
            m_proc.step(176, [&] { m_context.yielder.yield(); });
            if (!m_proc.step(178, [&] { setCell(1, k + 1, nameOf(k), ValueKind::Name); }) &&
                (m_sheet == nullptr || m_storeFull)) {
                return;  // nowhere to write: one report, not one per field
            }
        }
    }

    // Every row the record set delivers is written, however many it counted beforehand: a view
    // over random() or the clock gives other rows at every evaluation.
    void writeRecords(qint64 rowCount) {
        int sheetRow = 1;
        int part = 1;
        std::string text;
        const auto leaveRows = qScopeGuard([&] { m_placeRow = 0; });
        // An end that cannot be read is taken as the end: the loop would not end otherwise.
        for (qint64 j = 1;
             !m_proc.value<bool>(182, [&] { return m_recordset->Eof(); }).value_or(true); ++j) {
            m_placeRow = j;
            if (sheetRow > kRecordsPerSheet) {
                continueOnNextSheet(++part);
                if (m_storeFull) {
                    return;
                }
                sheetRow = 1;
            }
            ++sheetRow;
            m_proc.step(184, [&] { m_context.yielder.yield(); });
            // The count only tells how far the rows have come, never past the end.
            const qint64 shownCount = std::max(rowCount, j);
            if (m_context.progress.wantsText()) {
                m_proc.step(186, [&] { m_context.progress.setText(rowText(j, shownCount)); });
            }
            const int fieldCount =
                m_proc.value<int>(188, [&] { return m_recordset->FieldCount(); }).value_or(0);
            for (int k = 0; k < fieldCount; ++k) {
                // k is within the field count just read, so the lookup by index cannot fail.
                const Field field(*m_recordset, k);
                m_proc.step(190, [&] { m_context.yielder.yield(); });
                if (m_context.progress.wantsText()) {
                    m_proc.step(192, [&] {
                        m_context.progress.setText(fieldText(j, shownCount, k, fieldCount));
                    });
                }
                // The column's type decides only what bytes show; a NULL, a number or a text
                // is written as it is in every column.
                const bool longBinary =
                    m_proc.test(194, [&] { return field.Type() == field_type::kLongVarBinary; });
                const bool written = m_proc.step(longBinary ? 196 : 198, [&] {
                    const FieldValue value = field.Value(kLargestCellValueBytes);
                    toSheet([&](Worksheet& sheet) {
                        setFieldCell(sheet, sheetRow, k + 1, value, longBinary, text);
                    });
                });
                if (!written && (m_sheet == nullptr || m_storeFull)) {
                    return;  // nowhere to write: one report, not one per cell
                }
            }
            m_placeRow = j + 1;  // a move fails on the row it cannot read
            if (!m_proc.step(202, [&] { m_recordset->MoveNext(); })) {
                return;  // the rows after a failed move cannot be read
            }
        }
    }

    // Once the workbook cannot keep cells at all, every later cell fails the same way: the
    // caller ends the table after the one report.
    template <class Set>
    void toSheet(const Set& set) {
        try {
            set(existing(m_sheet, "worksheet"));
        } catch (const CellStoreError&) {
            m_storeFull = true;
            throw;
        }
    }

    template <class... Value>
    void setCell(int row, int column, const Value&... value) {
        toSheet([&](Worksheet& sheet) { sheet.setCell(row, column, value...); });
    }

    // A table longer than a sheet goes on in further sheets, each with the header row, right
    // after the piece before, named after the table's first sheet.
    void continueOnNextSheet(int part) {
        Worksheet* const previous = m_sheet;
        const QString firstSheetName = m_tableSheet != nullptr ? m_tableSheet->name() : m_tableName;
        m_sheet = nullptr;
        m_proc.step(148, [&] {
            m_sheet = &m_workbook->worksheets().addAfter(existing(previous, "worksheet"));
        });
        m_proc.step(164, [&] {
            existing(m_sheet, "worksheet")
                .setName(continuationSheetName(firstSheetName, part, [&](const QString& name) {
                    return m_sheetNames.isTaken(name, true, *m_workbook, m_sheet);
                }));
        });
        const int fieldCount =
            m_proc.value<int>(174, [&] { return m_recordset->FieldCount(); }).value_or(0);
        writeHeaderRow(fieldCount, fieldNamesOf(*m_recordset));
    }

    QString placeText() const { return placeText(m_tableName, m_placeIsQuery, m_placeRow); }

    static QString placeText(const QString& name, bool isQuery, qint64 row) {
        QString place = (isQuery ? QStringLiteral("Query \"%1\"") : QStringLiteral("Table \"%1\""))
                            .arg(visibleText(name, Escape::ControlsAndBackslashes));
        if (row > 0) {
            place += QStringLiteral(", row %1").arg(row);
        }
        return place;
    }

    QString rowText(qint64 j, qint64 rowCount) const { return rowText(m_tableName, j, rowCount); }

    static QString rowText(const QString& name, qint64 j, qint64 rowCount) {
        return QStringLiteral("Processing: %1, row %2 from %3...")
            .arg(name, QString::number(j), QString::number(rowCount));
    }

    QString fieldText(qint64 j, qint64 rowCount, int k, int fieldCount) const {
        return QStringLiteral("Processing: %1, row %2 from %3, field %4 from %5...")
            .arg(m_tableName, QString::number(j), QString::number(rowCount), QString::number(k + 1),
                 QString::number(fieldCount));
    }

    void finish() {
        if (m_workbook != nullptr) {
            m_proc.step(208, [&] { m_workbook->activeSheet().autoFitColumns(); });
            // Every sheet that received a table is fitted the same way, not only the active one.
            for (Worksheet* sheet : m_writtenSheets) {
                if (sheet != &m_workbook->activeSheet() &&
                    !m_proc.step(208, [&] { sheet->autoFitColumns(); })) {
                    break;  // the next ones would fail alike
                }
            }
        }
        if (m_application != nullptr) {
            m_proc.step(210, [&] { m_application->setVisible(true); });
        }
        m_proc.step(212, [&] { m_context.progress.setValue(0); });
        m_proc.step(214, [&] { m_context.progress.setText(QStringLiteral("Progress Bar")); });
        m_proc.step(216, [&] { m_context.window.setPointer(PointerState::Default); });
        if (m_proc.test(218,
                        [&] { return m_context.window.windowState() == WindowState::Minimised; })) {
            m_proc.step(218, [&] { m_context.window.setWindowState(WindowState::Normal); });
        }
        m_proc.step(222, [&] { m_context.messages.showMessage(QStringLiteral("Done.")); });
        if (m_connection != nullptr &&
            m_proc.test(224, [&] { return m_connection->state() != 0; })) {
            m_proc.step(224, [&] { m_connection->Close(); });
        }
    }

    // A table whose ranges read while the run goes on with the next one.
    struct ReadingTable {
        std::unique_ptr<RangedTableRead> ranges;
        Worksheet& sheet;
        QString name;  // as listed
        qint64 placeRow;
    };

    const ExportContext& m_context;
    bool& m_isExporting;
    HeldReports m_held;  // every report of the run's steps goes through it
    Procedure m_proc;

    std::unique_ptr<Connection> m_connection;
    std::optional<ReadSession> m_session;  // ends before the connection goes
    std::unique_ptr<Recordset> m_recordset;
    // Opened for the first table read in ranges; not tried again once they could not be.
    std::unique_ptr<RangeReaders> m_readers;
    bool m_readersFailed = false;
    std::deque<std::unique_ptr<ReadingTable>> m_reading;  // oldest first; goes before the readers
    std::unique_ptr<Application> m_application;
    Workbook* m_workbook = nullptr;
    Worksheet* m_sheet = nullptr;
    Worksheet* m_tableSheet = nullptr;        // the current table's first sheet
    std::vector<Worksheet*> m_writtenSheets;  // in the order they received their tables
    bool m_firstSheet = false;
    bool m_storeFull = false;  // the workbook's cell store can take no more
    QString m_tableName;       // as listed: the progress and the reports name the table so
    // Where the run is, for its reports: the table and the row (0: none).
    bool m_placeIsQuery = false;
    qint64 m_placeRow = 0;
    SheetNameChoice m_sheetNames;
};

}  // namespace

void runExport(const ExportContext& context, bool& isExporting) {
    ExportRun(context, isExporting).run();
}

}  // namespace vantrope
