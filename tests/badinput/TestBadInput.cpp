#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <optional>

#include "Corpus.h"
#include "DatabaseGuard.h"
#include "ExportFakes.h"
#include "FrontDoors.h"
#include "PageFixture.h"
#include "WorkbookReader.h"
#include "datasource/SQLite.h"
#include "pages/Form1.h"
#include "pages/Wizard.h"
#include "shell/AppTitle.h"

using namespace vantrope;
using namespace vantrope::test;

namespace {

constexpr char kListing[] = "SQLite.AddTablesToSQLiteListbox";
constexpr char kFinish[] = "Form2.PushButton5_Click";
// The lock holder keeps the database for longer than the connection string's Timeout (1000 ms);
// an open must give up after about that long.
constexpr qint64 kTimeoutMs = 1000;

// One bad input and what each way in must say about it. "%1" in a text stands for the path.
struct Case {
    const char* input;
    bool opens;                // the data layer opens it
    bool probe;                // OpenSQLiteDatabase (and so "Test Connection") says yes
    const char* openError;     // the data layer's description when it does not open
    const char* cliReason;     // vantrope-export's reason, when its lookup refuses first
    QStringList exportFaults;  // "line: description" of an export that opens
};

const QList<Case>& cases() {
    static const QList<Case> all{
        {"shop", true, true, "", nullptr, {}},
        {"empty file",
         false,
         false,
         "The file \"%1\" is empty: it is not an SQLite database.",
         nullptr,
         {}},
        {"text file", false, false, "file is not a database", nullptr, {}},
        {"image", false, false, "file is not a database", nullptr, {}},
        {"folder", false, false, "\"%1\" is a folder, not a database file.", nullptr, {}},
        // A dot-file is a hidden file: the lookup turns it away, the data layer reads it.
        {"hidden file",
         true,
         false,
         "",
         "\"%1\" is a hidden file; the program opens visible files only.",
         {}},
        {"dangling link",
         false,
         false,
         "The database file \"%1\" does not exist.",
         "There is no file named \"%1\".",
         {}},
        {"newline in name", true, true, "", nullptr, {}},
        {"NUL in path",
         false,
         false,
         "The database path holds a NUL character, which no file name can hold.",
         nullptr,
         {}},
        {"path of 1,000 characters",
         false,
         false,
         "The path of the database file is 1000 bytes long; SQLite opens files by paths of up "
         "to 512 bytes (unable to open database file: No such file or directory).",
         nullptr,
         {}},
        {"path of 5,000 characters",
         false,
         false,
         "The path of the database file is too long for the file system (5029 characters): "
         "\"%1\"",
         "There is no file named \"%1\".",
         {}},
        {"truncated after the first page",
         false,
         false,
         "database disk image is malformed",
         nullptr,
         {}},
        // The rows before the damage are written; the damage is told once, at the move that
        // reaches it, and the next table is still written.
        {"noise page",
         true,
         true,
         "",
         nullptr,
         {"202: Table \"ledger\", row 18: database disk image is malformed"}},
        {"bad schema",
         false,
         false,
         "malformed database schema (t) - incomplete input",
         nullptr,
         {}},
        {"locked",
         false,
         false,
         "The database is locked by another program, which did not let go within 1000 ms "
         "(database is locked).",
         nullptr,
         {}},
        {"hot journal",
         false,
         false,
         "The database was left half written by a program that stopped before it had finished; "
         "its -journal file holds what puts it back. Open it once with a program that may "
         "write to it; this one only reads (attempt to write a readonly database).",
         nullptr,
         {}},
        {"view over a dropped table",
         true,
         true,
         "",
         nullptr,
         {"140: Table \"orphan\": no such table: main.dropped"}},
        {"2,000 columns", true, true, "", nullptr, {}},
        {"long and odd values",
         true,
         true,
         "",
         nullptr,
         {"198: Table \"texts\", cell at row 3, column 2 (\"v\") of sheet \"texts\": The text is "
          "longer than the 32,767 characters a cell can hold."}},
    };
    return all;
}

const Case* findCase(const QString& input) {
    for (const Case& c : cases()) {
        if (input == QLatin1String(c.input)) {
            return &c;
        }
    }
    return nullptr;
}

QString withPath(const char* text, const QString& path) {
    QString out = QString::fromUtf8(text);
    return out.contains(QLatin1String("%1")) ? out.arg(path) : out;
}

}  // namespace

// Every bad input through every way into the database: the probe, "Test Connection", the
// table listing, the export run and vantrope-export. Each says what the user sees, ends, and
// leaves the database as it was.
class TestBadInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void probe_data() { addCases(); }
    void probe();
    void testConnection_data() { addCases(); }
    void testConnection();
    void listing_data() { addCases(); }
    void listing();
    void exportRun_data() { addCases(); }
    void exportRun();
    void exporter_data() { addCases(); }
    void exporter();

    void damagedTableKeepsTheRowsBeforeTheDamage();
    void extremeValuesAreWritten();
    void allColumnsOfAWideTable();
    void fileChangedUnderTheExport_data();
    void fileChangedUnderTheExport();

private:
    void addCases();
    QString typed() const { return m_corpus.typed(QString::fromUtf8(m_case->input)); }
    QStringList ticked() const;
    // Guards the file the input names (for a NUL, the file before the NUL), takes the lock
    // when the input asks for it; false when the input could not be set up.
    bool prepare();
    void checkWaitedForTheLock(const QElapsedTimer& clock) const;

    Corpus m_corpus;
    const Case* m_case = nullptr;
    std::optional<DatabaseGuard> m_guard;
    std::unique_ptr<CorpusChild> m_lockHolder;
};

void TestBadInput::initTestCase() {
    QVERIFY(m_corpus.build());
}

void TestBadInput::init() {
    m_case = nullptr;
    if (QTest::currentDataTag() != nullptr) {
        m_case = findCase(QString::fromUtf8(QTest::currentDataTag()));
    }
}

void TestBadInput::cleanup() {
    if (m_guard) {
        VERIFY_DATABASE_UNCHANGED(*m_guard);  // while the lock holder still holds its lock
    }
    m_guard.reset();
    m_lockHolder.reset();
}

void TestBadInput::addCases() {
    QTest::addColumn<bool>("unused");
    for (const Case& c : cases()) {
        QTest::addRow("%s", c.input) << true;
    }
}

QStringList TestBadInput::ticked() const {
    const QStringList tables = m_corpus.tables(QString::fromUtf8(m_case->input));
    return tables.isEmpty() ? QStringList{QStringLiteral("t")} : tables;
}

bool TestBadInput::prepare() {
    if (m_case == nullptr) {
        qWarning("no case for this row");
        return false;
    }
    QString guarded =
        m_corpus.entry(QString::fromUtf8(m_case->input)).value(QLatin1String("path")).toString();
    if (guarded.isEmpty()) {
        const QString text = typed();
        guarded = text.left(text.indexOf(QChar(0)));  // the file a truncated name would open
    }
    if (QLatin1String(m_case->input) == QLatin1String("locked")) {
        m_lockHolder = std::make_unique<CorpusChild>();
        if (!m_lockHolder->start({QStringLiteral("lock"), guarded}, "locked")) {
            return false;
        }
    }
    if (QFileInfo(guarded).isFile() || QFileInfo(guarded).isSymLink()) {
        m_guard.emplace(guarded);
    }
    return true;
}

void TestBadInput::checkWaitedForTheLock(const QElapsedTimer& clock) const {
    if (m_lockHolder) {
        QVERIFY2(clock.elapsed() >= kTimeoutMs * 8 / 10,
                 qPrintable(QStringLiteral("gave up after %1 ms").arg(clock.elapsed())));
    }
}

void TestBadInput::probe() {
    QVERIFY(prepare());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(OpenSQLiteDatabase(typed()), m_case->probe);
    checkWaitedForTheLock(clock);
}

void TestBadInput::testConnection() {
    QVERIFY(prepare());
    PageFixture fixture;
    QVERIFY(fixture.isValid());
    SetAppTitle();
    Wizard wizard(fixture.options());
    wizard.start();
    wizard.form1().findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(typed());
    QElapsedTimer clock;
    clock.start();
    wizard.form1().findChild<QPushButton*>(QStringLiteral("PushButton3"))->click();
    QCOMPARE(fixture.all(), QStringList{m_case->probe ? QStringLiteral("Connection successful.")
                                                      : QStringLiteral("Could not connect.")});
    // The same reason as vantrope-export gives, as the box's details.
    const char* reason = m_case->probe                  ? ""
                         : m_case->cliReason != nullptr ? m_case->cliReason
                                                        : m_case->openError;
    QCOMPARE(fixture.boxes.at(0).details, withPath(reason, typed()));
    // The lookup turns a hidden file away before any open.
    if (m_case->cliReason == nullptr) {
        checkWaitedForTheLock(clock);
    }
}

void TestBadInput::listing() {
    QVERIFY(prepare());
    QElapsedTimer clock;
    clock.start();
    const ListingOutcome outcome = runListing(typed());
    checkWaitedForTheLock(clock);
    if (m_case->opens) {
        QCOMPARE(outcome.tables, m_corpus.tables(QString::fromUtf8(m_case->input)));
        QCOMPARE(outcome.reports, QStringList());
        return;
    }
    // The failed open alone, in the report format, and the list emptied.
    const QString path = QString::fromLatin1(kListing);
    QCOMPARE(outcome.tables, QStringList());
    QCOMPARE(outcome.reports,
             (QStringList{path + QStringLiteral("@104: ") + withPath(m_case->openError, typed())}));
}

void TestBadInput::exportRun() {
    QVERIFY(prepare());
    const QStringList tables = ticked();
    QElapsedTimer clock;
    clock.start();
    const ExportOutcome outcome = runExport(typed(), tables);
    checkWaitedForTheLock(clock);

    const QString path = QString::fromLatin1(kFinish) + QLatin1Char('@');
    QStringList expected;
    if (m_case->opens) {
        for (const QString& fault : m_case->exportFaults) {
            expected << path + fault;
        }
    } else {
        // Said once: no table can be read, so no workbook is made, and the run ends as usual.
        expected << path + QStringLiteral("114: ") + withPath(m_case->openError, typed());
    }
    QCOMPARE(outcome.reports, expected);
    QCOMPARE(outcome.messages, QStringList{QStringLiteral("Done.")});
    QVERIFY(!outcome.isExporting);
    QStringList sheets = m_case->opens ? tables : QStringList();
    std::reverse(sheets.begin(), sheets.end());
    QCOMPARE(sheetNamesOf(outcome.workbook), sheets);
}

void TestBadInput::exporter() {
    if (typed().contains(QChar(0))) {
        QSKIP("a command line argument cannot hold a NUL");
    }
    QVERIFY(prepare());
    const QTemporaryDir out;
    const QString workbook = out.filePath(QStringLiteral("out.xlsx"));
    QElapsedTimer clock;
    clock.start();
    const ProcessOutcome outcome = runExporterProcess({typed(), QStringLiteral("-o"), workbook});
    if (m_case->cliReason == nullptr) {
        checkWaitedForTheLock(clock);
    }
    const bool opens = m_case->opens && m_case->cliReason == nullptr;
    if (!opens) {
        const char* reason = m_case->cliReason != nullptr ? m_case->cliReason : m_case->openError;
        QCOMPARE(outcome.err, QStringLiteral("vantrope-export: Could not connect.\n") +
                                  withPath(reason, typed()) + QLatin1Char('\n'));
        QCOMPARE(outcome.code, 2);
        QVERIFY(!QFile::exists(workbook));
        return;
    }
    QCOMPARE(outcome.code, m_case->exportFaults.isEmpty() ? 0 : 1);
    for (const QString& fault : m_case->exportFaults) {
        const QString description = fault.mid(fault.indexOf(QLatin1Char(' ')) + 1);
        const QString line = fault.left(fault.indexOf(QLatin1Char(':')));
        QVERIFY2(outcome.err.contains(QStringLiteral("vantrope-export: Application Error: ") +
                                      description + QStringLiteral("\nin Corvessa2021/08/31.") +
                                      QLatin1String(kFinish) + QStringLiteral(" at line ") + line),
                 qPrintable(outcome.err));
    }
    QVERIFY2(outcome.err.endsWith(
                 QStringLiteral("Done.\nThe workbook was written to \"%1\".\n").arg(workbook)),
             qPrintable(outcome.err));
    QCOMPARE(sheetNamesOf(readWorkbook(workbook)).size(), ticked().size());
}

void TestBadInput::damagedTableKeepsTheRowsBeforeTheDamage() {
    const QString input = QStringLiteral("noise page");
    const int failRow = m_corpus.entry(input).value(QLatin1String("failRow")).toInt();
    QVERIFY2(failRow > 2, "the damage must come after some rows");
    DatabaseGuard guard(m_corpus.typed(input));
    const ExportOutcome outcome = runExport(m_corpus.typed(input), m_corpus.tables(input));
    VERIFY_DATABASE_UNCHANGED(guard);

    QCOMPARE(outcome.reports.size(), 1);
    // Sheets read after, ledger, before.
    const QJsonArray ledger = sheetRowsOf(outcome.workbook, 1);
    QCOMPARE(ledger.size(), failRow);  // the header and rows 1 to failRow - 1
    for (int row = 1; row < failRow; ++row) {
        QCOMPARE(ledger.at(row).toArray().at(0).toInt(), row);
    }
    QCOMPARE(sheetRowsOf(outcome.workbook, 0),
             (QJsonArray{QJsonArray{QStringLiteral("b")}, QJsonArray{QStringLiteral("three")}}));
    QCOMPARE(sheetRowsOf(outcome.workbook, 2).size(), 3);
}

void TestBadInput::extremeValuesAreWritten() {
    const QString input = QStringLiteral("long and odd values");
    DatabaseGuard guard(m_corpus.typed(input));
    const ExportOutcome outcome = runExport(m_corpus.typed(input), m_corpus.tables(input));
    VERIFY_DATABASE_UNCHANGED(guard);
    QCOMPARE(outcome.reports.size(), 1);  // the text of 32,768 characters only

    // Sheets read numbers, odd, texts.
    const QJsonArray texts = sheetRowsOf(outcome.workbook, 2);
    QCOMPARE(texts.size(), 4);
    QCOMPARE(texts.at(1).toArray().at(1).toString().size(), 32767);
    QCOMPARE(texts.at(2).toArray().at(1), QJsonValue());  // refused, left empty
    QCOMPARE(texts.at(3).toArray().at(1).toString(), QStringLiteral("still written"));

    const QJsonArray odd = sheetRowsOf(outcome.workbook, 1);
    QCOMPARE(odd.size(), 6);
    const QChar replacement(0xFFFD);
    for (int row = 3; row <= 5; ++row) {  // lone surrogates, invalid and cut sequences
        const QString text = odd.at(row).toArray().at(1).toString();
        QVERIFY2(text.startsWith(QLatin1Char('a')) && text.contains(replacement), qPrintable(text));
    }

    QMap<QString, QString> numbers;
    for (const QJsonValue& row : sheetRowsOf(outcome.workbook, 0)) {
        const QJsonArray cells = row.toArray();
        numbers.insert(cells.at(0).toString(), cells.at(1).toVariant().toString());
    }
    QCOMPARE(numbers.value(QStringLiteral("max int")), QStringLiteral("9223372036854775807"));
    QCOMPARE(numbers.value(QStringLiteral("min int")), QStringLiteral("-9223372036854775808"));
    QCOMPARE(numbers.value(QStringLiteral("+inf")), QStringLiteral("Infinity"));
    QCOMPARE(numbers.value(QStringLiteral("-inf")), QStringLiteral("-Infinity"));
    QVERIFY(numbers.value(QStringLiteral("max real")).startsWith(QStringLiteral("1.797693134862")));
    QVERIFY(numbers.value(QStringLiteral("denormal")).startsWith(QStringLiteral("4.9")) ||
            numbers.value(QStringLiteral("denormal")).startsWith(QStringLiteral("5e-324")));
}

void TestBadInput::allColumnsOfAWideTable() {
    const QString input = QStringLiteral("2,000 columns");
    DatabaseGuard guard(m_corpus.typed(input));
    const ExportOutcome outcome = runExport(m_corpus.typed(input), m_corpus.tables(input));
    VERIFY_DATABASE_UNCHANGED(guard);
    QCOMPARE(outcome.reports, QStringList());
    const QJsonArray rows = sheetRowsOf(outcome.workbook, 0);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).toArray().size(), 2000);
    QCOMPARE(rows.at(0).toArray().at(1999).toString(), QStringLiteral("c2000"));
    QCOMPARE(rows.at(1).toArray().at(1999).toInt(), 2000);
    QCOMPARE(rows.at(2).toArray().at(1999).toString(), QStringLiteral("v2000"));
}

void TestBadInput::fileChangedUnderTheExport_data() {
    QTest::addColumn<bool>("cut");  // else removed
    QTest::addColumn<QStringList>("reports");
    QTest::addRow("removed") << false << QStringList();
    QTest::addRow("cut to its first page")
        << true
        << QStringList{
               QStringLiteral("Form2.PushButton5_Click@140: Table \"second\": database disk "
                              "image is malformed")};
}

// The file is removed or cut short while the first table is read (no guard: the test changes
// it). A removed file stays readable to the connection that has it open. Counting the rows has
// brought the first table's pages into the cache, so it is still written whole from there; the
// next table fails once, at its query, and the run comes to its end.
void TestBadInput::fileChangedUnderTheExport() {
    QFETCH(bool, cut);
    QFETCH(QStringList, reports);
    ExportFixture fixture;
    QVERIFY(fixture.makeDatabase(QStringLiteral(R"(
        PRAGMA page_size = 1024;
        CREATE TABLE first(n INTEGER, pad TEXT);
        WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 300)
        INSERT INTO first SELECT i, printf('%050d', i) FROM k;
        CREATE TABLE second(n INTEGER, pad TEXT);
        INSERT INTO second SELECT n, pad FROM first;
    )")));
    fixture.tick({QStringLiteral("first"), QStringLiteral("second")});
    const int changeAtRow = 100;
    fixture.yielder.onYield = [&](int count) {
        if (count == 2 + 3 * changeAtRow) {  // two header cells, then three yields a row
            if (cut) {
                QVERIFY(QFile::resize(fixture.databasePath, 1024));
            } else {
                QVERIFY(QFile::remove(fixture.databasePath));
            }
        }
    };
    fixture.run();
    fixture.databases.forget();
    QCOMPARE(fixture.sink.reportSummaries(), reports);
    QCOMPARE(fixture.sink.messages, QStringList{QStringLiteral("Done.")});
    QVERIFY(!fixture.isExporting);
    const QJsonObject book = fixture.readBack();
    QCOMPARE(sheetNamesOf(book), (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
    QCOMPARE(sheetRowsOf(book, 1).size(), 301);
    QCOMPARE(sheetRowsOf(book, 0).size(), cut ? 0 : 301);
}

QTEST_MAIN(TestBadInput)
#include "TestBadInput.moc"
