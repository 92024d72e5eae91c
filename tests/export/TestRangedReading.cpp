// Big tables read in rowid ranges on threads of their own give the very workbook that reading
// them row by row on the one connection gives, and one state of a database that another
// process writes to meanwhile.

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QtTest>
#include <atomic>

#include "ExportFakes.h"
#include "FaultInjection.h"
#include "TestPaths.h"
#include "WorkbookReadBack.h"
#include "core/Procedure.h"
#include "export/ExportProcedure.h"
#include "export/ExportRun.h"
#include "export/RunTexts.h"

using namespace vantrope;
using namespace vantrope::test;

namespace {

// What a run gives: the XML of the parts that hold the tables, and every message.
struct RunResult {
    QMap<QString, QByteArray> parts;
    QStringList messages;
    bool readInRanges = false;  // some table's progress went by rows alone
    QList<double> barValues;
    QStringList tableTexts;    // the bar's texts that name a table alone
    bool textsInOrder = true;  // no text names a table before one that came earlier
};

// arm: set up just before the run (a fault to inject), undone after it.
// kinds: chosen for the columns of every table.
RunResult exportWith(const QString& database, const QStringList& tables, RangeReadSettings reading,
                     const std::function<void()>& arm, const ColumnKindChoices& kinds = {}) {
    ExportFixture fixture;
    fixture.context.rangeReading = reading;
    if (!QFile::copy(database, fixture.databasePath)) {
        qWarning("cannot copy %s", qPrintable(database));
        return {};
    }
    fixture.databases.watch(fixture.databasePath);
    fixture.tick(tables);
    for (ListEntry& entry : fixture.list.entries) {
        entry.kinds = kinds;
    }
    if (arm) {
        arm();
    }
    fixture.run();
    clearFaults();
    RunResult result;
    result.messages = fixture.sink.all;
    const QMap<QString, QByteArray> members = zipMembers(fixture.spreadsheets.written.last());
    for (auto member = members.begin(); member != members.end(); ++member) {
        if (member.key().startsWith(QLatin1String("xl/"))) {
            result.parts.insert(member.key(), member.value());
        }
    }
    // Read row by row, every row shows its fields in the progress text; read in ranges, the run
    // shows rows alone, and only while it waits for them.
    for (const QString& table : tables) {
        const QString fieldText = QStringLiteral("Processing: %1, row 1 from ").arg(table);
        bool fields = false;
        for (const QString& text : fixture.progress.texts) {
            fields =
                fields || (text.startsWith(fieldText) && text.contains(QLatin1String(", field ")));
        }
        result.readInRanges = result.readInRanges || !fields;
    }
    result.barValues = fixture.progress.values;
    const QString processing = QStringLiteral("Processing: ");
    qsizetype shown = 0;
    for (const QString& text : fixture.progress.texts) {
        if (!text.startsWith(processing)) {
            continue;
        }
        const QString name = text.mid(processing.size()).section(QStringLiteral(", row "), 0, 0);
        if (name.size() + processing.size() == text.size()) {
            result.tableTexts << text;
        }
        const qsizetype table = tables.indexOf(name);
        if (table < 0) {
            continue;  // a table whose name could not be read
        }
        result.textsInOrder = result.textsInOrder && table >= shown;
        shown = std::max(shown, table);
    }
    return result;
}

QStringList tablesOf(const QString& database) {
    sqlite3* db = nullptr;
    QStringList names;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') "
                           "ORDER BY type = 'view', rowid",
                           -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            names << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return names;
}

// Rows 1 to 3000 of mixed values: integers, reals, texts that need escaping, ISO dates, bytes,
// rows of NULLs around where the ranges meet, and a text too long for a cell in two ranges.
constexpr char kMixedTable[] = R"(
CREATE TABLE t(id INTEGER PRIMARY KEY, i INTEGER, r REAL, s TEXT, d TEXT, b BLOB);
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 3000)
INSERT INTO t SELECT x,
  CASE WHEN x % 750 BETWEEN 1 AND 20 THEN NULL ELSE x * 7919 END,
  CASE WHEN x % 750 BETWEEN 1 AND 20 THEN NULL ELSE x / 7.0 END,
  CASE WHEN x % 750 BETWEEN 1 AND 20 THEN NULL
       WHEN x IN (100, 2900) THEN printf('%.40000c', 'x')
       ELSE printf('<%d & "%d">', x, x * x) END,
  CASE WHEN x % 750 BETWEEN 1 AND 20 THEN NULL ELSE date('2021-01-01', '+' || x || ' days') END,
  CASE WHEN x % 3 = 0 THEN randomblob(4) END
FROM n;
)";

// Rows 1 to 1000, a text too long for a cell in the first range and in the last.
constexpr char kTooLongTexts[] = R"(
CREATE TABLE t(id INTEGER PRIMARY KEY, s TEXT);
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1000)
INSERT INTO t SELECT x, CASE WHEN x IN (100, 900) THEN printf('%.40000c', 'x') ELSE 'v' || x END
FROM n;
)";

// The table of sql as each of the names.
QString tablesAlike(const char* sql, const QStringList& names) {
    QString tables;
    for (const QString& name : names) {
        tables += QString::fromLatin1(sql)
                      .replace(QLatin1String("TABLE t("), QStringLiteral("TABLE %1(").arg(name))
                      .replace(QLatin1String("INTO t "), QStringLiteral("INTO %1 ").arg(name));
    }
    return tables;
}

// The same parts, byte for byte, and the same messages in the same order as row by row.
void compareWithRowByRow(const QString& database, const QStringList& tables,
                         RangeReadSettings reading, bool inRanges,
                         const std::function<void()>& arm = {}, QStringList* messages = nullptr,
                         const ColumnKindChoices& kinds = {}) {
    const RunResult rowByRow =
        exportWith(database, tables, {1, reading.minRowsPerRange}, arm, kinds);
    const RunResult ranged = exportWith(database, tables, reading, arm, kinds);
    QVERIFY(!rowByRow.parts.isEmpty());
    QCOMPARE(ranged.readInRanges, inRanges);
    QCOMPARE(ranged.messages, rowByRow.messages);
    if (messages) {
        *messages = ranged.messages;
    }
    QCOMPARE(ranged.barValues, rowByRow.barValues);
    QCOMPARE(ranged.tableTexts, rowByRow.tableTexts);
    QVERIFY(ranged.textsInOrder);
    QCOMPARE(ranged.parts.keys(), rowByRow.parts.keys());
    for (const QString& part : rowByRow.parts.keys()) {
        QVERIFY2(ranged.parts.value(part) == rowByRow.parts.value(part), qPrintable(part));
    }
}

}  // namespace

class TestRangedReading : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void sheetsAsReadRowByRow_data();
    void sheetsAsReadRowByRow();
    void chosenKindsAsReadRowByRow_data();
    void chosenKindsAsReadRowByRow();
    void laterTablesReportAfterTheRangesBefore_data();
    void laterTablesReportAfterTheRangesBefore();
    void sharedDatabasesAsReadRowByRow_data();
    void sharedDatabasesAsReadRowByRow();
    void aWriterMeanwhileLeavesOneState_data();
    void aWriterMeanwhileLeavesOneState();
    void anotherProgramGivesOneStateOrOneReport_data();
    void anotherProgramGivesOneStateOrOneReport();

private:
    QString makeDatabase(const QString& sql) {
        const QString path = m_dir.filePath(QStringLiteral("db%1.sqlite").arg(++m_made));
        DatabaseGuards guards;
        return guards.create(path, sql) ? path : QString();
    }

    QTemporaryDir m_dir;
    int m_made = 0;
};

void TestRangedReading::sheetsAsReadRowByRow_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<bool>("inRanges");
    QTest::addColumn<double>("damagedAt");    // where in the file a page is overwritten, 0: none
    QTest::addColumn<int>("moveFailsAfter");  // the row after which the move fails, 0: none

    const QStringList t{QStringLiteral("t")};
    QTest::addRow("mixed values, NULL rows at the seams, too-long texts")
        << QString::fromLatin1(kMixedTable) << t << true << 0.0 << 0;
    // Each report of a cell names the cell, as row by row.
    QTest::addRow("two texts too long in one row, one past what is read of a value")
        << QStringLiteral(
               "CREATE TABLE t(id INTEGER PRIMARY KEY, long TEXT, n, huge TEXT);"
               "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
               "WHERE x < 1000) INSERT INTO t SELECT x, CASE WHEN x = 700 THEN "
               "printf('%.40000c', 'x') ELSE x END, x, CASE WHEN x = 700 THEN "
               "printf('%.200000c', 'y') END FROM n;")
        << t << true << 0.0 << 0;
    QTest::addRow("a page damaged in a later range")
        << QString::fromLatin1(kMixedTable) << t << true << 0.8 << 0;
    QTest::addRow("a page damaged in a middle range")
        << QString::fromLatin1(kMixedTable) << t << true << 0.5 << 0;
    // Counted, its range read up to the row: the rows after it, of its range and of those
    // after, are not the table's, as row by row.
    QTest::addRow("a move that fails in a middle range")
        << QString::fromLatin1(kMixedTable) << t << true << 0.0 << 1200;
    QTest::addRow("first range all NULL")
        << QStringLiteral(
               "CREATE TABLE t(a, b);"
               "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
               "WHERE x < 1000) INSERT INTO t SELECT CASE WHEN x > 300 THEN x END, "
               "CASE WHEN x > 600 THEN 'v' || x END FROM n;")
        << t << true << 0.0 << 0;
    QTest::addRow("sparse rowids from the least to the greatest")
        << QStringLiteral(
               "CREATE TABLE t(v);"
               "INSERT INTO t(rowid, v) VALUES (-9223372036854775808, 'least'), "
               "(9223372036854775807, 'greatest');"
               "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
               "WHERE x < 1000) INSERT INTO t(rowid, v) SELECT x * 1000000000000000 "
               "- 500000000000000000, x FROM n;")
        << t << true << 0.0 << 0;
    QTest::addRow("a column named rowid")
        << QStringLiteral(
               "CREATE TABLE t(rowid TEXT, v);"
               "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
               "WHERE x < 1000) INSERT INTO t SELECT 'r' || (1000 - x), x FROM n;")
        << t << true << 0.0 << 0;
    QTest::addRow("every name of the rowid a column")
        << QStringLiteral(
               "CREATE TABLE t(rowid, _rowid_, oid);"
               "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
               "WHERE x < 1000) INSERT INTO t SELECT x, x, x FROM n;")
        << t << false << 0.0 << 0;
    QTest::addRow("without rowid")
        << QStringLiteral(
               "CREATE TABLE t(k PRIMARY KEY, v) WITHOUT ROWID;"
               "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
               "WHERE x < 1000) INSERT INTO t SELECT 1000 - x, x FROM n;")
        << t << false << 0.0 << 0;
    QTest::addRow("a view") << QStringLiteral(
                                   "CREATE TABLE b(v);"
                                   "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                                   "WHERE x < 1000) INSERT INTO b SELECT x FROM n;"
                                   "CREATE VIEW t AS SELECT * FROM b;")
                            << t << false << 0.0 << 0;
    QTest::addRow("an index on every column")
        << QStringLiteral(
               "CREATE TABLE t(a, b); CREATE INDEX ab ON t(b, a);"
               "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
               "WHERE x < 1000) INSERT INTO t SELECT x, 1000 - x FROM n;")
        << t << true << 0.0 << 0;
    QTest::addRow("small tables beside a big one")
        << QStringLiteral(
               "CREATE TABLE small(v); INSERT INTO small VALUES (1), (2);"
               "CREATE TABLE t(v);"
               "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
               "WHERE x < 1000) INSERT INTO t SELECT x FROM n;")
        << QStringList{QStringLiteral("small"), QStringLiteral("t")} << true << 0.0 << 0;
    const QStringList tuv{QStringLiteral("t"), QStringLiteral("u"), QStringLiteral("v")};
    QTest::addRow("several tables in ranges, one after another")
        << tablesAlike(kMixedTable, tuv) << tuv << true << 0.0 << 0;
    // The first table's pages come first in the file.
    QTest::addRow("a page damaged in the first of several tables in ranges")
        << tablesAlike(kMixedTable, tuv) << tuv << true << 0.27 << 0;
    QTest::addRow("tables in ranges between a small table and a view")
        << tablesAlike(kMixedTable, tuv) +
               QStringLiteral(
                   "CREATE TABLE small(v); INSERT INTO small VALUES (1), (2);"
                   "CREATE VIEW w AS SELECT id, s FROM u WHERE id % 7 = 0;")
        << QStringList{QStringLiteral("t"), QStringLiteral("small"), QStringLiteral("u"),
                       QStringLiteral("w"), QStringLiteral("v")}
        << true << 0.0 << 0;
}

void TestRangedReading::sheetsAsReadRowByRow() {
    QFETCH(QString, sql);
    QFETCH(QStringList, tables);
    QFETCH(bool, inRanges);
    QFETCH(double, damagedAt);
    QFETCH(int, moveFailsAfter);
    const QString database = makeDatabase(sql);
    QVERIFY(!database.isEmpty());
    if (damagedAt > 0) {
        QFile file(database);
        QVERIFY(file.open(QIODevice::ReadWrite));
        constexpr qint64 kPageBytes = 4096;
        QVERIFY(file.seek(qint64(file.size() / kPageBytes * damagedAt) * kPageBytes));
        QVERIFY(file.write(QByteArray(kPageBytes, '\xff')) == kPageBytes);
    }

    std::function<void()> arm;
    if (moveFailsAfter > 0) {
        arm = [moveFailsAfter] {
            failStepAtRow(QLatin1String(kExportProcedure), int(ExportStep::MoveToNextRow),
                          moveFailsAfter, QStringLiteral("disk I/O error"));
        };
    }
    QStringList messages;
    compareWithRowByRow(database, tables, {4, 100}, inRanges, arm, &messages);
    if (moveFailsAfter > 0) {
        const QStringList moveReports = messages.filter(QStringLiteral("disk I/O error"));
        QCOMPARE(moveReports.size(), 1);
    }
}

// While a table reads in ranges the run takes the next table's first steps; what they report
// still comes after every report of the table before, as when the tables are read one after
// the other. Each table has a too-long text in two of its ranges.
// A column's chosen kind holds in every range, and a Date column's first value that is no date
// is told once for the table, at its row, whichever ranges meet such values.
void TestRangedReading::chosenKindsAsReadRowByRow_data() {
    QTest::addColumn<int>("firstNoDate");  // the table's row, 0: none
    QTest::addColumn<int>("step");         // and every step rows after it
    QTest::addRow("no date in every range") << 150 << 200;
    QTest::addRow("in the last range only") << 950 << 1000;
    QTest::addRow("every value a date") << 0 << 1;
}

void TestRangedReading::chosenKindsAsReadRowByRow() {
    QFETCH(int, firstNoDate);
    QFETCH(int, step);
    const QString database = makeDatabase(
        QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, code TEXT, d TEXT, other TEXT);"
                       "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                       "WHERE x < 1000) INSERT INTO t SELECT x, printf('%05d', x), "
                       "CASE WHEN %1 > 0 AND x >= %1 AND (x - %1) % %2 = 0 THEN "
                       "'day ' || x ELSE strftime('%Y%m%d', '2021-01-01', '+' || x || ' days') "
                       "END, 'not ' || x FROM n;")
            .arg(firstNoDate)
            .arg(step));
    QVERIFY(!database.isEmpty());
    const ColumnKindChoices kinds{{QStringLiteral("code"), ColumnKind::Text},
                                  {QStringLiteral("d"), ColumnKind::Date},
                                  {QStringLiteral("other"), ColumnKind::Date}};
    QStringList messages;
    compareWithRowByRow(database, {QStringLiteral("t")}, {4, 100}, true, {}, &messages, kinds);
    const QStringList told = messages.filter(QStringLiteral("is no ISO date"));
    QCOMPARE(told.size(), firstNoDate > 0 ? 2 : 1);
    // "other" is told at its first row; "d" at the first of its values that is no date.
    QVERIFY2(told.constFirst().contains(QStringLiteral("cell at row 2, column 4 (\"other\")")),
             qPrintable(told.constFirst()));
    if (firstNoDate > 0) {
        QVERIFY2(told.constLast().contains(
                     QStringLiteral("cell at row %1, column 3 (\"d\")").arg(firstNoDate + 1)),
                 qPrintable(told.constLast()));
    }
}

void TestRangedReading::laterTablesReportAfterTheRangesBefore_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("occurrence");  // u's own: each table takes the step as often
    QTest::addRow("128: whether it is ticked") << 128 << 2;
    QTest::addRow("130: its name") << 130 << 2;
    QTest::addRow("132: the bar's share") << 132 << 2;
    QTest::addRow("134: the bar's text") << 134 << 2;
    QTest::addRow("138: the cursor") << 138 << 2;
    QTest::addRow("148: its sheet, so it is left out") << 148 << 1;
    QTest::addRow("158: whether its name is taken") << 158 << 2;
    QTest::addRow("164: its sheet's name") << 164 << 2;
    QTest::addRow("176: a yield of its header") << 176 << 3;
    QTest::addRow("178: its header's style") << 178 << 4;
    QTest::addRow("178: a header cell") << 178 << 6;
}

void TestRangedReading::laterTablesReportAfterTheRangesBefore() {
    QFETCH(int, line);
    QFETCH(int, occurrence);
    const QStringList tables{QStringLiteral("t"), QStringLiteral("u"), QStringLiteral("v")};
    const QString database = makeDatabase(tablesAlike(kTooLongTexts, tables));
    QVERIFY(!database.isEmpty());
    compareWithRowByRow(database, tables, {4, 100}, true, [&] {
        failStepOnce(QStringLiteral("Form2.PushButton5_Click"), line, occurrence,
                     QStringLiteral("injected"));
    });
}

void TestRangedReading::sharedDatabasesAsReadRowByRow_data() {
    QTest::addColumn<QString>("file");
    QTest::addRow("Chinook") << QStringLiteral("chinook.sqlite");
    QTest::addRow("Northwind") << QStringLiteral("northwind.db");
}

void TestRangedReading::sharedDatabasesAsReadRowByRow() {
    QFETCH(QString, file);
    const QString path = QDir(QString::fromUtf8(kSharedDataDir)).filePath(file);
    if (!QFile::exists(path)) {
        QSKIP("the shared databases are not here; the generated ones cover the same paths");
    }
    compareWithRowByRow(path, tablesOf(path), {6, 20}, true);
}

// With a rollback journal the run's read locks keep the writer off until the export is done
// (SQLite's locking is what that row tests); in WAL the writer commits throughout.
void TestRangedReading::aWriterMeanwhileLeavesOneState_data() {
    QTest::addColumn<QString>("journal");
    QTest::addRow("rollback journal") << QStringLiteral("delete");
    QTest::addRow("write-ahead log") << QStringLiteral("wal");
}

// Every commit of the writer adds to every table a row below their rowids and one far above
// them, so ranges or tables that read different states disagree on which were added: the big
// tables read in ranges, and a small one (without a rowid, so never in ranges) read on the run's
// connection before them.
void TestRangedReading::aWriterMeanwhileLeavesOneState() {
    QFETCH(QString, journal);
    ExportFixture fixture;
    fixture.context.rangeReading = {4, 5000};
    {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(fixture.databasePath).constData(), &db), SQLITE_OK);
        const QByteArray sql = "PRAGMA journal_mode = " + journal.toLatin1() +
                               ";"
                               "CREATE TABLE t(n INTEGER, side TEXT);"
                               "WITH RECURSIVE k(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM k "
                               "WHERE x < 60000) INSERT INTO t SELECT 0, 'base' FROM k;"
                               "CREATE TABLE u AS SELECT * FROM t;"
                               "CREATE TABLE s(k INTEGER PRIMARY KEY, n INTEGER, side TEXT) "
                               "WITHOUT ROWID;"
                               "INSERT INTO s SELECT rowid, n, side FROM t LIMIT 20000;";
        QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // Bounded: it stops by itself after 60 s, or when its standard input closes.
    const QString writer = QStringLiteral(R"(
import select, sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], timeout=0.05, isolation_level=None)
k, said, end = 0, False, time.time() + 60
while time.time() < end and not select.select([sys.stdin], [], [], 0)[0]:
    try:
        db.execute('BEGIN IMMEDIATE')
        k += 1
        for table, key in (('t', 'rowid'), ('u', 'rowid'), ('s', 'k')):
            db.execute(f'INSERT INTO {table}({key}, n, side) VALUES (?, ?, ?), (?, ?, ?)',
                       (-k, k, 'low', 1000000000 + k, k, 'high'))
        db.execute('COMMIT')
    except sqlite3.OperationalError:
        if db.in_transaction:
            db.execute('ROLLBACK')
    if not said:
        print('writing', flush=True)
        said = True
    if sys.argv[2] != 'wal':
        time.sleep(0.005)  # readers of a rollback journal get their turn between commits
)");
    QProcess process;
    process.start(QString::fromUtf8(kSystemPython),
                  {QStringLiteral("-c"), writer, fixture.databasePath, journal});
    QVERIFY(process.waitForReadyRead(10000));

    fixture.tick({QStringLiteral("s"), QStringLiteral("t"), QStringLiteral("u")});
    fixture.run();
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(10000));
    QVERIFY2(fixture.sink.all == QStringList{QStringLiteral("Done.")},
             qPrintable(fixture.sink.all.join(QLatin1Char('\n'))));

    const QJsonObject book = fixture.readBack();
    QList<QSet<int>> added;
    // The tabs read u, t, s; s has its key first.
    for (int sheet = 0; sheet < 3; ++sheet) {
        const int n = sheet == 2 ? 1 : 0;
        QSet<int> low;
        QSet<int> high;
        int base = 0;
        for (const QJsonValue& row : sheetRowsOf(book, sheet)) {
            const QJsonArray cells = row.toArray();
            const QString side = cells.at(n + 1).toString();
            if (side == QLatin1String("low")) {
                low.insert(cells.at(n).toInt());
            } else if (side == QLatin1String("high")) {
                high.insert(cells.at(n).toInt());
            } else {
                base += side == QLatin1String("base") ? 1 : 0;
            }
        }
        QCOMPARE(base, sheet == 2 ? 20000 : 60000);
        QVERIFY(!low.isEmpty());
        QCOMPARE(low, high);
        added << low;
    }
    QCOMPARE(added.at(0), added.at(1));
    QCOMPARE(added.at(1), added.at(2));
}

void TestRangedReading::anotherProgramGivesOneStateOrOneReport_data() {
    QTest::addColumn<QString>("journal");
    QTest::addColumn<bool>("heldOpen");     // another program keeps the database and its -wal open
    QTest::addColumn<bool>("sameCounter");  // the rebuilt file has the old one's change counter
    QTest::addColumn<QString>("change");
    const struct {
        const char* name;
        const char* journal;
        bool heldOpen;
        bool sameCounter;
    } files[] = {
        {"WAL held open by another program", "wal", true, true},
        {"WAL without its -wal", "wal", false, true},
        {"rollback journal, equal change counters", "delete", false, true},
        {"rollback journal, different change counters", "delete", false, false},
    };
    for (const auto& file : files) {
        for (const char* change : {"renamed over", "commit and checkpoint", "vacuum"}) {
            QTest::addRow("%s, %s", file.name, change)
                << QString::fromLatin1(file.journal) << file.heldOpen << file.sameCounter
                << QString::fromLatin1(change);
        }
    }
}

// Another program changes the database during the export: a new file renamed over it, as a
// nightly rebuild does, between the start of the run's read (a small table read on its
// connection) and the opening of the readers (the next table, a big one); or a writer that
// commits and checkpoints, or vacuums, while the big tables read. Each run gives one state of
// one file (every row the old file's), or one report and no workbook; read in ranges, what it
// gives row by row. With a rollback journal the run's read locks hold the writer off (SQLite's
// locking is what is tested there); the rebuilt file's change counter is the old one's when
// both come from the same script.
void TestRangedReading::anotherProgramGivesOneStateOrOneReport() {
    QFETCH(QString, journal);
    QFETCH(bool, heldOpen);
    QFETCH(bool, sameCounter);
    QFETCH(QString, change);
    constexpr int kBigRows = 20000;
    const auto make = [&](const QString& path, const char* content, bool extraCommit) {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        const QByteArray sql = "PRAGMA journal_mode = " + journal.toLatin1() + ";" +
                               QByteArray(R"(
            CREATE TABLE small(v);
            CREATE TABLE t(v);
            CREATE TABLE u(v);
            WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %2)
            INSERT INTO t SELECT '%1' FROM n;
            INSERT INTO u SELECT * FROM t;
            INSERT INTO small SELECT * FROM t LIMIT 10;
        )")
                                   .replace("%1", content)
                                   .replace("%2", QByteArray::number(kBigRows));
        QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        if (extraCommit) {
            QCOMPARE(
                sqlite3_exec(db, "INSERT INTO small VALUES ('x'); DELETE FROM small WHERE v = 'x'",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
        }
        sqlite3_close(db);
    };
    const QStringList tables{QStringLiteral("small"), QStringLiteral("t"), QStringLiteral("u")};
    QStringList messagesRowByRow;
    for (const int readers : {1, 4}) {
        ExportFixture fixture;
        fixture.context.rangeReading = {readers, 100};
        const QString newPath = fixture.dir.filePath(QStringLiteral("rebuilt.db"));
        make(fixture.databasePath, "old-file", false);
        make(newPath, "new-file", !sameCounter);
        QCOMPARE(QFile::exists(fixture.databasePath + QStringLiteral("-wal")), false);
        sqlite3* holder = nullptr;
        if (heldOpen) {
            QCOMPARE(sqlite3_open(QFile::encodeName(fixture.databasePath).constData(), &holder),
                     SQLITE_OK);
            QCOMPARE(sqlite3_exec(holder, "SELECT count(*) FROM t", nullptr, nullptr, nullptr),
                     SQLITE_OK);
            QVERIFY(QFile::exists(fixture.databasePath + QStringLiteral("-wal")));
        }
        std::atomic<bool> changed = false;
        int cursorSteps = 0;
        std::atomic<int> endTests = 0;
        const bool rebuilt = change == QLatin1String("renamed over");
        const QByteArray sql = change == QLatin1String("vacuum")
                                   ? QByteArray("DELETE FROM small; VACUUM")
                                   : QByteArray(
                                         "INSERT INTO u VALUES ('new-file');"
                                         "PRAGMA wal_checkpoint(PASSIVE)");
        // The file is renamed over at 138, which comes right before a table's reading is
        // chosen: the second is t's. The writer comes at t's first row, the twelfth test for the
        // end of the rows (small has ten rows), on whichever thread reads it: the writer never
        // waits.
        Procedure::setFaultHook([&](const QString&, int line) -> std::optional<QString> {
            if (rebuilt && line == 138 && ++cursorSteps == 2) {
                QFile::remove(fixture.databasePath);
                changed = QFile::rename(newPath, fixture.databasePath);
            } else if (!rebuilt && line == 182 && ++endTests == 12) {
                sqlite3* writer = nullptr;
                sqlite3_open(QFile::encodeName(fixture.databasePath).constData(), &writer);
                sqlite3_exec(writer, sql.constData(), nullptr, nullptr, nullptr);
                sqlite3_close(writer);  // the last connection checkpoints into the file
                changed = true;
            }
            return std::nullopt;
        });
        fixture.tick(tables);
        fixture.run();
        clearFaults();
        sqlite3_close(holder);
        if (!changed)
            qDebug() << fixture.progress.texts.mid(20, 20) << fixture.yielder.count
                     << fixture.sink.all;
        QVERIFY(changed);
        const QStringList reports = fixture.sink.reportSummaries();
        const bool withheld = fixture.sink.messages.contains(QLatin1String(kWorkbookWithheld));
        // Only a file read without its locks can change under the read; it is then told once.
        QCOMPARE(withheld, journal == QLatin1String("wal") && !heldOpen);
        QCOMPARE(reports.size(), withheld ? 1 : 0);
        if (withheld) {
            QVERIFY2(reports.constFirst().contains(
                         QLatin1String("Another program changed the database while it was read")),
                     qPrintable(reports.constFirst()));
        }
        for (const QString& workbook : fixture.spreadsheets.written) {
            QCOMPARE(QFile::exists(workbook), !withheld);
            if (withheld) {
                continue;
            }
            const QMap<QString, QByteArray> members = zipMembers(workbook);
            for (auto member = members.begin(); member != members.end(); ++member) {
                QVERIFY2(!member.value().contains("new-file"), qPrintable(member.key()));
            }
        }
        if (readers > 1 && !rebuilt) {
            // The writer came once t's readers were open: they read it.
            for (const QString& text : fixture.progress.texts) {
                QVERIFY2(!text.startsWith(QLatin1String("Processing: t, row 1 from ")) ||
                             !text.contains(QLatin1String(", field ")),
                         qPrintable(text));
            }
        }
        if (readers == 1) {
            messagesRowByRow = fixture.sink.all;
        } else {
            QCOMPARE(fixture.sink.all, messagesRowByRow);
        }
    }
}

QTEST_GUILESS_MAIN(TestRangedReading)
#include "TestRangedReading.moc"
