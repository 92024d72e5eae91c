/*
 * Checks BuildConnectionString and ParseConnectionString from three sides: the exact text built
 * for a path, the path recovered after a trip through both, and hand-written strings that must
 * parse or raise an Error. Qt Test pairs a slot with the _data slot of the same name and calls it
 * once for each row, and QFETCH reads that row's columns by name. The class holds no fields, so a
 * row can't depend on an earlier one. Paths are plain text here, and the tests create no files for
 * them.
 */
#include <QtTest>

#include "core/Error.h"
#include "datasource/ConnectionString.h"

using namespace vantrope;

class TestConnectionString : public QObject {
    Q_OBJECT

private slots:
    void build_data();
    void build();
    void pathComesBackUnchanged_data();
    void pathComesBackUnchanged();
    void parse_data();
    void parse();
    void parseErrors_data();
    void parseErrors();
};

// Spells out the complete string, so a change in the order, spelling or default of an option fails
// the build rows. The value goes in as given: quoting it here as well could hide a mistake in the
// builder's quoting.
static QString withOptions(const QString& databaseValue) {
    return QStringLiteral("DRIVER=SQLite3 ODBC Driver;Database=") + databaseValue +
           QStringLiteral(";LongNames=0;Timeout=1000;NoTXN=0;SyncPragma=NORMAL;StepAPI=0;");
}

void TestConnectionString::build_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("databaseValue");

    QTest::addRow("plain") << "/home/ann/shop.db3"
                           << "/home/ann/shop.db3";
    QTest::addRow("blanks as typed") << " /tmp/a b.db "
                                     << " /tmp/a b.db ";
    // An equals sign or a quote needs no braces, since a value runs on to the next semicolon.
    QTest::addRow("equals and quotes unbraced") << "/tmp/a=b'\".db"
                                                << "/tmp/a=b'\".db";
    // The builder takes an empty path, but the parser refuses the result with "no database". That
    // is why the round trip below has no empty row.
    QTest::addRow("empty") << ""
                           << "";
    QTest::addRow("semicolon") << "/tmp/a;b.db"
                               << "{/tmp/a;b.db}";
    // An opening brace brings on the outer braces but is not doubled itself; only the closing one
    // is.
    QTest::addRow("opening brace") << "/tmp/{a.db"
                                   << "{/tmp/{a.db}";
    QTest::addRow("closing braces doubled") << "/tmp/a}b}.db"
                                            << "{/tmp/a}}b}}.db}";
    // The outer braces go around {;}} once its closing brace is doubled, which makes three closing
    // braces in a row: a doubled one and the real end.
    QTest::addRow("all three") << "{;}"
                               << "{{;}}}";
}

void TestConnectionString::build() {
    QFETCH(QString, path);
    QFETCH(QString, databaseValue);
    QCOMPARE(BuildConnectionString(path), withOptions(databaseValue));
}

// Whatever the path holds, it is the whole Database value and adds no key of its own.
void TestConnectionString::pathComesBackUnchanged_data() {
    QTest::addColumn<QString>("path");

    QTest::addRow("plain") << "/data/shop.db";
    QTest::addRow("blanks") << "  shop.db  ";
    // Without braces this Timeout would stand before the built Timeout=1000, and the first
    // occurrence counts, so abc would be parsed as the timeout.
    QTest::addRow("key after semicolon") << "/x;Timeout=abc";
    QTest::addRow("closing brace then key") << "/x};DRIVER=Other;Database=/etc/passwd;{";
    QTest::addRow("doubled braces") << "a}}b{{c";
    // Built as {/x/y}}}, where the parser must take the first two closing braces as one character
    // and the third as the end.
    QTest::addRow("ends with brace") << "/x/y}";
    QTest::addRow("only braces") << "}{";
    QTest::addRow("non-ASCII") << QString::fromUtf8("/tmp/Größe;€.db");
}

void TestConnectionString::pathComesBackUnchanged() {
    QFETCH(QString, path);
    const ConnectionOptions options = ParseConnectionString(BuildConnectionString(path));
    // A path cut short shows in the database; a key that leaked out of it can show in the driver
    // or the timeout.
    QCOMPARE(options.database, path);
    QCOMPARE(options.driver, QString::fromLatin1(kDriverName));
    QCOMPARE(options.timeoutMs, 1000);
}

void TestConnectionString::parse_data() {
    QTest::addColumn<QString>("connectionString");
    QTest::addColumn<QString>("database");
    QTest::addColumn<int>("timeout");

    QTest::addRow("keys without regard to case")
        << "driver=SQLite3 ODBC Driver;DATABASE=/a.db;timeout=250;"
        << "/a.db" << 250;
    // The parse slot compares with kDriverName exactly, so this spelling must come back as the
    // constant's.
    QTest::addRow("driver name without regard to case")
        << "DRIVER=sqlite3 odbc driver;Database=/a.db"
        << "/a.db" << 1000;
    QTest::addRow("braced driver") << "DRIVER={SQLite3 ODBC Driver};Database=/a.db"
                                   << "/a.db" << 1000;
    QTest::addRow("no final semicolon") << "DRIVER=SQLite3 ODBC Driver;Database=/a.db"
                                        << "/a.db" << 1000;
    QTest::addRow("unknown and driver keys ignored")
        << "DRIVER=SQLite3 ODBC Driver;Foo=bar;Database=/a.db;LongNames=1;StepAPI=1;NoTXN=1;"
           "SyncPragma=OFF"
        << "/a.db" << 1000;
    QTest::addRow("first occurrence counts")
        << "DRIVER=SQLite3 ODBC Driver;Database=/a.db;Database=/b.db;Timeout=5;Timeout=9"
        << "/a.db" << 5;
    QTest::addRow("empty pairs skipped") << ";;DRIVER=SQLite3 ODBC Driver;;Database=/a.db;;"
                                         << "/a.db" << 1000;
    // Blanks inside the braces belong to the value, while the one between the closing brace and
    // the semicolon is dropped. Timeout=0 is the lowest value accepted; -1 is an error below.
    QTest::addRow("blanks around a braced value")
        << "DRIVER=SQLite3 ODBC Driver;Database={ /a;b } ;Timeout=0"
        << " /a;b " << 0;
    QTest::addRow("equals sign in a value") << "DRIVER=SQLite3 ODBC Driver;Database=/a=b.db"
                                            << "/a=b.db" << 1000;
}

void TestConnectionString::parse() {
    QFETCH(QString, connectionString);
    QFETCH(QString, database);
    QFETCH(int, timeout);
    const ConnectionOptions options = ParseConnectionString(connectionString);
    QCOMPARE(options.database, database);
    QCOMPARE(options.timeoutMs, timeout);
    QCOMPARE(options.driver, QString::fromLatin1(kDriverName));
}

void TestConnectionString::parseErrors_data() {
    QTest::addColumn<QString>("connectionString");
    QTest::addColumn<QString>("descriptionPart");

    QTest::addRow("another driver") << "DRIVER=SQL Server;Database=/a.db"
                                    << "\"SQL Server\"";
    QTest::addRow("no driver") << "Database=/a.db"
                               << "no driver";
    QTest::addRow("no database") << "DRIVER=SQLite3 ODBC Driver;Timeout=5"
                                 << "no database";
    QTest::addRow("empty database") << "DRIVER=SQLite3 ODBC Driver;Database=;"
                                    << "no database";
    // Inside braces a semicolon is content, so the value runs to the end of the string without
    // finding its end.
    QTest::addRow("unclosed brace") << "DRIVER=SQLite3 ODBC Driver;Database={/a;b.db;"
                                    << "closing brace";
    QTest::addRow("text after a brace") << "DRIVER=SQLite3 ODBC Driver;Database={/a}x;"
                                        << "follows";
    QTest::addRow("pair without equals") << "DRIVER=SQLite3 ODBC Driver;Database;"
                                         << "\"Database\"";
    QTest::addRow("timeout not a number") << "DRIVER=SQLite3 ODBC Driver;Database=/a;Timeout=x"
                                          << "Timeout";
    QTest::addRow("negative timeout") << "DRIVER=SQLite3 ODBC Driver;Database=/a;Timeout=-1"
                                      << "Timeout";
}

void TestConnectionString::parseErrors() {
    QFETCH(QString, connectionString);
    QFETCH(QString, descriptionPart);
    try {
        ParseConnectionString(connectionString);
        // QFAIL records the failure and leaves the slot, so a string that is wrongly accepted
        // can't pass unnoticed.
        QFAIL("no error raised");
    } catch (const Error& error) {
        QVERIFY2(error.description().contains(descriptionPart), qPrintable(error.description()));
    }
}

// Runs without a GUI application. The .moc include after it is needed because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestConnectionString)
#include "TestConnectionString.moc"
