#include <sqlite3.h>

#include <QJsonArray>
#include <QtTest>

#include "ExportFakes.h"
#include "FaultInjection.h"
#include "FileSizeLimit.h"
#include "WorkbookReader.h"
#include "core/Procedure.h"
#include "datasource/ConnectionImpl.h"
#include "datasource/Recordset.h"
#include "export/ExportRun.h"
#include "export/RunTexts.h"

using namespace vantrope;
using namespace vantrope::test;

namespace {

// Injected faults are matched against this path and reports begin with it, so it must equal the
// path the run uses; with any other text no fault would take effect.
const char kPath[] = "Form2.PushButton5_Click";

// Keeps a pointer to the record set it makes, so that a test can reach into it mid-run.
class RememberingDataAccess final : public DataAccessFactory {
public:
    // The caller owns the record set. The kept pointer is only borrowed, is replaced by the next
    // call and must not be used once the run has let go of the record set.
    std::unique_ptr<Recordset> createRecordset() override {
        auto made = DataAccessFactory::createRecordset();
        recordset = made.get();
        return made;
    }
    // Stays null until the run has asked for a record set, so a hook has to check it first.
    Recordset* recordset = nullptr;
};

// The tables hold 2 x 2 and 1 x 1 cells, five in all, which is the number of reports when every
// cell fails. The second name has 44 characters, so its sheet gets the first 30.
const char kSql[] = R"SQL(
CREATE TABLE first (id INTEGER, name TEXT);
INSERT INTO first VALUES (1, 'one'), (2, 'two');
CREATE TABLE second_table_with_a_name_longer_than_a_sheet (v TEXT);
INSERT INTO second_table_with_a_name_longer_than_a_sheet VALUES ('x');
)SQL";

// Takes the text between the first "@" and the next colon: "Form2.PushButton5_Click@140: Table
// ..." gives "140".
QStringList stepsOf(const QStringList& summaries) {
    QStringList steps;
    for (const QString& summary : summaries) {
        steps << summary.section(QLatin1Char('@'), 1).section(QLatin1Char(':'), 0, 0);
    }
    return steps;
}

}  // namespace

// Every step of the run can fail; each failure is reported once and the run comes to its end.
class TestExportRunFaults : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this after every test and every data row, also after a failed one. A check that
    // returns early therefore leaves no fault behind for the next test.
    void cleanup() { clearFaults(); }

    void failingStep_data() {
        QTest::addColumn<bool>("inRanges");  // table "first" read in ranges by the readers
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("times");             // how often the step fails; 0: always
        QTest::addColumn<QStringList>("reports");   // steps reported, in order
        QTest::addColumn<QStringList>("sheets");    // tab order afterwards
        QTest::addColumn<QJsonArray>("firstRows");  // rows of the sheet of table "first"

        const QString longBase = QStringLiteral("second_table_with_a_name_longe");
        const QStringList normalSheets{longBase, QStringLiteral("first")};
        const QJsonArray normalRows{QJsonArray{"id", "name"}, QJsonArray{1, "one"},
                                    QJsonArray{2, "two"}};
        // Each failure once with "first" read row by row, once with it read in ranges: the same
        // reports, sheets and rows.
        const auto addRow = [](const char* name, int line, int times, const QStringList& reports,
                               const QStringList& sheets, const QJsonArray& firstRows) {
            for (const bool inRanges : {false, true}) {
                QTest::addRow("%s, %s", name, inRanges ? "in ranges" : "row by row")
                    << inRanges << line << times << reports << sheets << firstRows;
            }
        };

        addRow("120: the sheets are not cut", 120, 1, QStringList{"120"},
               QStringList{longBase, "first", "Sheet2", "Sheet3"}, normalRows);
        addRow("140: the query fails, its sheet is still added and named", 140, 1,
               QStringList{"140"}, normalSheets, QJsonArray{});
        addRow("148: a table without a sheet is left out", 148, 1, QStringList{"148"},
               QStringList{"first"}, normalRows);
        addRow("158: the name lookup fails once and the loop ends", 158, 1, QStringList{"158"},
               normalSheets, normalRows);
        addRow("164: the sheet keeps the name it was given", 164, 1, QStringList{"164"},
               QStringList{longBase, "Sheet1"}, normalRows);
        addRow("174: no header row and no count from an earlier table", 174, 1, QStringList{"174"},
               normalSheets,
               QJsonArray{QJsonArray{QJsonValue(), QJsonValue()}, QJsonArray{1, "one"},
                          QJsonArray{2, "two"}});
        addRow("194: an unreadable type changes no number or text", 194, 1, QStringList{"194"},
               normalSheets, normalRows);
        addRow("198: every failing cell is reported and stays empty", 198, 0,
               QStringList{"198", "198", "198", "198", "198"}, normalSheets,
               QJsonArray{QJsonValue(QJsonArray{"id", "name"})});
        addRow("224: the connection is closed anyway", 224, 1, QStringList{"224"}, normalSheets,
               normalRows);
    }

    void failingStep() {
        QFETCH(bool, inRanges);
        QFETCH(int, line);
        QFETCH(int, times);
        QFETCH(QStringList, reports);
        QFETCH(QStringList, sheets);
        QFETCH(QJsonArray, firstRows);

        ExportFixture f;
        QVERIFY(f.makeDatabase(kSql));
        if (inRanges) {
            // Two ranges of one row each; the second table's one row is read row by row.
            f.context.rangeReading = {4, 1};
        }
        f.tick({QStringLiteral("first"),
                QStringLiteral("second_table_with_a_name_longer_than_a_sheet")});
        failSteps(QString::fromLatin1(kPath), {line}, QStringLiteral("injected"), times);
        f.run();
        clearFaults();
        // Read row by row, every row shows its fields on the bar; in ranges, none does (and a
        // table whose query fails is not read at all).
        QCOMPARE(f.progress.texts.contains(
                     QStringLiteral("Processing: first, row 1 from 2, field 1 from 2...")),
                 !inRanges && line != 140);

        QCOMPARE(stepsOf(f.sink.reportSummaries()), reports);
        QCOMPARE(f.sink.messages, QStringList{QStringLiteral("Done.")});
        QVERIFY(!f.isExporting);
        QCOMPARE(f.window.pointers.last(), 0);
        QCOMPARE(f.sheetNames(), sheets);
        const QJsonArray books = f.readBack().value(QStringLiteral("sheets")).toArray();
        QJsonArray rows = books
                              .at(sheets.indexOf(QStringLiteral("first")) >= 0
                                      ? sheets.indexOf(QStringLiteral("first"))
                                      : sheets.size() - 1)
                              .toObject()
                              .value(QStringLiteral("rows"))
                              .toArray();
        QCOMPARE(rows, firstRows);
    }

    // A failure inside a table's turn names the table between the step and the description, so a
    // reader can tell which table is affected.
    void reportsNameThePathAndTheInjectedDescription() {
        ExportFixture f;
        QVERIFY(f.makeDatabase(kSql));
        f.tick({QStringLiteral("first")});
        failSteps(QString::fromLatin1(kPath), {134}, QStringLiteral("bar is gone"));
        f.run();
        QCOMPARE(f.sink.reportSummaries(),
                 QStringList{
                     QStringLiteral("Form2.PushButton5_Click@134: Table \"first\": bar is gone")});
    }

    // Without an object that every table needs there is nothing to read or nowhere to write:
    // the failure is told once, and the run goes to its closing steps and "Done.".
    void missingObjects_data() {
        QTest::addColumn<int>("line");
        QTest::addRow("100: no connection") << 100;
        QTest::addRow("102: no record set") << 102;
        QTest::addRow("114: the connection does not open") << 114;
        QTest::addRow("116: no spreadsheet application") << 116;
        QTest::addRow("118: no workbook") << 118;
    }

    // These steps come before any table's turn, so the report holds no table name. Two tables are
    // ticked and still only one report is expected, which shows that the run does not try each
    // table in vain.
    void missingObjects() {
        QFETCH(int, line);
        ExportFixture f;
        QVERIFY(f.makeDatabase(kSql));
        f.tick({QStringLiteral("first"),
                QStringLiteral("second_table_with_a_name_longer_than_a_sheet")});
        failSteps(QString::fromLatin1(kPath), {line}, QStringLiteral("cannot create"));
        f.run();
        QCOMPARE(f.sink.reportSummaries(),
                 QStringList{QStringLiteral("%1@%2: cannot create").arg(kPath).arg(line)});
        QCOMPARE(f.sink.messages, QStringList{QStringLiteral("Done.")});
        // The pointer and the progress bar are put back even though no table was read.
        QCOMPARE(f.window.pointers, (QList<int>{11, 0}));
        QCOMPARE(f.progress.values.last(), 0.0);
        QVERIFY(!f.isExporting);
    }

    // One report per view that cannot be read, and everything readable is still written.
    // A report names the table in the way the table list of the exporter shows it, so that a
    // name cannot pass for a line of a report, or for a report of its own.
    void reportsNameTheTableVisibly_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::addRow("line break") << QStringLiteral("a\nvantrope-export: fake")
                                    << QStringLiteral("a\\nvantrope-export: fake");
        QTest::addRow("terminal escape")
            << QStringLiteral("a\x1b[2Jb") << QStringLiteral("a\\e[2Jb");
        QTest::addRow("carriage return") << QStringLiteral("a\rb") << QStringLiteral("a\\rb");
        // A real backslash is doubled, so a name with a backslash and an n cannot look the same as
        // a name with an escaped line break.
        QTest::addRow("backslash") << QStringLiteral("a\\n") << QStringLiteral("a\\\\n");
        // U+202E reverses the direction of the text behind it, which could make a report read
        // differently from what it says.
        QTest::addRow("turned around") << QStringLiteral("a\u202Eb") << QStringLiteral("a\\u202eb");
    }

    void reportsNameTheTableVisibly() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        ExportFixture f;
        QString quoted = name;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        // The name goes into the SQL with its quotes doubled. -9223372036854775807 - 1 is the
        // smallest 64-bit integer, and its absolute value does not fit 64 bits, so SQLite's abs()
        // fails with "integer overflow". The CASE limits this to x = 2: the query opens, row 1 is
        // read, and the failure comes at step 202 on the way to row 2.
        QVERIFY(f.makeDatabase(QStringLiteral(R"SQL(
CREATE TABLE numbers (x INTEGER);
INSERT INTO numbers VALUES (1), (2), (3);
CREATE VIEW "%1" AS
    SELECT CASE WHEN x = 2 THEN abs(-9223372036854775807 - 1) ELSE x END AS y FROM numbers;
)SQL")
                                   .arg(quoted)));
        f.tick({name});
        f.run();
        QCOMPARE(
            f.sink.reportSummaries(),
            QStringList{
                QStringLiteral("%1@202: Table \"%2\", row 2: integer overflow").arg(kPath, shown)});
    }

    // A WAL database without its -wal is read without locks; a program that rewrites it under
    // the run is told once, and no later table is read from another state.
    void rewriteUnderAnUnlockedReadEndsTheTables() {
        ExportFixture f;
        QVERIFY(f.makeDatabase(QStringLiteral(R"SQL(
PRAGMA journal_mode = WAL;
CREATE TABLE big (a INTEGER, b TEXT);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
INSERT INTO big SELECT i, printf('%01000d', i) FROM n;
CREATE TABLE after (v TEXT);
INSERT INTO after VALUES ('not of the same state');
)SQL")));
        QVERIFY(!QFile::exists(f.databasePath + QStringLiteral("-wal")));
        f.tick({QStringLiteral("big"), QStringLiteral("after")});
        bool rewritten = false;
        f.yielder.onYield = [&](int count) {
            if (rewritten || count < 100) {
                return;
            }
            rewritten = true;
            sqlite3* writer = nullptr;
            sqlite3_open(QFile::encodeName(f.databasePath).constData(), &writer);
            sqlite3_exec(writer, "DELETE FROM big WHERE a % 3 <> 0; VACUUM", nullptr, nullptr,
                         nullptr);
            sqlite3_close(writer);  // checkpoints into the file
        };
        f.run();
        f.databases.forget();  // the writer changed it, which is the point
        QVERIFY(rewritten);
        const QStringList reports = f.sink.reportSummaries();
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports.constFirst().startsWith(
                     QStringLiteral("%1@202: Table \"big\", row ").arg(kPath)) &&
                     reports.constFirst().endsWith(QStringLiteral(
                         ": Another program changed the database while it was read, so the rows "
                         "read may mix its old and new content.")),
                 qPrintable(reports.constFirst()));
        // Its rows may be of two states: no workbook is handed over.
        QCOMPARE(f.sink.messages,
                 (QStringList{QLatin1String(kWorkbookWithheld), QStringLiteral("Done.")}));
        QCOMPARE(f.spreadsheets.written.size(), 1);
        QVERIFY(!QFile::exists(f.spreadsheets.written.constFirst()));
    }

    void failingViews() {
        ExportFixture f;
        QVERIFY(f.makeDatabase(QStringLiteral(R"SQL(
CREATE TABLE numbers (x INTEGER);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150)
INSERT INTO numbers SELECT i FROM n;
CREATE VIEW calls_missing AS SELECT no_such_function(x) AS y FROM numbers;
CREATE TABLE dropped (a);
CREATE VIEW orphan AS SELECT a FROM dropped;
DROP TABLE dropped;
CREATE VIEW fails_at_100 AS
    SELECT x, CASE WHEN x = 100 THEN abs(-9223372036854775807 - 1) ELSE x END AS y FROM numbers;
CREATE TABLE after (v TEXT);
INSERT INTO after VALUES ('still written');
)SQL")));
        f.tick({QStringLiteral("calls_missing"), QStringLiteral("orphan"),
                QStringLiteral("fails_at_100"), QStringLiteral("after")});
        f.run();
        QCOMPARE(
            f.sink.reportSummaries(),
            (QStringList{
                QStringLiteral(
                    "%1@140: Table \"calls_missing\": no such function: no_such_function")
                    .arg(kPath),
                QStringLiteral("%1@140: Table \"orphan\": no such table: main.dropped").arg(kPath),
                QStringLiteral("%1@202: Table \"fails_at_100\", row 100: integer overflow")
                    .arg(kPath)}));
        QCOMPARE(f.sink.messages, QStringList{QStringLiteral("Done.")});
        QCOMPARE(f.sheetNames(), (QStringList{"after", "fails_at_100", "orphan", "calls_missing"}));
        const QJsonArray sheets = f.readBack().value(QStringLiteral("sheets")).toArray();
        const auto rows = [&](int sheet) {
            return sheets.at(sheet).toObject().value(QStringLiteral("rows")).toArray();
        };
        QCOMPARE(rows(0), (QJsonArray{QJsonArray{"v"}, QJsonArray{"still written"}}));
        const QJsonArray partial = rows(1);
        QCOMPARE(partial.size(), 1 + 99);  // the header and every row before the failing one
        QCOMPARE(partial.last(), (QJsonValue(QJsonArray{99, 99})));
        QCOMPARE(rows(2), QJsonArray());
        QCOMPARE(rows(3), QJsonArray());
    }

    // "Next >" may refill the list under the run: the positions it no longer has are told once
    // (the bar's share of an empty list included) and the run ends as usual.
    void listEmptiedDuringTheRun() {
        ExportFixture f;
        QVERIFY(f.makeDatabase(kSql));
        f.tick({QStringLiteral("first"),
                QStringLiteral("second_table_with_a_name_longer_than_a_sheet"),
                QStringLiteral("first")});
        f.yielder.onYield = [&](int) { f.list.entries.clear(); };
        f.run();
        QCOMPARE(f.sink.reportSummaries(),
                 (QStringList{QStringLiteral("%1@128: Index out of bounds.").arg(kPath),
                              QStringLiteral("%1@130: Index out of bounds.").arg(kPath),
                              QStringLiteral("%1@132: Division by zero: the table list is empty "
                                             "now.")
                                  .arg(kPath)}));
        QCOMPARE(f.sink.messages, QStringList{QStringLiteral("Done.")});
        QCOMPARE(f.sheetNames(), QStringList{QStringLiteral("first")});
        for (const double value : f.progress.values) {
            QVERIFY2(value >= 0.0 && value <= 100.0, qPrintable(QString::number(value)));
        }
    }

    // A count beyond 32 bits is taken whole: the rows are read, not lost to a wrapped count. The
    // hook at step 172 stands in for a table of 2^31 + 5 rows; the count is shown, and the rows
    // end with the real two, where the record set ends.
    void rowCountBeyond32Bits() {
        ExportFixture f;
        QVERIFY(f.makeDatabase(QString::fromLatin1(kSql)));
        f.tick({QStringLiteral("first")});
        RememberingDataAccess dataAccess;
        const qint64 count = (qint64(1) << 31) + 5;
        Procedure::setFaultHook([&](const QString& path, int line) -> std::optional<QString> {
            if (path == QLatin1String(kPath) && line == 172 && dataAccess.recordset != nullptr) {
                dataAccess.recordset->impl().recordCount = count;
            }
            return std::nullopt;
        });
        const ExportContext context{f.list,    f.progress, f.window,   f.sink,
                                    f.yielder, f.path,     dataAccess, f.spreadsheets};
        runExport(context, f.isExporting);
        QCOMPARE(stepsOf(f.sink.reportSummaries()), QStringList());
        QCOMPARE(
            sheetRowsOf(f.readBack(), 0),
            (QJsonArray{QJsonArray{"id", "name"}, QJsonArray{1, "one"}, QJsonArray{2, "two"}}));
        QVERIFY(f.progress.texts.contains(
            QStringLiteral("Processing: first, row 2 from %1...").arg(count)));
    }

    void failingRowMoveEndsTheTableWithOneReport() {
        ExportFixture f;
        QVERIFY(f.makeDatabase(kSql));
        f.tick({QStringLiteral("first"),
                QStringLiteral("second_table_with_a_name_longer_than_a_sheet")});
        failSteps(QString::fromLatin1(kPath), {202}, QStringLiteral("disk image is malformed"));
        f.run();
        QCOMPARE(stepsOf(f.sink.reportSummaries()), (QStringList{"202", "202"}));
        const QJsonArray sheets = f.readBack().value(QStringLiteral("sheets")).toArray();
        QCOMPARE(sheets.at(1).toObject().value("rows").toArray().size(), 2);
    }

    // Read row by row or in ranges (whatever the machine's processors).
    void fullCellStoreEndsEachTableWithOneReport_data() {
        QTest::addColumn<int>("readers");
        QTest::addRow("row by row") << 1;
        QTest::addRow("in ranges") << 4;
    }

    // A workbook that can keep no more cells fails every later cell alike: one report per
    // table, never one per cell, and the run still comes to its end.
    void fullCellStoreEndsEachTableWithOneReport() {
        QFETCH(int, readers);
        ExportFixture f;
        f.context.rangeReading.readers = readers;
        QVERIFY(f.makeDatabase(QStringLiteral(R"SQL(
CREATE TABLE big (id INTEGER, filler TEXT);
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 30000)
INSERT INTO big SELECT x, printf('%.100c', 'f') FROM n;
CREATE TABLE after (v TEXT);
INSERT INTO after VALUES ('x');
)SQL")));
        f.tick({QStringLiteral("big"), QStringLiteral("after")});
        {
            FileSizeLimit limit(256 * 1024);
            if (!limit.isActive()) {
                QSKIP("the file size limit cannot be set here");
            }
            f.run();
        }
        QCOMPARE(stepsOf(f.sink.reportSummaries()), (QStringList{"198", "178", "210"}));
        QVERIFY2(f.sink.reportSummaries().first().contains(QStringLiteral("temporary file")),
                 qPrintable(f.sink.reportSummaries().first()));
        QCOMPARE(f.sink.messages, QStringList{QStringLiteral("Done.")});
        QVERIFY(!f.isExporting);
    }
};

// The macro defines main(), so this class is built as a program of its own, apart from the other
// export tests.
QTEST_GUILESS_MAIN(TestExportRunFaults)
#include "TestExportRunFaults.moc"
