#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QtTest>

#include "SqliteFixture.h"
#include "core/Error.h"
#include "datasource/Connection.h"
#include "datasource/ConnectionImpl.h"
#include "datasource/ConnectionString.h"
#include "datasource/ReadSession.h"
#include "datasource/Recordset.h"

using namespace vantrope;
using vantrope::test::createDatabase;

namespace {

constexpr char kChangedWhileRead[] =
    "Another program changed the database while it was read, so the rows read may mix its old "
    "and new content.";

qint64 countOf(Connection& connection, const char* table) {
    Recordset rows;
    rows.Open(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)), connection,
              CursorType::Static, LockType::ReadOnly);
    return rows.RecordCount();
}

// Reads the rows to their end; what the read that failed said, or "" when none did.
QString failureReadingOn(Recordset& rows) {
    try {
        while (!rows.Eof()) {
            rows.MoveNext();
        }
    } catch (const Error& error) {
        return error.description();
    }
    return {};
}

int execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

}  // namespace

class TestReadSession : public QObject {
    Q_OBJECT

private slots:
    void everyRecordsetReadsOneState_data();
    void everyRecordsetReadsOneState();
    void writerRewritingAnUnlockedFileIsReportedAsAChange();
    void rewriteOfTheSameSizeAndTimeIsReportedAsAChange();
    void rewriteBetweenTwoRecordsetsIsReported();

private:
    QTemporaryDir m_dir;
};

void TestReadSession::everyRecordsetReadsOneState_data() {
    QTest::addColumn<QString>("journalMode");
    QTest::addColumn<int>("commitDuringSession");  // WAL lets a writer commit past our snapshot
    QTest::addColumn<bool>("beforeFirstRead");     // the commit comes right after the start

    QTest::addRow("write-ahead log") << "WAL" << SQLITE_OK << false;
    QTest::addRow("rollback journal") << "DELETE" << SQLITE_BUSY << false;
    QTest::addRow("write-ahead log, before the first read") << "WAL" << SQLITE_OK << true;
    QTest::addRow("rollback journal, before the first read") << "DELETE" << SQLITE_BUSY << true;
}

// A commit between the reads of two tables shows in neither while the session lasts, and in
// both afterwards.
void TestReadSession::everyRecordsetReadsOneState() {
    QFETCH(QString, journalMode);
    QFETCH(int, commitDuringSession);
    QFETCH(bool, beforeFirstRead);
    const QString path =
        m_dir.filePath(journalMode + QString::number(beforeFirstRead) + QStringLiteral(".db"));
    QVERIFY(createDatabase(path, QStringLiteral(R"(
        PRAGMA journal_mode = %1;
        CREATE TABLE a(x); CREATE TABLE b(x);
        INSERT INTO a VALUES (1), (2); INSERT INTO b VALUES (1), (2);
    )")
                                     .arg(journalMode)));
    sqlite3* writer = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &writer), SQLITE_OK);
    const auto closeWriter = qScopeGuard([&] { sqlite3_close(writer); });
    // A writer that is there first: the reader shares the database's locks and -shm with it.
    QCOMPARE(execute(writer, "SELECT count(*) FROM a"), SQLITE_OK);

    Connection connection;
    connection.Open(BuildConnectionString(path));
    {
        const ReadSession session(connection);
        if (!beforeFirstRead) {
            QCOMPARE(countOf(connection, "a"), 2);
        }
        QCOMPARE(execute(writer, "BEGIN; INSERT INTO a VALUES (3); INSERT INTO b VALUES (3)"),
                 SQLITE_OK);
        QCOMPARE(execute(writer, "COMMIT"), commitDuringSession);
        QCOMPARE(countOf(connection, "b"), 2);
        QCOMPARE(countOf(connection, "a"), 2);
        QVERIFY(!session.lost());
    }
    if (commitDuringSession != SQLITE_OK) {
        QCOMPARE(execute(writer, "COMMIT"), SQLITE_OK);
    }
    QCOMPARE(countOf(connection, "b"), 3);
    QCOMPARE(countOf(connection, "a"), 3);
}

// A WAL database without its -wal is read without locks, so nothing holds off a writer that
// rewrites it meanwhile; the read that meets the rewrite says what happened, not that a healthy
// database is damaged, and the session reads nothing more.
void TestReadSession::writerRewritingAnUnlockedFileIsReportedAsAChange() {
    const QString path = m_dir.filePath(QStringLiteral("rewritten.db"));
    QVERIFY(createDatabase(path, QStringLiteral(R"(
        PRAGMA journal_mode = WAL;
        CREATE TABLE t(a INTEGER, b TEXT);
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
        INSERT INTO t SELECT i, printf('%01000d', i) FROM n;
    )")));
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));

    Connection connection;
    connection.Open(BuildConnectionString(path));
    std::optional<ReadSession> session(std::in_place, connection);
    Recordset rows;
    rows.Open(QStringLiteral("SELECT * FROM t"), connection, CursorType::Static,
              LockType::ReadOnly);
    QCOMPARE(rows.RecordCount(), 5000);
    rows.MoveNext();

    sqlite3* writer = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &writer), SQLITE_OK);
    QCOMPARE(execute(writer, "DELETE FROM t WHERE a % 3 <> 0; VACUUM"), SQLITE_OK);
    QCOMPARE(sqlite3_close(writer), SQLITE_OK);  // checkpoints into the file

    const QString description = failureReadingOn(rows);
    QCOMPARE(description, QLatin1String(kChangedWhileRead));
    QVERIFY(session->lost());
    rows.Close();

    session.emplace(connection);  // a new session reads the new state
    QVERIFY(!session->lost());
    QCOMPARE(countOf(connection, "t"), 5000 / 3);
}

// A rewrite that keeps the file's size, and that lands within one tick of the file system's
// clock (its time set back here), is told by the change counter.
void TestReadSession::rewriteOfTheSameSizeAndTimeIsReportedAsAChange() {
    const QString path = m_dir.filePath(QStringLiteral("same-size.db"));
    QVERIFY(createDatabase(path, QStringLiteral(R"(
        PRAGMA journal_mode = WAL;
        CREATE TABLE t(a INTEGER);
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)
        INSERT INTO t SELECT i FROM n;
    )")));
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    QCOMPARE(::stat(name.constData(), &before), 0);

    Connection connection;
    connection.Open(BuildConnectionString(path));
    const ReadSession session(connection);
    Recordset rows;
    rows.Open(QStringLiteral("SELECT * FROM t"), connection, CursorType::ForwardOnly,
              LockType::ReadOnly);

    sqlite3* writer = nullptr;
    QCOMPARE(sqlite3_open(name.constData(), &writer), SQLITE_OK);
    QCOMPARE(execute(writer, "PRAGMA user_version = 7"), SQLITE_OK);
    QCOMPARE(sqlite3_close(writer), SQLITE_OK);  // checkpoints into the file
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
    struct stat after {};
    QCOMPARE(::stat(name.constData(), &after), 0);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_ino, before.st_ino);

    const QString description = failureReadingOn(rows);
    QCOMPARE(description, QLatin1String(kChangedWhileRead));
    QVERIFY(session.lost());
}

// Read without its locks, a file rewritten between two record sets of one session: the second
// reads through the session's handle, which finds the change, and is not given a fresh handle
// on the new state.
void TestReadSession::rewriteBetweenTwoRecordsetsIsReported() {
    const QString path = m_dir.filePath(QStringLiteral("between.db"));
    QVERIFY(createDatabase(path, QStringLiteral(R"(
        PRAGMA journal_mode = WAL;
        CREATE TABLE a(x); CREATE TABLE b(x);
        INSERT INTO a VALUES (1), (2); INSERT INTO b VALUES (1), (2);
    )")));
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    Connection connection;
    connection.Open(BuildConnectionString(path));
    const ReadSession session(connection);
    QCOMPARE(countOf(connection, "a"), 2);

    sqlite3* writer = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &writer), SQLITE_OK);
    QCOMPARE(execute(writer, "INSERT INTO b VALUES (3)"), SQLITE_OK);
    QCOMPARE(sqlite3_close(writer), SQLITE_OK);  // checkpoints into the file

    Recordset b;
    b.Open(QStringLiteral("SELECT * FROM b"), connection, CursorType::ForwardOnly,
           LockType::ReadOnly);
    const QString description = failureReadingOn(b);
    QCOMPARE(description, QLatin1String(kChangedWhileRead));
    QVERIFY(session.lost());
}

QTEST_GUILESS_MAIN(TestReadSession)
#include "TestReadSession.moc"
