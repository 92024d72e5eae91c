/*
 * Checks AddTablesToSQLiteListbox, which fills a table list from the schema of the database at a
 * given path and leaves out names with a dollar sign as fourth character. Two databases are built
 * once and shared by the tests, so after every test they are checked to be unchanged. The tests
 * compare the calls and items recorded by the list with the messages recorded by the sink. A fault
 * hook makes single numbered steps fail, to show what the remaining steps still do.
 */
#include <QtTest>

#include "DatabaseGuard.h"
#include "RecordingMessageSink.h"
#include "RecordingTableList.h"
#include "SqliteFixture.h"
#include "core/Procedure.h"
#include "datasource/SQLite.h"

using namespace vantrope;
using namespace vantrope::test;

class TestAddTablesToSQLiteListbox : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void listsNamesInSchemaOrderLeavingOutFourthCharacterDollar();
    void databaseWithoutTablesGivesAnEmptyList();
    void eachCallReplacesTheListFromThePathOfTheMoment();
    void failedOpenStillEmptiesTheListAndIsReportedAlone_data();
    void failedOpenStillEmptiesTheListAndIsReportedAlone();
    void failingStepIsReportedAndTheRestGoesOn_data();
    void failingStepIsReportedAndTheRestGoesOn();

private:
    QTemporaryDir m_dir;
    QString m_names;  // the fixture database with every kind of name
    QString m_empty;
    DatabaseGuards m_databases;
};

// The path under which the steps report. The hook compares it too, so steps of other procedures
// are left to run.
static constexpr char kPath[] = "SQLite.AddTablesToSQLiteListbox";

// Tables come first and views last, each group in order of creation. Of the fifteen names in the
// fixture, five have "$" as fourth character ("abc$", "abc$x", "abc$v", "Grö$e", "😀ab$"), which
// leaves these ten.
static const QStringList kListed = {
    "plain",
    "$abc",
    "ab$",
    "abcd$",
    "a$bc$",
    "ab",
    "x",
    QString::fromUtf8("Größe$"),
    QString::fromUtf8("😀a$b"),
    "view$",
};
// One row for each CREATE statement in initTestCase(), listed or not. A name added there must be
// counted here as well.
static const int kSchemaRows = 15;

// Counts the open descriptors of this process. A descriptor that the listing itself opens is in
// every count, so only the difference between two calls means anything. QDir::System takes in
// entries that lead to sockets, pipes and devices.
static int openFileCount() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files).size());
}

void TestAddTablesToSQLiteListbox::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_names = m_dir.filePath(QStringLiteral("names.db"));
    // "Grö$e" has "$" as its fourth character, though not as its fourth byte; "😀ab$" too,
    // though not as its fourth UTF-16 unit, which "😀a$b" has as its fourth.
    QVERIFY(m_databases.create(m_names, QString::fromUtf8(R"(
        CREATE TABLE plain(a);
        CREATE TABLE "abc$"(a);
        CREATE TABLE "abc$x"(a);
        CREATE VIEW "abc$v" AS SELECT 1;
        CREATE TABLE "$abc"(a);
        CREATE TABLE "ab$"(a);
        CREATE TABLE "abcd$"(a);
        CREATE VIEW "view$" AS SELECT 1;
        CREATE TABLE "a$bc$"(a);
        CREATE TABLE ab(a);
        CREATE TABLE x(a);
        CREATE TABLE "Grö$e"(a);
        CREATE TABLE "Größe$"(a);
        CREATE TABLE "😀a$b"(a);
        CREATE TABLE "😀ab$"(a);
    )")));
    m_empty = m_dir.filePath(QStringLiteral("empty.db"));
    // Setting user_version makes SQLite write its header page. Without a write the file would stay
    // at zero bytes and not be a database with no tables.
    QVERIFY(m_databases.create(m_empty, QStringLiteral("PRAGMA user_version = 1;")));
    m_databases.keepAll();
}

void TestAddTablesToSQLiteListbox::cleanup() {
    Procedure::setFaultHook({});
    VERIFY_DATABASES_UNCHANGED(m_databases);
}

void TestAddTablesToSQLiteListbox::listsNamesInSchemaOrderLeavingOutFourthCharacterDollar() {
    RecordingTableList list;
    RecordingMessageSink sink;
    AddTablesToSQLiteListbox(list, FixedDatabasePath(m_names), sink);
    QCOMPARE(list.items, kListed);
    QCOMPARE(sink.all, QStringList());
}

void TestAddTablesToSQLiteListbox::databaseWithoutTablesGivesAnEmptyList() {
    RecordingTableList list;
    // Put in directly and not through addItem, so that it leaves no entry in calls.
    list.items << QStringLiteral("old");
    RecordingMessageSink sink;
    AddTablesToSQLiteListbox(list, FixedDatabasePath(m_empty), sink);
    QCOMPARE(list.calls, QStringList{"clear"});
    QCOMPARE(list.items, QStringList());
    QCOMPARE(sink.all, QStringList());
}

void TestAddTablesToSQLiteListbox::eachCallReplacesTheListFromThePathOfTheMoment() {
    const QString other = m_dir.filePath(QStringLiteral("other.db"));
    QVERIFY(m_databases.create(other, QStringLiteral("CREATE TABLE b(a); CREATE TABLE a(a);")));
    const QByteArray bytes = fileBytes(m_names);
    // Counted before the first call, so that a file left open by one of the three calls shows at
    // the end.
    const int files = openFileCount();

    RecordingTableList list;
    RecordingMessageSink sink;
    EditablePath path;
    path.text = m_names;
    AddTablesToSQLiteListbox(list, path, sink);
    // The second call with the same path must replace the ten names, not append them again.
    AddTablesToSQLiteListbox(list, path, sink);
    QCOMPARE(list.items, kListed);
    QCOMPARE(list.calls.count(QStringLiteral("clear")), 2);

    path.text = other;
    AddTablesToSQLiteListbox(list, path, sink);
    // "b" was created before "a", so this order also shows that the names are not sorted.
    QCOMPARE(list.items, (QStringList{"b", "a"}));
    QCOMPARE(sink.all, QStringList());
    QCOMPARE(openFileCount(), files);
    QCOMPARE(fileBytes(m_names), bytes);
}

void TestAddTablesToSQLiteListbox::failedOpenStillEmptiesTheListAndIsReportedAlone_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("content");  // empty: no file at all
    QTest::addColumn<QString>("openError");

    // The test fills in %1, because the temporary folder's name is known only at run time.
    QTest::addRow("missing file") << "missing.db"
                                  << "" << QString("The database file \"%1\" does not exist.");
    QTest::addRow("not a database") << "notes.txt"
                                    << "some notes\n"
                                    << QString("file is not a database");
}

void TestAddTablesToSQLiteListbox::failedOpenStillEmptiesTheListAndIsReportedAlone() {
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(QString, openError);
    const QString path = m_dir.filePath(name);
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
        file.close();
    }
    m_databases.watch(path);
    RecordingTableList list;
    list.items << QStringLiteral("old");
    RecordingMessageSink sink;
    AddTablesToSQLiteListbox(list, FixedDatabasePath(path), sink);

    QCOMPARE(list.calls, QStringList{"clear"});
    QCOMPARE(list.items, QStringList());
    const QString p = QString::fromLatin1(kPath);
    QCOMPARE(sink.reportSummaries(),
             (QStringList{
                 p + "@104: " + (openError.contains("%1") ? openError.arg(path) : openError),
             }));
    QCOMPARE(sink.messages, QStringList());
}

// The hook fails the chosen step every time it is reached, as a broken operation would.
void TestAddTablesToSQLiteListbox::failingStepIsReportedAndTheRestGoesOn_data() {
    QTest::addColumn<int>("failing");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QList<int>>("reportedLines");

    // The list still ends up empty here: the clear runs even when creating the connection failed,
    // or "old" would remain.
    QTest::addRow("100 create") << 100 << QStringList() << QList<int>{100};
    QTest::addRow("102 cursor location") << 102 << kListed << QList<int>{102};
    QTest::addRow("104 open") << 104 << QStringList() << QList<int>{104};
    // With the clear failing, "old" stays and the new names are added after it.
    QTest::addRow("106 clear") << 106 << QStringList{"old"} + kListed << QList<int>{106};
    QTest::addRow("108 schema") << 108 << QStringList() << QList<int>{108};
    // A failed test counts as true, which at this line ends the loop before the first name, with
    // one report.
    QTest::addRow("110 loop test") << 110 << QStringList() << QList<int>{110};
    // The dollar test is reached once for each schema row. As a failed test counts as true, every
    // name is added, including the five normally left out.
    QList<int> everyRow112(kSchemaRows, 112);
    const QStringList everyName{"plain",
                                "abc$",
                                "abc$x",
                                "$abc",
                                "ab$",
                                "abcd$",
                                "a$bc$",
                                "ab",
                                "x",
                                QString::fromUtf8("Grö$e"),
                                QString::fromUtf8("Größe$"),
                                QString::fromUtf8("😀a$b"),
                                QString::fromUtf8("😀ab$"),
                                "abc$v",
                                "view$"};
    QTest::addRow("112 dollar test") << 112 << everyName << everyRow112;
    // Ten names pass the dollar test and each add fails, so there are ten reports and no items.
    QTest::addRow("114 add") << 114 << QStringList() << QList<int>(kListed.size(), 114);
    // A failed move must end the loop. Going on would read "plain" again without end.
    QTest::addRow("116 move next") << 116 << QStringList{"plain"} << QList<int>{116};
    QTest::addRow("118 close record set") << 118 << kListed << QList<int>{118};
    QTest::addRow("120 close connection") << 120 << kListed << QList<int>{120};
}

void TestAddTablesToSQLiteListbox::failingStepIsReportedAndTheRestGoesOn() {
    QFETCH(int, failing);
    QFETCH(QStringList, items);
    QFETCH(QList<int>, reportedLines);
    // The step number is captured by value because the hook stays set until cleanup(), when this
    // function's locals are gone.
    Procedure::setFaultHook([failing](const QString& path, int line) -> std::optional<QString> {
        if (path == QLatin1String(kPath) && line == failing) {
            return QStringLiteral("injected");
        }
        return std::nullopt;
    });
    const int files = openFileCount();

    RecordingTableList list;
    list.items << QStringLiteral("old");
    RecordingMessageSink sink;
    AddTablesToSQLiteListbox(list, FixedDatabasePath(m_names), sink);

    QCOMPARE(list.items, items);
    QList<int> lines;
    for (const QString& summary : sink.reportSummaries()) {
        QVERIFY2(summary.startsWith(QLatin1String(kPath) + QLatin1Char('@')), qPrintable(summary));
        // From "SQLite.AddTablesToSQLiteListbox@112: injected" the first cut leaves "112:
        // injected" and the second "112".
        lines << summary.section(QLatin1Char('@'), 1).section(QLatin1Char(':'), 0, 0).toInt();
    }
    QCOMPARE(lines, reportedLines);
    QVERIFY(sink.reportSummaries().first().endsWith(QStringLiteral(": injected")));
    // This holds for the rows 118 and 120 too: a step failed by the hook is not run, yet the files
    // are closed once the call has returned.
    QCOMPARE(openFileCount(), files);
}

QTEST_GUILESS_MAIN(TestAddTablesToSQLiteListbox)
#include "TestAddTablesToSQLiteListbox.moc"
