/*
 * Checks the table list and the reading of whole tables on databases with realistic shapes. Each
 * data row names a database file, the exact list it must give, one table whose row count is known
 * and, for some, a binary column. listAndRead fills the list, then selects from each listed name
 * and walks through every cell. A row with an SQL file gets its database generated first; the
 * others read a shared file in place and are skipped when it is absent. The state of the file is
 * recorded before the first access and compared after the connection has closed.
 */
#include <QtTest>

#include <optional>

#include "DatabaseGuard.h"
#include "ReadOnlyDatabase.h"
#include "RecordingMessageSink.h"
#include "RecordingTableList.h"
#include "SqliteFixture.h"
#include "TestPaths.h"
#include "datasource/Connection.h"
#include "datasource/ConnectionString.h"
#include "datasource/Recordset.h"
#include "datasource/SQLite.h"

using namespace vantrope;
using namespace vantrope::test;

// Databases that nobody here shaped, read in place (they are read-only files), and one of ours
// shaped and laid out as they are, for a checkout that has no shared data beside it.
class TestSharedDatabases : public QObject {
    Q_OBJECT

private slots:
    void listAndRead_data();
    void listAndRead();
};

// Makes an SQL identifier of a name by enclosing it in double quotes and doubling those inside, so
// a"b becomes "a""b". Without this, names with blanks such as Order Details would break the
// SELECT. The name comes by value because replace changes it in place.
static QString quoted(QString name) {
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

void TestSharedDatabases::listAndRead_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sqlFile");  // empty: the file is one of the shared databases
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("countedTable");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("longBinaryField");  // table.field, or empty

    // The empty last column means that no binary field is looked for in this database.
    QTest::addRow("chinook") << "chinook.sqlite"
                             << ""
                             << QStringList{"Album",    "Artist",        "Customer",    "Employee",
                                            "Genre",    "Invoice",       "InvoiceLine", "MediaType",
                                            "Playlist", "PlaylistTrack", "Track"}
                             << "Track" << 3503 << "";
    // The order is part of the expectation, since the lists are compared position by position.
    // Many names hold blanks, so this row also exercises the quoting in the SELECT.
    QTest::addRow("northwind") << "northwind.db"
                               << ""
                               << QStringList{"Categories",
                                              "sqlite_sequence",
                                              "CustomerCustomerDemo",
                                              "CustomerDemographics",
                                              "Customers",
                                              "Employees",
                                              "EmployeeTerritories",
                                              "Order Details",
                                              "Orders",
                                              "Products",
                                              "Regions",
                                              "Shippers",
                                              "Suppliers",
                                              "Territories",
                                              "Alphabetical list of products",
                                              "Current Product List",
                                              "Customer and Suppliers by City",
                                              "Invoices",
                                              "Orders Qry",
                                              "Order Subtotals",
                                              "Product Sales for 1997",
                                              "Products Above Average Price",
                                              "Products by Category",
                                              "Quarterly Orders",
                                              "Sales Totals by Amount",
                                              "Summary of Sales by Quarter",
                                              "Summary of Sales by Year",
                                              "Category Sales for 1997",
                                              "Order Details Extended",
                                              "Sales by Category",
                                              "ProductDetails_V"}
                               << "Order Details" << 2155 << "Employees.Photo";
    // Counted table, row count and binary field equal those of the northwind row, so these checks
    // still run when the shared file is missing.
    QTest::addRow("generated trading database") << "trading.db"
                                                << "trading.sql"
                                                << QStringList{"Categories",
                                                               "sqlite_sequence",
                                                               "Employees",
                                                               "Products",
                                                               "Orders",
                                                               "Order Details",
                                                               "Order Subtotals",
                                                               "Products by Category",
                                                               "Orders by Employee and Year"}
                                                << "Order Details" << 2155 << "Employees.Photo";
}

void TestSharedDatabases::listAndRead() {
    QFETCH(QString, file);
    QFETCH(QString, sqlFile);
    QFETCH(QStringList, names);
    QFETCH(QString, countedTable);
    QFETCH(int, rows);
    QFETCH(QString, longBinaryField);
    // Declared outside the branch because the path taken from it is used until the end of the
    // test.
    std::optional<ReadOnlyDatabase> generated;
    QString path = QDir(QString::fromUtf8(kSharedDataDir)).filePath(file);
    if (!sqlFile.isEmpty()) {
        // An empty path fails the row here, before anything tries to open it.
        path = generated.emplace(sqlFile, file).path();
        QVERIFY(!path.isEmpty());
    } else if (!QFile::exists(path)) {
        // Skips this data row only; the remaining rows still run.
        QSKIP(qPrintable(QStringLiteral("%1 is not there (no shared data beside the checkout); "
                                        "the generated database stands in for it")
                             .arg(path)));
    }
    // Both records are taken before the list or the connection touches the file, so the
    // comparisons at the end cover the two of them.
    const QByteArray bytes = fileBytes(path);
    const DatabaseGuard guard(path);

    RecordingTableList list;
    RecordingMessageSink sink;
    AddTablesToSQLiteListbox(list, FixedDatabasePath(path), sink);
    // The messages are compared first, so a failure to list shows its own text instead of a mere
    // difference between lists.
    QCOMPARE(sink.all, QStringList());
    QCOMPARE(list.items, names);

    // Every listed table and view reads through, as many rows as counted.
    Connection connection;
    connection.Open(BuildConnectionString(path));
    // One recordset serves all names: each round closes it before the next one opens it again.
    Recordset records;
    for (const QString& name : names) {
        records.Open(QStringLiteral("SELECT * FROM ") + quoted(name), connection,
                     CursorType::Static, LockType::ReadOnly);
        // Counted by stepping to the end, independently of RecordCount, so that the two can be
        // checked against each other.
        qint64 read = 0;
        for (; !records.Eof(); records.MoveNext()) {
            for (int k = 0; k < records.FieldCount(); ++k) {
                // Matches on table and field together, as in Employees.Photo. Clearing the name
                // after the check limits it to the first row of that table, because an empty
                // string never equals a text with a point in it. That first row must therefore
                // hold a blob, not a null.
                if (name + '.' + records.Fields(k).Name() == longBinaryField) {
                    QCOMPARE(records.Fields(k).Type(), 205);
                    QCOMPARE(int(records.Fields(k).Value().kind), int(FieldValue::Kind::Blob));
                    longBinaryField.clear();
                }
                // The value is dropped on purpose: the point is that every cell of every row can
                // be fetched.
                records.Fields(k).Value();
            }
            ++read;
        }
        QCOMPARE(read, records.RecordCount());
        if (name == countedTable) {
            QCOMPARE(read, rows);
        }
        records.Close();
    }
    // Closed before the file is compared, so that anything closing does to the file is noticed
    // too.
    connection.Close();
    // Only the check in the loop clears the name, so a row that gives a field fails here if the
    // field was never met, for example because its table had no rows. Rows without one pass with
    // the empty string they began with.
    QCOMPARE(longBinaryField, QString());  // found and checked
    QCOMPARE(fileBytes(path), bytes);
    VERIFY_DATABASE_UNCHANGED(guard);
}

QTEST_GUILESS_MAIN(TestSharedDatabases)
#include "TestSharedDatabases.moc"
