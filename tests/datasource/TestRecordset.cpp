/*
 * Drives Connection, Recordset and Field against real SQLite files, covering values, type codes,
 * counts, errors and how long a read transaction lasts. initTestCase makes fixture.db once; init
 * opens a new connection for each test function or row, and cleanup drops it before the file is
 * checked, so tests share the file but no connection state. A test opens a Recordset on the
 * connection, walks it with Eof and MoveNext, and ends the reading by closing or destroying it.
 * Two tests make a database of their own, one stored as UTF-16 and one that a second connection
 * writes to.
 */
#include <sqlite3.h>

#include <QtTest>
#include <memory>

#include "DatabaseGuard.h"
#include "SqliteFixture.h"
#include "core/Error.h"
#include "datasource/Connection.h"
#include "datasource/ConnectionImpl.h"
#include "datasource/ConnectionString.h"
#include "datasource/Recordset.h"
#include "datasource/ValueText.h"

using namespace vantrope;
using vantrope::test::createDatabase;
using vantrope::test::fileBytes;

namespace {

// Pairs a type as written in CREATE TABLE with the code Field::Type() must give for it. Entry k
// becomes column ck, and typeCodes_data walks the same array, so an entry can be added without
// touching the tests. Where a name holds two keywords the table settles which one wins: CHARINT
// goes by INT to 20, but BLOBINT goes by BLOB to 205.
struct DeclaredType {
    const char* declared;  // nullptr: no declared type
    int code;
};

// The column types of the fixture table "types", in column order.
constexpr DeclaredType kDeclaredTypes[] = {
    {"INTEGER", 20},        {"int", 20},
    {"BIGINT", 20},         {"unsigned big int", 20},
    {"FLOATING POINT", 20},  // "INT" comes first in SQLite's rules
    {"VARCHAR(20)", 203},   {"nvarchar(10)", 203},
    {"TEXT", 203},          {"CLOB", 203},
    {"CHARINT", 20},        {"BLOB", 205},
    {"blob", 205},          {"LONGVARBINARY", 205},
    {"IMAGE", 205},         {"BLOBINT", 205},
    {"VARBINARY(16)", 204}, {"varbinary", 204},
    {"BINARY(8)", 128},     {"REAL", 5},
    {"FLOAT", 5},           {"DOUBLE PRECISION", 5},
    {"NUMERIC", 131},       {"DECIMAL(10,2)", 131},
    {"BOOLEAN", 131},       {"DATETIME", 131},
    {"STRING", 131},        {nullptr, 12},
};

// Goes through appendValueText, so the comparisons cover that function too. The size is passed on
// because the text may hold NULs.
QString text(const FieldValue& value) {
    std::string out;
    appendValueText(value, out);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

// SQLite turns autocommit off between BEGIN and the COMMIT or ROLLBACK. The connection must be
// open, as its handle is used directly.
bool inTransaction(Connection& connection) {
    return sqlite3_get_autocommit(connection.impl().db) == 0;
}

}  // namespace

class TestRecordset : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void readsRowsInOrder_data();
    void readsRowsInOrder();
    void valuesByStorageClass();
    void textsOfUtf16Database();
    void typeCodes_data();
    void typeCodes();
    void typeCodesOfExpressionsAndViews();
    void fieldsByNameAndIndex();
    void recordCount_data();
    void recordCount();
    void queryErrors_data();
    void queryErrors();
    void openArguments();
    void reopenAfterClose();
    void transactionLastsWhileOpen();
    void countAndRowsAgreeWhileAnotherWrites_data();
    void countAndRowsAgreeWhileAnotherWrites();

private:
    // Declared before the connection, so it is destroyed after it and the folder is not removed
    // under an open database.
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<Connection> m_connection;
    vantrope::test::DatabaseGuards m_databases;
};

void TestRecordset::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("fixture.db"));
    QStringList columns;
    for (const DeclaredType& column : kDeclaredTypes) {
        // The size is read before the new item is appended, so the columns are c0 INTEGER, c1 int
        // and so on. An entry without a declared type leaves just the name, which SQLite accepts.
        columns << QStringLiteral("c%1 %2")
                       .arg(columns.size())
                       .arg(QLatin1String(column.declared ? column.declared : ""));
    }
    const QString types = QStringLiteral("CREATE TABLE types(") + columns.join(", ") + ");";
    // The types table stays empty, since only its column declarations matter. In people, row 2 is
    // NULL in all columns but the key and row 3 has an empty blob, so the two can be told apart.
    // The view has two plain columns and one computed one.
    QVERIFY(m_databases.create(m_path, types + QStringLiteral(R"(
        CREATE TABLE people(id INTEGER PRIMARY KEY, Name TEXT, height REAL, photo BLOB);
        INSERT INTO people VALUES (1, 'Ann', 1.72, x'00FF'), (2, NULL, NULL, NULL),
                                  (3, 'Bo', 1.8, x'');
        CREATE VIEW tall AS SELECT id, Name AS who, height * 100 AS cm FROM people;
    )")));
    m_databases.keepAll();
}

void TestRecordset::init() {
    m_connection = std::make_unique<Connection>();
    m_connection->Open(BuildConnectionString(m_path));
}

void TestRecordset::cleanup() {
    // Dropped first, so that anything closing the connection does to the file happens before the
    // check.
    m_connection.reset();
    VERIFY_DATABASES_UNCHANGED(m_databases);
}

void TestRecordset::readsRowsInOrder_data() {
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("count");
    QTest::addRow("static: counted") << int(CursorType::Static) << 3;
    // Its reader goes by Eof alone, so the rows are not read an extra time for a count.
    QTest::addRow("forward-only: not counted") << int(CursorType::ForwardOnly) << -1;
}

void TestRecordset::readsRowsInOrder() {
    QFETCH(int, cursor);
    QFETCH(int, count);
    const QByteArray before = fileBytes(m_path);
    Recordset rows;
    // Has to be accepted on a record set that is not open yet; openArguments covers a location
    // that is refused.
    rows.setCursorLocation(CursorLocation::Client);
    rows.Open(QStringLiteral("SELECT id, Name, height, photo FROM people ORDER BY id"),
              *m_connection, CursorType(cursor), LockType::ReadOnly);
    QCOMPARE(rows.state(), 1);
    QCOMPARE(rows.RecordCount(), count);
    QCOMPARE(rows.FieldCount(), 4);

    QStringList seen;
    while (!rows.Eof()) {
        QStringList cells;
        for (int k = 0; k < rows.FieldCount(); ++k) {
            const FieldValue value = rows.Fields(k).Value();
            // NULL is marked apart from the value's text, so it can't be taken for the empty blob
            // of row 3, which reads X''.
            cells << (value.isNull() ? QStringLiteral("<null>") : text(value));
        }
        seen << cells.join(QLatin1Char('|'));
        rows.MoveNext();
    }
    QCOMPARE(seen, (QStringList{"1|Ann|1.72|X'00FF'", "2|<null>|<null>|<null>", "3|Bo|1.8|X''"}));
    // Reading to the end leaves the count as it was, -1 included. Moving past the end or asking
    // for a value there is an error, not a quiet no-op.
    QCOMPARE(rows.RecordCount(), count);
    QVERIFY_THROWS_EXCEPTION(Error, rows.MoveNext());
    QVERIFY_THROWS_EXCEPTION(Error, rows.Fields(0).Value());

    rows.Close();
    QCOMPARE(rows.state(), 0);
    // Once closed, the record set still answers state(), but the calls below raise an error, and
    // so does closing it twice.
    QVERIFY_THROWS_EXCEPTION(Error, rows.Close());
    QVERIFY_THROWS_EXCEPTION(Error, rows.Eof());
    QVERIFY_THROWS_EXCEPTION(Error, rows.RecordCount());
    QVERIFY_THROWS_EXCEPTION(Error, rows.FieldCount());
    QVERIFY_THROWS_EXCEPTION(Error, rows.MoveNext());
    m_connection->Close();
    QCOMPARE(fileBytes(m_path), before);
}

// The value follows what the row holds, not what the column declares.
void TestRecordset::valuesByStorageClass() {
    Recordset rows;
    rows.Open(QStringLiteral("SELECT NULL, 42, -7.25, 'text', x'0001', '', 'a' || char(0) || 'b',"
                             " CAST('12' AS INTEGER), (SELECT Name FROM people WHERE id = 1)"),
              *m_connection, CursorType::Static, LockType::ReadOnly);
    QCOMPARE(rows.RecordCount(), 1);
    using Kind = FieldValue::Kind;
    // Stands in the order of the SELECT list above; the loop matches the two by position.
    const Kind kinds[] = {Kind::Null, Kind::Integer, Kind::Real,    Kind::Text, Kind::Blob,
                          Kind::Text, Kind::Text,    Kind::Integer, Kind::Text};
    for (int k = 0; k < rows.FieldCount(); ++k) {
        QCOMPARE(int(rows.Fields(k).Value().kind), int(kinds[k]));
    }
    QCOMPARE(rows.Fields(1).Value().integer, 42);
    QCOMPARE(rows.Fields(2).Value().real, -7.25);
    QCOMPARE(rows.Fields(3).Value().bytes, std::string_view("text"));
    // The length is given because a view made from the bare literal would stop at its first NUL
    // and be empty here.
    QCOMPARE(rows.Fields(4).Value().bytes, std::string_view("\0\1", 2));
    // An empty text is a Text of length 0, as the kinds above demand, and not a Null.
    QCOMPARE(rows.Fields(5).Value().bytes.size(), 0u);
    QCOMPARE(rows.Fields(6).Value().bytes, std::string_view("a\0b", 3));
    QCOMPARE(rows.Fields(7).Value().integer, 12);
    QCOMPARE(rows.Fields(8).Value().bytes, std::string_view("Ann"));
}

// SQLite hands such texts over converted to UTF-8: the length asked for before the text is
// the converted one, NULs and characters beyond the BMP included.
void TestRecordset::textsOfUtf16Database() {
    const QString path = m_dir.filePath(QStringLiteral("utf16.db"));
    // The encoding must be set before the first table is created, because SQLite doesn't change it
    // afterwards.
    QVERIFY(m_databases.create(path, QStringLiteral(R"(
        PRAGMA encoding = 'UTF-16le';
        CREATE TABLE t(v TEXT);
        INSERT INTO t VALUES ('Zoë 東京 😀'), ('a' || char(0) || 'b'), ('');
    )")));
    Connection connection;
    connection.Open(BuildConnectionString(path));
    Recordset rows;
    rows.Open(QStringLiteral("SELECT v FROM t ORDER BY rowid"), connection, CursorType::Static,
              LockType::ReadOnly);
    const std::string_view expected[] = {"Zo\xc3\xab \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x98\x80",
                                         std::string_view("a\0b", 3), ""};
    // The rows are matched in order, and the Eof check after the loop catches one too many.
    for (const std::string_view text : expected) {
        QVERIFY(!rows.Eof());
        const FieldValue value = rows.Fields(0).Value();
        QCOMPARE(int(value.kind), int(FieldValue::Kind::Text));
        QCOMPARE(value.bytes, text);
        rows.MoveNext();
    }
    QVERIFY(rows.Eof());
    rows.Close();
    // Judged by its UTF-8 length: 16 bytes, where UTF-16 takes 18.
    rows.Open(QStringLiteral("SELECT v FROM t ORDER BY rowid"), connection, CursorType::Static,
              LockType::ReadOnly);
    // The argument is a limit in bytes. The first text takes 4 bytes for Zoë, 6 for the two
    // Japanese characters, 4 for the emoji and 2 for the blanks, 16 in all. With a limit of 15 the
    // value comes back without its bytes and reports its size instead; with 16, just enough, the
    // next call on the same row delivers it.
    const FieldValue unmade = rows.Fields(0).Value(15);
    QCOMPARE(unmade.unmadeSize, std::size_t(16));
    QVERIFY(unmade.bytes.empty());
    QCOMPARE(rows.Fields(0).Value(16).bytes, expected[0]);
}

void TestRecordset::typeCodes_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("code");
    int k = 0;
    for (const DeclaredType& column : kDeclaredTypes) {
        // k counts along with the array and so gives the column's index in the types table. The
        // declared type goes through %s because addRow takes a format string.
        QTest::addRow("%s", column.declared ? column.declared : "(none)") << k++ << column.code;
    }
}

void TestRecordset::typeCodes() {
    QFETCH(int, column);
    QFETCH(int, code);
    Recordset rows;
    rows.Open(QStringLiteral("SELECT * FROM types"), *m_connection, CursorType::Static,
              LockType::ReadOnly);
    // There is no row at all, so names and type codes must be available from the statement alone.
    QVERIFY(rows.Eof());
    QCOMPARE(rows.Fields(column).Name(), QStringLiteral("c%1").arg(column));
    QCOMPARE(rows.Fields(column).Type(), code);
}

void TestRecordset::typeCodesOfExpressionsAndViews() {
    Recordset rows;
    rows.Open(QStringLiteral("SELECT * FROM tall"), *m_connection, CursorType::Static,
              LockType::ReadOnly);
    QCOMPARE(rows.Fields(0).Type(), 20);  // a view's column keeps its table's declared type
    QCOMPARE(rows.Fields(1).Type(), 203);
    QCOMPARE(rows.Fields(2).Type(), 12);  // an expression has none
    rows.Close();

    rows.Open(
        QStringLiteral("SELECT photo, CAST(photo AS TEXT), id + 0, 'x', photo AS p FROM people"),
        *m_connection, CursorType::Static, LockType::ReadOnly);
    // Neither a cast nor a literal has a declared type, so they give 12, while renaming photo to p
    // keeps its 205.
    const int codes[] = {205, 12, 12, 12, 205};
    for (int k = 0; k < rows.FieldCount(); ++k) {
        QCOMPARE(rows.Fields(k).Type(), codes[k]);
    }
    // A text in a column declared INTEGER is still read as text.
    rows.Close();
    rows.Open(QStringLiteral("SELECT c0 FROM (SELECT 'abc' AS c0) UNION ALL SELECT c0 FROM types"),
              *m_connection, CursorType::Static, LockType::ReadOnly);
    // The types table is empty, so the literal is the only row of the union.
    QCOMPARE(text(rows.Fields(0).Value()), QStringLiteral("abc"));
}

void TestRecordset::fieldsByNameAndIndex() {
    Recordset rows;
    rows.Open(QStringLiteral("SELECT id, Name, height AS \"Höhe\" FROM people ORDER BY id"),
              *m_connection, CursorType::Static, LockType::ReadOnly);
    QCOMPARE(rows.Fields(1).Name(), QStringLiteral("Name"));
    QCOMPARE(rows.Fields(QStringLiteral("NAME")).Name(), QStringLiteral("Name"));
    QCOMPARE(text(rows.Fields(QStringLiteral("name")).Value()), QStringLiteral("Ann"));
    // Matching without regard to case has to cover letters beyond ASCII, which SQLite's built-in
    // NOCASE does not fold.
    QCOMPARE(text(rows.Fields(QString::fromUtf8("HÖHE")).Value()), QStringLiteral("1.72"));
    QVERIFY_THROWS_EXCEPTION(Error, rows.Fields(QStringLiteral("nobody")));
    // Three columns make 0 to 2 the valid indexes, so this is the first one past the end.
    QVERIFY_THROWS_EXCEPTION(Error, rows.Fields(3));
    QVERIFY_THROWS_EXCEPTION(Error, rows.Fields(-1));

    // A field handle reads the row that is current when it is asked.
    const Field name = rows.Fields(1);
    rows.MoveNext();
    // Taken on Ann's row, the handle now gives the NULL of row 2, and after the next move the name
    // in row 3.
    QVERIFY(name.Value().isNull());
    rows.MoveNext();
    QCOMPARE(text(name.Value()), QStringLiteral("Bo"));
}

void TestRecordset::recordCount_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("count");

    QTest::addRow("whole table") << "SELECT * FROM people" << 3;
    QTest::addRow("final semicolon") << "SELECT * FROM people;" << 3;
    QTest::addRow("blanks and semicolons") << "  SELECT * FROM people ; ;  " << 3;
    // A count that wraps the query in a subquery must not let this comment swallow what it puts
    // behind the query, such as a closing parenthesis on the same line.
    QTest::addRow("final comment") << "SELECT * FROM people -- all of them" << 3;
    QTest::addRow("block comment after") << "SELECT * FROM people; /* done */" << 3;
    QTest::addRow("filtered and sorted")
        << "SELECT * FROM people WHERE id > 1 ORDER BY id DESC" << 2;
    QTest::addRow("no rows") << "SELECT * FROM people LIMIT 0" << 0;
    QTest::addRow("empty table") << "SELECT * FROM types" << 0;
    // The recursion adds i + 1 while i is below 1000, so it ends with 1000 itself.
    QTest::addRow("common table expression")
        << "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
           " SELECT i FROM n"
        << 1000;
    QTest::addRow("values") << "VALUES (1), (2)" << 2;
    QTest::addRow("view") << "SELECT * FROM tall" << 3;
    QTest::addRow("pragma, not a subquery") << "PRAGMA table_info(people)" << 4;
}

void TestRecordset::recordCount() {
    QFETCH(QString, query);
    QFETCH(int, count);
    Recordset rows;
    rows.Open(query, *m_connection, CursorType::Static, LockType::ReadOnly);
    QCOMPARE(rows.RecordCount(), count);
    int read = 0;
    // Reads the rows after the count was asked for, so a count that used some of them up would
    // show as a shortfall here.
    for (; !rows.Eof(); rows.MoveNext()) {
        ++read;
    }
    QCOMPARE(read, count);
}

void TestRecordset::queryErrors_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("descriptionPart");

    QTest::addRow("no such table") << "SELECT * FROM nope"
                                   << "no such table: nope";
    QTest::addRow("syntax") << "SELEC 1"
                            << "syntax error";
    // SQLite compiles the first statement and leaves the rest as a tail without an error, so the
    // tail has to be looked at.
    QTest::addRow("two statements") << "SELECT 1; SELECT 2"
                                    << "more than one statement";
    // The second statement is incomplete, but the report is still about there being two, not about
    // its syntax.
    QTest::addRow("second statement broken") << "SELECT 1; DROP"
                                             << "more than one statement";
    QTest::addRow("empty") << ""
                           << "empty";
    // SQLite compiles a text without a statement to nothing and reports no error, so this case
    // needs a check of its own.
    QTest::addRow("comment only") << "-- nothing"
                                  << "empty";
    // Had it run and been left open, the transaction check in queryErrors would fail.
    QTest::addRow("no records") << "BEGIN"
                                << "returns no records";
    QTest::addRow("write") << "CREATE TABLE u(x)"
                           << "would write";
    // RETURNING gives this statement result columns, so having columns is not enough to make it a
    // query. The missing row 9 is confirmed by the check in cleanup.
    QTest::addRow("write refused while reading") << "INSERT INTO people(id) VALUES (9) RETURNING id"
                                                 << "would write";
}

void TestRecordset::queryErrors() {
    QFETCH(QString, query);
    QFETCH(QString, descriptionPart);
    Recordset rows;
    try {
        rows.Open(query, *m_connection, CursorType::Static, LockType::ReadOnly);
        QFAIL("no error raised");
    } catch (const Error& error) {
        QVERIFY2(error.description().contains(descriptionPart), qPrintable(error.description()));
    }
    // A failed Open must leave the record set closed and no transaction behind, whichever step it
    // failed at; the same object is then opened again below.
    QCOMPARE(rows.state(), 0);
    QVERIFY(!inTransaction(*m_connection));
    // The connection is as good as before.
    rows.Open(QStringLiteral("SELECT * FROM people"), *m_connection, CursorType::Static,
              LockType::ReadOnly);
    QCOMPARE(rows.RecordCount(), 3);
}

void TestRecordset::openArguments() {
    Recordset rows;
    QVERIFY_THROWS_EXCEPTION(Error, rows.setCursorLocation(CursorLocation(1)));
    QVERIFY_THROWS_EXCEPTION(Error, rows.Open(QStringLiteral("SELECT 1"), *m_connection,
                                              CursorType::Static, LockType::Optimistic));
    QVERIFY_THROWS_EXCEPTION(Error, rows.Open(QStringLiteral("SELECT 1"), *m_connection,
                                              CursorType(9), LockType::ReadOnly));
    // All four cursor types are accepted, while 9 was refused above.
    for (int cursorType = 0; cursorType <= 3; ++cursorType) {
        rows.Open(QStringLiteral("SELECT 1"), *m_connection, CursorType(cursorType),
                  LockType::ReadOnly);
        QVERIFY_THROWS_EXCEPTION(Error, rows.Open(QStringLiteral("SELECT 2"), *m_connection,
                                                  CursorType::Static, LockType::ReadOnly));
        // Closing a closed record set raises an error, so this also shows that the refused second
        // Open left the first query open.
        rows.Close();
    }
    // Never opened, so the record set has no database to read from and must stay closed itself.
    Connection closed;
    QVERIFY_THROWS_EXCEPTION(Error, rows.Open(QStringLiteral("SELECT 1"), closed,
                                              CursorType::Static, LockType::ReadOnly));
    QCOMPARE(rows.state(), 0);
}

// As the export does: one record set, opened again for each table.
void TestRecordset::reopenAfterClose() {
    Recordset rows;
    rows.Open(QStringLiteral("SELECT * FROM people"), *m_connection, CursorType::Static,
              LockType::ReadOnly);
    // Left on the second row when it is closed, so the next Open has to begin at the first row
    // again, as the id 1 below shows.
    rows.MoveNext();
    rows.Close();
    rows.Open(QStringLiteral("SELECT * FROM tall"), *m_connection, CursorType::Static,
              LockType::ReadOnly);
    QCOMPARE(rows.FieldCount(), 3);
    QCOMPARE(rows.Fields(1).Name(), QStringLiteral("who"));
    QCOMPARE(text(rows.Fields(0).Value()), QStringLiteral("1"));
}

void TestRecordset::transactionLastsWhileOpen() {
    QVERIFY(!inTransaction(*m_connection));
    // Held by pointer so that it can be destroyed without a Close; the destructor has to give up
    // its share in the transaction.
    auto first = std::make_unique<Recordset>();
    first->Open(QStringLiteral("SELECT * FROM people"), *m_connection, CursorType::Static,
                LockType::ReadOnly);
    QVERIFY(inTransaction(*m_connection));
    auto tables = m_connection->OpenSchema(SchemaKind::Tables);
    first.reset();
    QVERIFY(inTransaction(*m_connection));  // the schema record set still reads
    // SQLite has no nested BEGIN, so the record sets of one connection share a single transaction,
    // and the last one to finish ends it.
    tables->Close();
    QVERIFY(!inTransaction(*m_connection));
}

// Another connection deletes rows while the record set opens (after the count, before the first
// row) and again before the reading; the record set reads what it counted.
void TestRecordset::countAndRowsAgreeWhileAnotherWrites_data() {
    QTest::addColumn<QString>("journalMode");
    QTest::addColumn<bool>("writerCommits");  // WAL lets a writer commit while we read

    // The flag says how both deletions must end during the reading: here with SQLITE_OK, and in
    // the row below with SQLITE_BUSY, since the reader's lock holds off the commit.
    QTest::addRow("write-ahead log") << "WAL" << true;
    QTest::addRow("rollback journal") << "DELETE" << false;
}

namespace {
// Plays the other program, with a connection of its own. The results are kept in order, and an
// empty list also tells the trace callback that the first deletion is still to come. The test that
// opens the handle closes it.
struct Writer {
    sqlite3* db = nullptr;
    QList<int> results;

    // Records the result instead of checking it, because SQLITE_BUSY is the expected one in
    // rollback mode. The handle has no busy timeout, so a refused write returns at once.
    void write(const char* sql) { results << sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};
// The trace callback recognizes the statement by this exact text, so Open must be given the same
// constant.
constexpr char kQuery[] = "SELECT * FROM t";
constexpr char kFirstDeletion[] = "DELETE FROM t WHERE a % 2 = 0";
constexpr char kSecondDeletion[] = "DELETE FROM t WHERE a % 3 = 0";
}  // namespace

void TestRecordset::countAndRowsAgreeWhileAnotherWrites() {
    QFETCH(QString, journalMode);
    QFETCH(bool, writerCommits);
    const QString path = m_dir.filePath(QStringLiteral("busy.db"));
    // Made without m_databases, since this file is meant to change.
    QVERIFY(createDatabase(path, QStringLiteral(R"(
        PRAGMA journal_mode = %1;
        CREATE TABLE t(a INTEGER, b TEXT);
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
        INSERT INTO t SELECT i, printf('%0100d', i) FROM n;
    )")
                                     .arg(journalMode)));
    // Declared before the connection, so it outlives it; the trace callback holds its address for
    // as long as the connection is open.
    Writer writer;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &writer.db), SQLITE_OK);
    const auto closeWriter = qScopeGuard([&] { sqlite3_close(writer.db); });

    Connection connection;
    connection.Open(BuildConnectionString(path));
    // The first deletion runs when the query's own statement starts, after the count.
    sqlite3_trace_v2(
        connection.impl().db, SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
            auto& writer = *static_cast<Writer*>(context);
            // The trace fires for each statement that starts on the reading connection, the count
            // among them, so the text picks out the right one. The empty list makes it happen
            // once: without it the last Open of this test would delete again.
            if (writer.results.isEmpty() &&
                qstrcmp(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)), kQuery) == 0) {
                writer.write(kFirstDeletion);
            }
            return 0;
        },
        &writer);
    Recordset rows;
    rows.Open(QLatin1String(kQuery), connection, CursorType::Static, LockType::ReadOnly);
    // Comes after Open and before the loop below, so a reader that had let go of its snapshot
    // would lose rows here.
    writer.write(kSecondDeletion);
    const int expected = writerCommits ? SQLITE_OK : SQLITE_BUSY;
    // Two entries are needed, so this fails as well if the callback never ran and the first
    // deletion was missed.
    QCOMPARE(writer.results, (QList<int>{expected, expected}));
    QCOMPARE(rows.RecordCount(), 2000);

    qint64 read = 0;
    for (; !rows.Eof(); rows.MoveNext()) {
        // The rows hold 1 to 2000 in the order of insertion, so the first deletion, had it shown,
        // would put 3 where 2 is expected.
        QCOMPARE(rows.Fields(0).Value().integer, read + 1);
        ++read;
    }
    QCOMPARE(read, rows.RecordCount());
    rows.Close();

    // Once the record set is closed, the writer gets through and a new one sees its work.
    if (!writerCommits) {
        // Both deletions were refused before, so they are run again; mid(2) skips the two earlier
        // results. In WAL mode they are already committed.
        writer.write(kFirstDeletion);
        writer.write(kSecondDeletion);
        QCOMPARE(writer.results.mid(2), (QList<int>{SQLITE_OK, SQLITE_OK}));
    }
    rows.Open(QLatin1String(kQuery), connection, CursorType::Static, LockType::ReadOnly);
    // The even numbers make 1000. Of the 666 multiples of 3, half are even and already gone, so
    // the second deletion takes 333 more and leaves 667.
    QCOMPARE(rows.RecordCount(), 2000 - 1000 - 333);
}

QTEST_GUILESS_MAIN(TestRecordset)
#include "TestRecordset.moc"
