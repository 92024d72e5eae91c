/*
 * Checks Connection and its record sets against real files: which files Open takes and how it
 * words a refusal, that the writing queries tried here change nothing, that a path reaches exactly
 * the file it names, and how states follow opening and closing. Every test run starts in a fresh
 * temporary folder and mostly works on a small database built there. Paths are turned into
 * connection strings by BuildConnectionString, so its quoting is tested along with the opening.
 * After each run the guarded databases are checked to be unchanged.
 */
#include <sqlite3.h>
#include <sys/stat.h>

#include <QtTest>
#include <memory>

#include "DatabaseGuard.h"
#include "SqliteFixture.h"
#include "core/Error.h"
#include "datasource/Connection.h"
#include "datasource/ConnectionImpl.h"
#include "datasource/ConnectionString.h"
#include "datasource/Recordset.h"

using namespace vantrope;
using vantrope::test::createDatabase;
using vantrope::test::DatabaseGuards;
using vantrope::test::fileBytes;

// What a test puts at the path before opening it.
enum class Fixture { Database, Missing, Folder, Bytes, DeviceNull, Pipe, FirstBytesOfDatabase };
// Lets the enum be a column type of the test table, for addColumn<Fixture>() and QFETCH.
Q_DECLARE_METATYPE(Fixture)

class TestConnection : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void open_data();
    void open();
    void writesAreRefused();
    void writingQueriesAreRefused_data();
    void writingQueriesAreRefused();
    void namesAreNotUris_data();
    void namesAreNotUris();
    void bracedPathOpensThatFile_data();
    void bracedPathOpensThatFile();
    void lifecycle();
    void closingClosesRecordsets();
    void busyTimeoutComesFromTheString();

private:
    QString firstTable(Connection& connection);

    std::unique_ptr<QTemporaryDir> m_dir;
    DatabaseGuards m_databases;
};

// The two rows matter: writingQueriesAreRefused() counts them after every query.
static const char kSmallDatabase[] =
    "CREATE TABLE t(a INTEGER, b TEXT);"
    "INSERT INTO t VALUES (1, 'one'), (2, 'two');";

// Several pages, so that a file cut after its first page has lost some.
static const char kLargerDatabase[] =
    "CREATE TABLE t(a TEXT);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
    " INSERT INTO t SELECT printf('%0200d', i) FROM n;";

// Returns the description of the error that Open throws, or an empty string if it succeeds. As
// empty means success, a failure without a description gets a text of its own, and so does one
// that leaves the connection open.
static QString openError(const QString& connectionString) {
    Connection connection;
    try {
        connection.Open(connectionString);
    } catch (const Error& error) {
        if (connection.state() != 0) {
            return QStringLiteral("state open after a failed Open");
        }
        return error.description().isEmpty() ? QStringLiteral("empty description")
                                             : error.description();
    }
    return {};
}

// Comparing the count catches a short write. The file is closed when the function returns, so the
// caller can open the path at once.
static bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs before every data row, not just once per test function, so rows that put a folder, a pipe
// or a file at the same name do not collide.
void TestConnection::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestConnection::cleanup() {
    VERIFY_DATABASES_UNCHANGED(m_databases);
}

// Gives the table name in the first schema row. It does not look at Eof() first, so the database
// needs at least one table, and the callers here use files with exactly one.
QString TestConnection::firstTable(Connection& connection) {
    auto tables = connection.OpenSchema(SchemaKind::Tables);
    const FieldValue value = tables->Fields(QStringLiteral("TABLE_NAME")).Value();
    return QString::fromUtf8(value.bytes.data(), qsizetype(value.bytes.size()));
}

void TestConnection::open_data() {
    QTest::addColumn<Fixture>("fixture");
    // Bytes: the content; FirstBytesOfDatabase: how many to keep (negative: how many to drop)
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("descriptionPart");  // empty: Open succeeds

    QTest::addRow("database") << Fixture::Database << QByteArray() << "";
    QTest::addRow("missing file") << Fixture::Missing << QByteArray() << "does not exist";
    QTest::addRow("folder") << Fixture::Folder << QByteArray() << "is a folder";
    QTest::addRow("device") << Fixture::DeviceNull << QByteArray() << "not an ordinary file";
    QTest::addRow("named pipe") << Fixture::Pipe << QByteArray() << "not an ordinary file";
    // SQLite by itself takes a file of zero bytes for a new, empty database, so this refusal has
    // to come from the data layer.
    QTest::addRow("empty file") << Fixture::Bytes << QByteArray() << "is empty";
    QTest::addRow("text file") << Fixture::Bytes << QByteArray("CREATE TABLE t(a);\n")
                               << "file is not a database";
    // The explicit length keeps the zero bytes inside the literal, which would otherwise end at
    // the first of them.
    QTest::addRow("image") << Fixture::Bytes
                           << (QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) +
                               QByteArray(600, '\x7f'))
                           << "file is not a database";
    // A fixed seed gives the same bytes in every run. The top eight bits of each value are used
    // because the low bits of such a generator repeat after short periods.
    QByteArray garbage(8192, '\0');
    quint32 seed = 12345;
    for (char& byte : garbage) {
        seed = seed * 1103515245u + 12345u;
        byte = char(seed >> 24);
    }
    QTest::addRow("encrypted or random") << Fixture::Bytes << garbage << "file is not a database";
    QTest::addRow("magic only") << Fixture::Bytes << QByteArray("SQLite format 3\0", 16)
                                << "not a database";
    // 60 bytes end inside the 100-byte header of an SQLite file, though the identifying string at
    // its start is whole.
    QTest::addRow("cut mid-header")
        << Fixture::FirstBytesOfDatabase << QByteArray("60") << "malformed";
    // Here the header and the schema on the first page are whole, and only the pages they refer to
    // are gone.
    QTest::addRow("cut after the first page")
        << Fixture::FirstBytesOfDatabase << QByteArray("4096") << "malformed";
    // SQLite rounds a partly present last page up and would read zeros for the lost bytes.
    QTest::addRow("last page cut short")
        << Fixture::FirstBytesOfDatabase << QByteArray("-100") << "is truncated";
}

void TestConnection::open() {
    QFETCH(Fixture, fixture);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, descriptionPart);

    QString path = m_dir->filePath(QStringLiteral("fixture.db"));
    switch (fixture) {
        case Fixture::Database:
            QVERIFY(m_databases.create(path, QLatin1String(kSmallDatabase)));
            break;
        // Nothing is put at the path; the checks further down make sure that Open did not create
        // it either.
        case Fixture::Missing:
            break;
        case Fixture::Folder:
            QVERIFY(QDir().mkdir(path));
            break;
        case Fixture::Bytes:
            QVERIFY(writeFile(path, bytes));
            break;
        case Fixture::DeviceNull:
            path = QStringLiteral("/dev/null");
            break;
        case Fixture::Pipe:
            // Opening a pipe for reading blocks until a writer comes, so a check made only after
            // such an open could hang here.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            break;
        case Fixture::FirstBytesOfDatabase: {
            const QString whole = m_dir->filePath(QStringLiteral("whole.db"));
            QVERIFY(m_databases.create(whole, QLatin1String(kLargerDatabase)));
            // 300 rows of 200 digits come to about 60,000 bytes, so more than four pages of 4096
            // are expected. With a single page, cutting at 4096 would lose nothing.
            QVERIFY(QFileInfo(whole).size() > 4 * 4096);
            const QByteArray all = fileBytes(whole);
            // "60" keeps the first 60 bytes. "-100" drops the last 100, so a file of 65536 bytes
            // is cut to 65436.
            const int keep = bytes.toInt() < 0 ? int(all.size()) + bytes.toInt() : bytes.toInt();
            QVERIFY(writeFile(path, all.left(keep)));
            break;
        }
    }
    // Contents are compared only where an ordinary file with known content lies at the path;
    // reading the pipe, for one, could block.
    const bool keepsBytes = fixture == Fixture::Bytes || fixture == Fixture::Database;
    if (fixture == Fixture::Bytes || fixture == Fixture::FirstBytesOfDatabase) {
        m_databases.watch(path);
    }
    const QByteArray before = keepsBytes ? fileBytes(path) : QByteArray();

    const QString error = openError(BuildConnectionString(path));
    if (descriptionPart.isEmpty()) {
        QCOMPARE(error, QString());
    } else {
        QVERIFY2(error.contains(descriptionPart), qPrintable(error));
    }
    if (fixture == Fixture::Missing) {
        QVERIFY2(!QFile::exists(path), "a missing database was created");
        // The message must name the file that was looked for, so that a user can see a mistyped
        // path.
        QVERIFY2(error.contains(path), qPrintable(error));
    }
    if (keepsBytes) {
        QCOMPARE(fileBytes(path), before);
    }
}

void TestConnection::writesAreRefused() {
    const QString path = m_dir->filePath(QStringLiteral("shop.db"));
    QVERIFY(m_databases.create(path, QLatin1String(kSmallDatabase)));
    const QByteArray before = fileBytes(path);

    Connection connection;
    connection.Open(BuildConnectionString(path));
    // The statements go straight to the SQLite handle, past Recordset, so the refusal must come
    // from the connection itself.
    sqlite3* db = connection.impl().db;
    for (const char* sql : {"INSERT INTO t VALUES (3, 'three')", "CREATE TABLE u(x)",
                            "PRAGMA user_version = 7", "DROP TABLE t"}) {
        // The query guard refuses a PRAGMA that sets a value before the file could.
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) & 0xff;
        // The mask reduces an extended result code to its primary one: 1032, a special case of
        // read-only, becomes 8, which is SQLITE_READONLY.
        QVERIFY2(rc == SQLITE_READONLY || rc == SQLITE_AUTH, sql);
    }
    connection.Close();

    QCOMPARE(fileBytes(path), before);
    // A journal or any other new file in the folder would show in this list.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("shop.db")});
}

// Whatever a query asks, the data layer's own connection leaves the file as it was and makes
// no file beside it.
void TestConnection::writingQueriesAreRefused_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("opens");  // the statement returns rows and changes nothing

    QTest::addRow("plain read") << "SELECT * FROM t" << true;
    // With RETURNING an insert yields rows like a SELECT, so whether a statement returns rows does
    // not tell whether it writes.
    QTest::addRow("insert returning") << "INSERT INTO t VALUES (3, 'three') RETURNING a" << false;
    QTest::addRow("insert") << "INSERT INTO t VALUES (3, 'three')" << false;
    QTest::addRow("update returning") << "UPDATE t SET b = 'x' RETURNING *" << false;
    QTest::addRow("delete returning") << "DELETE FROM t RETURNING *" << false;
    // The first word does not tell either, since WITH can begin a plain read as well.
    QTest::addRow("with insert") << "WITH n(i) AS (SELECT 5) INSERT INTO t SELECT i, 'v' FROM n"
                                 << false;
    QTest::addRow("create") << "CREATE TABLE u(x)" << false;
    QTest::addRow("drop") << "DROP TABLE t" << false;
    QTest::addRow("user version") << "PRAGMA user_version = 7" << false;
    // Changing to WAL is kept in the file's header, so it outlasts the connection and counts as a
    // write.
    QTest::addRow("wal mode") << "PRAGMA journal_mode = WAL" << false;
    QTest::addRow("vacuum") << "VACUUM" << false;
    // This and the ATTACH below could leave shop.db alone and still make a second file, which is
    // why the folder is listed at the end.
    QTest::addRow("vacuum into") << "VACUUM INTO 'copy.db'" << false;
    QTest::addRow("attach new file") << "ATTACH 'other.db' AS other" << false;
    QTest::addRow("analyze") << "ANALYZE" << false;
    QTest::addRow("temp table") << "CREATE TEMP TABLE x AS SELECT * FROM t" << false;
    // SQLite prepares one statement at a time and hands back the rest of the text. The second
    // statement must lead to a refusal, not be dropped in silence.
    QTest::addRow("two statements") << "SELECT 1; INSERT INTO t VALUES (4, 'four')" << false;
    // This would leave the file as it is but change the connection, here its wait for locks, and
    // it is refused too.
    QTest::addRow("pragma setting the connection") << "PRAGMA busy_timeout = 1" << false;
    // SQLite treats an unbound parameter as NULL, so the query would run and find nothing. An
    // error is expected instead of a misleading empty result.
    QTest::addRow("unbound parameter") << "SELECT * FROM t WHERE a = ?" << false;
    QTest::addRow("pragma that reports") << "PRAGMA table_info(t)" << true;
    QTest::addRow("pragma function that reports") << "SELECT * FROM pragma_index_list('t')" << true;
    QTest::addRow("pragma read") << "PRAGMA user_version" << true;
}

void TestConnection::writingQueriesAreRefused() {
    QFETCH(QString, query);
    QFETCH(bool, opens);
    const QString path = m_dir->filePath(QStringLiteral("shop.db"));
    QVERIFY(m_databases.create(path, QLatin1String(kSmallDatabase)));

    // Relative names in the query land in the test's folder, where a new file would show.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // Restores the folder even when a failed check returns early. Otherwise later runs would start
    // in a temporary folder that has been removed.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    {
        // The connection ends with this block, so the listing after it shows what stays behind for
        // good.
        Connection connection;
        connection.Open(BuildConnectionString(path));
        Recordset rows;
        bool opened = true;
        try {
            rows.Open(query, connection, CursorType::Static, LockType::ReadOnly);
            // Reading to the end lets an error that comes up only while rows are fetched count as
            // a refusal too.
            while (!rows.Eof()) {
                rows.MoveNext();
            }
        } catch (const Error& error) {
            opened = false;
            QVERIFY(!error.description().isEmpty());
        }
        QCOMPARE(opened, opens);
        // The same connection must still answer after a refused query, and both original rows must
        // be there.
        Recordset check;
        check.Open(QStringLiteral("SELECT count(*) FROM t"), connection, CursorType::Static,
                   LockType::ReadOnly);
        QCOMPARE(check.Fields(0).Value().integer, 2);
    }
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("shop.db")});
}

// The library reads "file:" names as URIs, where "?" and "#" would end the file name.
void TestConnection::namesAreNotUris_data() {
    QTest::addColumn<QString>("name");

    QTest::addRow("question mark") << "shop.db?mode=memory";
    QTest::addRow("hash") << "shop#1.db";
    // Read as a URI, "%20" would become a space and name another file.
    QTest::addRow("percent") << "shop%20.db";
    QTest::addRow("file scheme, relative") << "file:shop.db";
    QTest::addRow("file scheme with query") << "file:shop.db?mode=rwc&vfs=none#x";
}

void TestConnection::namesAreNotUris() {
    QFETCH(QString, name);
    const QString path = m_dir->filePath(name);
    // The database is made under a plain name and then renamed, so the fixture does not depend on
    // how the library treats the special name.
    QVERIFY(createDatabase(m_dir->filePath(QStringLiteral("probe.db")), "CREATE TABLE right(a)"));
    QVERIFY(QFile::rename(m_dir->filePath(QStringLiteral("probe.db")), path));
    m_databases.watch(path);

    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    // The full path starts with a slash, so only the bare name can begin with "file:". That makes
    // the relative spelling the harder case.
    for (const QString& spelling : {path, name}) {
        Connection connection;
        connection.Open(BuildConnectionString(spelling));
        QCOMPARE(firstTable(connection), QStringLiteral("right"));
    }
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{name});
}

// Each path would name another file (the decoy) if a ";" or a brace ended the value early.
void TestConnection::bracedPathOpensThatFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("decoy");

    QTest::addRow("semicolon") << "a;b.db"
                               << "a";
    QTest::addRow("key after semicolon") << "a;Database=decoy.db"
                                         << "decoy.db";
    QTest::addRow("closing brace") << "a}b.db"
                                   << "a";
    // Simply put between braces this gives "{x};Database=decoy.db;{}": the value would end after
    // "x", and the decoy would follow as a key of its own.
    QTest::addRow("brace pair with key") << "x};Database=decoy.db;{"
                                         << "decoy.db";
    QTest::addRow("opening brace") << "{a.db"
                                   << "a.db";
}

void TestConnection::bracedPathOpensThatFile() {
    QFETCH(QString, name);
    QFETCH(QString, decoy);
    // The two files differ in the name of their table, so the first table tells which of them was
    // opened.
    QVERIFY(m_databases.create(m_dir->filePath(decoy), "CREATE TABLE wrong(a)"));
    QVERIFY(m_databases.create(m_dir->filePath(name), "CREATE TABLE right(a)"));

    const QString previous = QDir::currentPath();
    // A decoy named by a bare "decoy.db" is looked up in the current folder. From elsewhere a
    // wrongly split value would just fail to open and not reach the decoy.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    for (const QString& spelling : {m_dir->filePath(name), name}) {
        Connection connection;
        connection.Open(BuildConnectionString(spelling));
        QCOMPARE(firstTable(connection), QStringLiteral("right"));
    }
}

// Walks one connection through closed (state 0), open (1), closed and open again. Calls made in
// the wrong state must throw, and a refused call must leave the state as it was.
void TestConnection::lifecycle() {
    const QString path = m_dir->filePath(QStringLiteral("shop.db"));
    QVERIFY(m_databases.create(path, QLatin1String(kSmallDatabase)));
    const QString connectionString = BuildConnectionString(path);

    Connection connection;
    QCOMPARE(connection.state(), 0);
    connection.setCursorLocation(CursorLocation::Server);
    connection.setCursorLocation(CursorLocation::Client);
    // The cast makes a value that is neither of the two locations accepted just above.
    QVERIFY_THROWS_EXCEPTION(Error, connection.setCursorLocation(CursorLocation(1)));
    connection.setMode(ConnectMode::ReadWrite);
    QVERIFY_THROWS_EXCEPTION(Error, connection.OpenSchema(SchemaKind::Tables));
    QVERIFY_THROWS_EXCEPTION(Error, connection.Close());

    connection.Open(connectionString);
    QCOMPARE(connection.state(), 1);
    // A second Open must not replace or drop the connection already open, hence the state check
    // after it.
    QVERIFY_THROWS_EXCEPTION(Error, connection.Open(connectionString));
    QCOMPARE(connection.state(), 1);
    QVERIFY_THROWS_EXCEPTION(Error, connection.OpenSchema(SchemaKind(4)));
    connection.Close();
    QCOMPARE(connection.state(), 0);
    QVERIFY_THROWS_EXCEPTION(Error, connection.Close());

    // A connection opens again after it was closed.
    connection.Open(connectionString);
    QCOMPARE(firstTable(connection), QStringLiteral("t"));
    connection.Close();
}

// Covers both ways to get a record set, Recordset::Open and OpenSchema: closing the connection
// must close either kind.
void TestConnection::closingClosesRecordsets() {
    const QString path = m_dir->filePath(QStringLiteral("shop.db"));
    QVERIFY(m_databases.create(path, QLatin1String(kSmallDatabase)));

    auto connection = std::make_unique<Connection>();
    connection->Open(BuildConnectionString(path));
    Recordset rows;
    rows.Open(QStringLiteral("SELECT * FROM t"), *connection, CursorType::Static,
              LockType::ReadOnly);
    auto tables = connection->OpenSchema(SchemaKind::Tables);
    QCOMPARE(rows.state(), 1);
    QCOMPARE(tables->state(), 1);

    connection->Close();
    QCOMPARE(rows.state(), 0);
    QCOMPARE(tables->state(), 0);
    // Once closed, a record set throws on reading instead of giving values from before.
    QVERIFY_THROWS_EXCEPTION(Error, rows.Eof());
    QVERIFY_THROWS_EXCEPTION(Error, rows.Fields(0).Value());

    // A record set outliving its connection is closed with it and goes quietly.
    connection = std::make_unique<Connection>();
    connection->Open(BuildConnectionString(path));
    // The same Recordset object, closed along with its first connection, is opened again on a new
    // one.
    rows.Open(QStringLiteral("SELECT * FROM t"), *connection, CursorType::Static,
              LockType::ReadOnly);
    // The connection is destroyed without a call to Close(), and rows lives on past it.
    connection.reset();
    QCOMPARE(rows.state(), 0);
}

void TestConnection::busyTimeoutComesFromTheString() {
    const QString path = m_dir->filePath(QStringLiteral("shop.db"));
    QVERIFY(m_databases.create(path, QLatin1String(kSmallDatabase)));
    QString connectionString = BuildConnectionString(path);
    // Relies on the built string holding "Timeout=1000"; if that default changes, this text must
    // change with it, or nothing is replaced.
    connectionString.replace(QStringLiteral("Timeout=1000"), QStringLiteral("Timeout=300"));

    Connection connection;
    connection.Open(connectionString);
    sqlite3_stmt* statement = nullptr;
    QCOMPARE(
        sqlite3_prepare_v2(connection.impl().db, "PRAGMA busy_timeout", -1, &statement, nullptr),
        SQLITE_OK);
    QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
    QCOMPARE(sqlite3_column_int(statement, 0), 300);
    // Must come before the connection goes, because SQLite does not fully close a handle that
    // still has statements.
    sqlite3_finalize(statement);
}

QTEST_GUILESS_MAIN(TestConnection)
#include "TestConnection.moc"
