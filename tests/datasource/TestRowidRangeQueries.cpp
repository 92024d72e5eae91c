// The plan that cuts a table into ranges of its rowid: where the ranges meet, how many there
// are, and which tables are read whole instead.

#include <QtTest>

#include "SqliteFixture.h"
#include "datasource/Connection.h"
#include "datasource/ConnectionString.h"
#include "datasource/ReadSession.h"
#include "datasource/Recordset.h"
#include "datasource/RowidRangeQueries.h"

using namespace vantrope;
using vantrope::test::createDatabase;

namespace {

// Turns each row into one string, in reading order. A field contributes both its bytes and its
// integer, so a difference in either shows when two lists are compared.
QStringList rowsOf(Connection& connection, const QString& query) {
    Recordset rows;
    rows.Open(query, connection, CursorType::ForwardOnly, LockType::ReadOnly);
    QStringList values;
    for (; !rows.Eof(); rows.MoveNext()) {
        QStringList fields;
        for (int k = 0; k < rows.FieldCount(); ++k) {
            fields << QString::fromUtf8(rows.Fields(k).Value().bytes) +
                          QString::number(rows.Fields(k).Value().integer);
        }
        values << fields.join(QLatin1Char('|'));
    }
    return values;
}

}  // namespace

class TestRowidRangeQueries : public QObject {
    Q_OBJECT

private slots:
    // Neighbouring ranges share one number, with < on one side and >= on the other, so no rowid is
    // skipped or read twice. The first range has no lower end and the last no upper end.
    void ranges_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("ranges");
        QTest::addColumn<qint64>("minRowsPerRange");
        QTest::addColumn<QStringList>("bounds");  // each range's WHERE; none: read whole

        // Inserting into a new table numbers the rows from 1, so v equals the rowid here.
        const QString hundred = QStringLiteral(
            "CREATE TABLE t(v);"
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100) "
            "INSERT INTO t SELECT x FROM n;");
        // 100 rowids over 4 ranges make 25 each: 1 to 25, 26 to 50, 51 to 75 and 76 to 100.
        QTest::addRow("rowids 1 to 100 in four")
            << hundred << 4 << qint64(10)
            << QStringList{"rowid < 26", "rowid >= 26 AND rowid < 51", "rowid >= 51 AND rowid < 76",
                           "rowid >= 76"};
        // Ranges of at least 40 fit into 100 rowids only twice, so the 12 asked for become two of
        // 50, which meet at 51.
        QTest::addRow("no more ranges than minRowsPerRange allows")
            << hundred << 12 << qint64(40) << QStringList{"rowid < 51", "rowid >= 51"};
        // Two ranges of 51 would need 102 rowids, so the table is not cut.
        QTest::addRow("fewer rowids than two ranges")
            << hundred << 4 << qint64(51) << QStringList();
        QTest::addRow("one range asked for") << hundred << 1 << qint64(1) << QStringList();
        // The distance between these rowids is 2^64 - 1, more than a signed 64-bit integer holds;
        // working out the middle must not overflow.
        QTest::addRow("least and greatest rowids")
            << QStringLiteral(
                   "CREATE TABLE t(v); INSERT INTO t(rowid, v) VALUES "
                   "(-9223372036854775808, 'a'), (0, 'b'), (9223372036854775807, 'c');")
            << 2 << qint64(1) << QStringList{"rowid < 0", "rowid >= 0"};
        // The column hides the rowid behind its name, and a bound on it would compare 'x' and 'y'.
        // The name _rowid_ still reaches the real rowids 1 and 2.
        QTest::addRow("a column named rowid")
            << QStringLiteral("CREATE TABLE t(rowid, v); INSERT INTO t VALUES ('x', 1), ('y', 2);")
            << 2 << qint64(1) << QStringList{"_rowid_ < 2", "_rowid_ >= 2"};
        // SQLite has just these three names for the rowid; with each taken by a column, no
        // condition can reach it.
        QTest::addRow("every name of the rowid a column")
            << QStringLiteral(
                   "CREATE TABLE t(rowid, _rowid_, oid);"
                   "INSERT INTO t VALUES (1, 1, 1), (2, 2, 2);")
            << 2 << qint64(1) << QStringList();
        QTest::addRow("without rowid") << QStringLiteral(
                                              "CREATE TABLE t(k PRIMARY KEY, v) WITHOUT ROWID;"
                                              "INSERT INTO t VALUES (1, 1), (2, 2);")
                                       << 2 << qint64(1) << QStringList();
        QTest::addRow("a view") << QStringLiteral(
                                       "CREATE TABLE b(v); INSERT INTO b VALUES (1), (2);"
                                       "CREATE VIEW t AS SELECT * FROM b;")
                                << 2 << qint64(1) << QStringList();
        // The index ba holds both columns, and walking it would give the row with b = 1, rowid 2,
        // first. The ranges give rowid 1 first, so the comparison of rows in ranges() would notice
        // a whole read in index order.
        QTest::addRow("an index on every column, the table still scanned by its rowid")
            << QStringLiteral(
                   "CREATE TABLE t(a, b); CREATE INDEX ba ON t(b, a);"
                   "INSERT INTO t VALUES (1, 2), (2, 1);")
            << 2 << qint64(1) << QStringList{"rowid < 2", "rowid >= 2"};
        QTest::addRow("empty") << QStringLiteral("CREATE TABLE t(v);") << 2 << qint64(1)
                               << QStringList();
    }

    // The ranges' rows one after the other are the whole table's, in its order.
    void ranges() {
        QFETCH(QString, sql);
        QFETCH(int, ranges);
        QFETCH(qint64, minRowsPerRange);
        QFETCH(QStringList, bounds);
        // Declared ahead of the connection and the session, so the folder is removed only after
        // both are destroyed.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.db"));
        QVERIFY(createDatabase(path, sql));
        Connection connection;
        connection.Open(BuildConnectionString(path));
        const ReadSession session(connection);

        const QString whole = QStringLiteral("SELECT * FROM \"t\"");
        const std::vector<QString> queries =
            rowidRangeQueries(connection, QStringLiteral("\"t\""), ranges, minRowsPerRange);
        QStringList where;
        QStringList rows;
        for (const QString& query : queries) {
            // The prefix is checked before it is cut off; the 7 below is the length of " WHERE ",
            // which leaves the bare condition to compare with bounds.
            QVERIFY2(query.startsWith(whole + QStringLiteral(" WHERE ")), qPrintable(query));
            where << query.mid(whole.size() + 7);
            rows << rowsOf(connection, query);
        }
        QCOMPARE(where, bounds);
        // An empty plan means the table is read whole, which leaves no pieces to compare.
        // Otherwise the lists must agree in order too, so a gap, an overlap or swapped ranges
        // would fail.
        if (!queries.empty()) {
            QCOMPARE(rows, rowsOf(connection, whole));
        }
    }
};

QTEST_GUILESS_MAIN(TestRowidRangeQueries)
#include "TestRowidRangeQueries.moc"
