// More connections for the state that one connection reads: given only where each is shown to
// read that very state, never where a commit or another file may have come between.

#include <sqlite3.h>

#include <QtTest>
#include <cstdio>

#include "SqliteFixture.h"
#include "datasource/Connection.h"
#include "datasource/ConnectionString.h"
#include "datasource/ReadSession.h"
#include "datasource/Recordset.h"
#include "datasource/SnapshotConnections.h"

using namespace vantrope;
using vantrope::test::createDatabase;

namespace {

// The count tells which state a connection reads: 3 rows at the start, 4 after the writer's
// commit, 5 in the file renamed over the name.
qint64 countOf(Connection& connection) {
    Recordset rows;
    rows.Open(QStringLiteral("SELECT * FROM t"), connection, CursorType::Static,
              LockType::ReadOnly);
    return rows.RecordCount();
}

// The first arg() fills %1, the lowest marker left, and the second fills %2. The values of v run
// from 1 to rows.
QString tableOf(const QString& journal, int rows) {
    return QStringLiteral(
               "PRAGMA journal_mode = %1; CREATE TABLE t(v);"
               "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %2) "
               "INSERT INTO t SELECT x FROM n;")
        .arg(journal)
        .arg(rows);
}

}  // namespace

class TestSnapshotConnections : public QObject {
    Q_OBJECT

private slots:
    void shownToReadTheSameState_data() {
        QTest::addColumn<QString>("journal");
        QTest::addColumn<QString>("meanwhile");  // after the run's connection began to read
        QTest::addColumn<bool>("given");

        for (const char* journal : {"delete", "wal"}) {
            const QString j = QString::fromLatin1(journal);
            QTest::addRow("%s, nothing", journal) << j << QStringLiteral("nothing") << true;
            // Without a session or an open record set, main holds no state that further
            // connections could be matched with.
            QTest::addRow("%s, not reading", journal)
                << j << QStringLiteral("not reading") << false;
            // After the rename the path leads to another file, while main still has the earlier
            // one open; opening by name would reach the wrong rows.
            QTest::addRow("%s, another file renamed over its name", journal)
                << j << QStringLiteral("renamed over") << false;
        }
        // A rollback journal's writer cannot commit past the run's read lock; a log's can.
        QTest::addRow("delete, a writer's commit")
            << QStringLiteral("delete") << QStringLiteral("commit") << true;
        QTest::addRow("wal, a writer's commit")
            << QStringLiteral("wal") << QStringLiteral("commit") << false;
    }

    void shownToReadTheSameState() {
        QFETCH(QString, journal);
        QFETCH(QString, meanwhile);
        QFETCH(bool, given);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.db"));
        QVERIFY(createDatabase(path, tableOf(journal, 3)));
        sqlite3* writer = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &writer), SQLITE_OK);
        // Runs on the early return of a failed check too, so the writer is closed on every way
        // out.
        const auto closeWriter = qScopeGuard([&] { sqlite3_close(writer); });

        Connection main;
        main.Open(BuildConnectionString(path));
        // Optional, since one case never starts a session. Declared after main, it is destroyed
        // before the connection it refers to.
        std::optional<ReadSession> session;
        Recordset reading;
        if (meanwhile != QLatin1String("not reading")) {
            session.emplace(main);
            // Left open and not read to its end, so that main is in the middle of a read during
            // the change and when the readers are asked for.
            reading.Open(QStringLiteral("SELECT * FROM t"), main, CursorType::ForwardOnly,
                         LockType::ReadOnly);
        }
        if (meanwhile == QLatin1String("commit")) {
            // The writer has no busy timeout, so with a rollback journal the insert gives up at
            // once with SQLITE_BUSY and the table keeps 3 rows. In WAL mode it commits a fourth,
            // which main's read does not see.
            const int committed =
                sqlite3_exec(writer, "INSERT INTO t VALUES (4)", nullptr, nullptr, nullptr);
            QCOMPARE(committed, journal == QLatin1String("wal") ? SQLITE_OK : SQLITE_BUSY);
        } else if (meanwhile == QLatin1String("renamed over")) {
            const QString other = dir.filePath(QStringLiteral("other.db"));
            QVERIFY(createDatabase(other, tableOf(journal, 5)));
            // std::rename replaces an existing target on POSIX systems, whereas QFile::rename
            // refuses to.
            QCOMPARE(std::rename(QFile::encodeName(other).constData(),
                                 QFile::encodeName(path).constData()),
                     0);
        }

        std::vector<SnapshotConnections::Reader> readers = SnapshotConnections::open(main, 2);
        // All or nothing: both readers asked for, or none.
        QCOMPARE(readers.size(), given ? std::size_t(2) : std::size_t(0));
        for (SnapshotConnections::Reader& reader : readers) {
            QCOMPARE(countOf(*reader.connection), qint64(3));
        }
    }
};

QTEST_GUILESS_MAIN(TestSnapshotConnections)
#include "TestSnapshotConnections.moc"
