/*
 * Checks the recordset that OpenSchema gives for the tables of an SQLite file: its columns, its
 * rows and their order. Each test creates a small database in a temporary folder, puts a guard on
 * it, opens a connection and reads the schema. The guard is checked last, when recordset and
 * connection are gone, to show that reading left the file unchanged.
 */
#include <sqlite3.h>

#include <QtTest>

#include "DatabaseGuard.h"
#include "SqliteFixture.h"
#include "datasource/Connection.h"
#include "datasource/ConnectionImpl.h"
#include "datasource/ConnectionString.h"
#include "datasource/Recordset.h"
#include "datasource/ValueText.h"

using namespace vantrope;
using vantrope::test::createDatabase;

class TestTablesSchema : public QObject {
    Q_OBJECT

private slots:
    void tablesInSchemaOrderThenViews();
    void databaseWithoutTables();
};

// The bytes are decoded as UTF-8 with their length given, so a NUL inside a value would not cut
// the text short.
static QString text(const FieldValue& value) {
    std::string out;
    appendValueText(value, out);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

// Gives each row as one string, with "-" for a null so that it differs from an empty text. The
// recordset is left at its end, so a second call would give no rows.
static QStringList readRows(Recordset& tables) {
    QStringList rows;
    for (; !tables.Eof(); tables.MoveNext()) {
        QStringList cells;
        for (int k = 0; k < tables.FieldCount(); ++k) {
            const FieldValue value = tables.Fields(k).Value();
            cells << (value.isNull() ? QStringLiteral("-") : text(value));
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

void TestTablesSchema::tablesInSchemaOrderThenViews() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shop.db"));
    // Names out of alphabetical order, a view between tables, a dropped table, an index and a
    // trigger (neither listed); AUTOINCREMENT makes SQLite add sqlite_sequence.
    QVERIFY(createDatabase(path, QStringLiteral(R"(
        CREATE TABLE zeta(id INTEGER PRIMARY KEY AUTOINCREMENT, x);
        CREATE VIEW "b view" AS SELECT * FROM zeta;
        CREATE TABLE gone(a);
        CREATE TABLE alpha(a);
        CREATE INDEX alpha_a ON alpha(a);
        CREATE TRIGGER alpha_t AFTER INSERT ON alpha BEGIN SELECT 1; END;
        CREATE VIEW a_view AS SELECT 1;
        CREATE TABLE "Order Details"(x);
        DROP TABLE gone;
        INSERT INTO zeta(x) VALUES (1);
    )")));
    // Taken after the database is made, so the statements that build it do not count as changes.
    const vantrope::test::DatabaseGuard guard(path);

    Connection connection;
    connection.setCursorLocation(CursorLocation::Client);
    connection.Open(BuildConnectionString(path));
    // Temporary objects belong to another schema.
    QCOMPARE(sqlite3_exec(connection.impl().db,
                          "CREATE TEMP TABLE temp_t(a); CREATE TEMP VIEW temp_v AS SELECT 1;",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);

    // Both temporary objects were made on this same connection, yet neither may appear in the rows
    // below.
    auto tables = connection.OpenSchema(SchemaKind::Tables);
    QCOMPARE(tables->state(), 1);
    QStringList names;
    for (int k = 0; k < tables->FieldCount(); ++k) {
        names << tables->Fields(k).Name();
    }
    QCOMPARE(names,
             (QStringList{"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE", "REMARKS"}));
    // Four tables and two views. The view "b view" was created before alpha but must follow all
    // tables, and it stays before a_view because views keep their order of creation. The count is
    // taken before readRows moves to the end.
    QCOMPARE(tables->RecordCount(), 6);
    QCOMPARE(readRows(*tables), (QStringList{
                                    "-|-|zeta|TABLE|-",
                                    "-|-|sqlite_sequence|TABLE|-",
                                    "-|-|alpha|TABLE|-",
                                    "-|-|Order Details|TABLE|-",
                                    "-|-|b view|VIEW|-",
                                    "-|-|a_view|VIEW|-",
                                }));
    tables->Close();
    connection.Close();
    VERIFY_DATABASE_UNCHANGED(guard);
}

void TestTablesSchema::databaseWithoutTables() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.db"));
    QVERIFY(createDatabase(path, QStringLiteral("PRAGMA user_version = 1;")));
    const vantrope::test::DatabaseGuard guard(path);

    {
        // The inner block destroys the recordset and then the connection before the guard is
        // checked, where the other test calls Close on both.
        Connection connection;
        connection.Open(BuildConnectionString(path));
        auto tables = connection.OpenSchema(SchemaKind::Tables);
        QVERIFY(tables->Eof());
        QCOMPARE(tables->RecordCount(), 0);
        // The columns exist even without rows, and a field is found by name whatever its case.
        QCOMPARE(tables->Fields(QStringLiteral("table_name")).Name(), QStringLiteral("TABLE_NAME"));
    }
    VERIFY_DATABASE_UNCHANGED(guard);
}

QTEST_GUILESS_MAIN(TestTablesSchema)
#include "TestTablesSchema.moc"
