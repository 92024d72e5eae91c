/*
 * Checks that DatabaseGuard notices changes to a database file and its -journal, -wal and -shm
 * companions, and stays quiet when the database is merely read. Each data row names an action,
 * whether the database is in WAL mode, and a piece of text expected in changes(). The test builds
 * a fresh database, takes a guard on it, runs the action and compares the guard's report with that
 * text.
 */
#include <sqlite3.h>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "DatabaseGuard.h"
#include "SqliteFixture.h"

using namespace vantrope::test;

namespace {

void exec(const QString& path, const char* sql, int flags = SQLITE_OPEN_READWRITE) {
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    // Freed and closed before the result is compared, because a failing QCOMPARE returns at once
    // and would leave the connection open.
    sqlite3_free(message);
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
}

void appendByte(const QString& path) {
    QFile file(path);
    // Append mode creates a missing file, so the same helper makes a -journal appear or an
    // existing -wal grow.
    QVERIFY(file.open(QIODevice::Append));
    file.write("x");
}

using Action = std::function<void(const QString&)>;

}  // namespace

// Lets QtTest carry the std::function through addColumn and QFETCH.
Q_DECLARE_METATYPE(Action)

class TestDatabaseGuard : public QObject {
    Q_OBJECT

private slots:
    void detectsWrites_data() {
        QTest::addColumn<bool>("wal");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("expected");  // part of changes(), "" for no change

        const Action read = [](const QString& p) {
            exec(p, "SELECT count(*) FROM t", SQLITE_OPEN_READONLY);
        };
        const Action insert = [](const QString& p) { exec(p, "INSERT INTO t VALUES (2)"); };
        const Action sameBytes = [](const QString& p) {
            QFile file(p);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const QByteArray bytes = file.readAll();
            // The content stays as it was; a minute ahead, the new time differs from the old one
            // even where the file system keeps times coarsely.
            file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60),
                             QFileDevice::FileModificationTime);
            QVERIFY(bytes.size() > 0);
        };
        QTest::addRow("read only") << false << read << QString();
        QTest::addRow("insert") << false << insert << QStringLiteral("db.sqlite");
        QTest::addRow("same bytes, new time")
            << false << sameBytes << QStringLiteral("modification time");
        QTest::addRow("journal appears")
            << false << Action([](const QString& p) { appendByte(p + "-journal"); })
            << QStringLiteral("db.sqlite-journal appeared");
        QTest::addRow("wal read only") << true << read << QString();
        // The new row goes to the -wal file; the holder's open connection keeps the action's close
        // from checkpointing it into the database.
        QTest::addRow("wal insert") << true << insert << QStringLiteral("db.sqlite-wal");
        QTest::addRow("shm appears")
            << false << Action([](const QString& p) { appendByte(p + "-shm"); })
            << QStringLiteral("db.sqlite-shm appeared");
        QTest::addRow("existing wal grows")
            << true << Action([](const QString& p) { appendByte(p + "-wal"); })
            << QStringLiteral("db.sqlite-wal size");
    }

    void detectsWrites() {
        QFETCH(bool, wal);
        QFETCH(Action, action);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("db.sqlite"));
        QVERIFY(
            createDatabase(path, QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES (1);")));

        // A WAL database held open by another process keeps its -wal and -shm files; a reader
        // that comes and goes must leave them as they are, apart from the read marks.
        sqlite3* holder = nullptr;
        if (wal) {
            exec(path, "PRAGMA journal_mode=WAL");
            QCOMPARE(
                sqlite3_open_v2(path.toUtf8().constData(), &holder, SQLITE_OPEN_READWRITE, nullptr),
                SQLITE_OK);
            QCOMPARE(sqlite3_exec(holder, "INSERT INTO t VALUES (3)", nullptr, nullptr, nullptr),
                     SQLITE_OK);
            QVERIFY(QFile::exists(path + "-wal"));
            QVERIFY(QFile::exists(path + "-shm"));
        }
        const DatabaseGuard guard(path);
        QVERIFY(guard.changes().isEmpty());
        action(path);
        // Read before the holder closes, as the last connection to close checkpoints and deletes
        // the -wal file.
        const QString changes = guard.changes();
        // Without WAL the holder is null, which sqlite3_close accepts.
        sqlite3_close(holder);
        if (expected.isEmpty()) {
            QVERIFY2(changes.isEmpty(), qPrintable(changes));
        } else {
            QVERIFY2(changes.contains(expected), qPrintable(changes));
        }
    }
};

QTEST_GUILESS_MAIN(TestDatabaseGuard)
#include "TestDatabaseGuard.moc"
