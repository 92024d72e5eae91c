/*
 * Runs the command line in this process against small databases in a temporary folder and checks
 * the exit status, the two streams and the workbook. The inputs are built once; test rows name
 * them by placeholders in braces, which become real paths just before a run. Most runs write to
 * one shared output name, so the cleanup after each row removes that file and checks that the
 * databases did not change. Failures and changes by other programs are staged through the fault
 * hook of Procedure, which is told of the steps of a run as they are reached.
 */
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>
#include <optional>

#include "DatabaseGuard.h"
#include "InProcessExporter.h"
#include "SqliteFixture.h"
#include "WorkbookReader.h"
#include "cli/Exporter.h"
#include "core/Procedure.h"
#include "export/ExportRun.h"
#include "export/RunTexts.h"

using namespace vantrope;
using namespace vantrope::test;

namespace {

// Two rows of customers and one of orders, with non-ASCII names that must come through unchanged.
// customers is created first, and the tests expect the later table in front: a full export gives
// the sheets orders, customers.
const char kShopSql[] =
    "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT);\n"
    "INSERT INTO customers VALUES (1, 'Zoë Müller'), (2, '山田 花子');\n"
    "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER, total REAL);\n"
    "INSERT INTO orders VALUES (10, 1, 12.5);\n";

// Listing order: tables as the schema holds them (internal ones too), then views; a name whose
// fourth character is "$" is left out.
const char kListingSql[] =
    "CREATE TABLE zebra (a);\n"
    "CREATE VIEW early_view AS SELECT 1 AS one;\n"
    "CREATE TABLE apple (id INTEGER PRIMARY KEY AUTOINCREMENT, b);\n"
    "CREATE TABLE \"abc$hidden\" (x);\n"
    "CREATE TABLE \"ab$\" (x);\n"
    "CREATE TABLE \"$abc\" (x);\n"
    "CREATE TABLE \"[Archived] Orders 2019\" (x);\n"
    "CREATE TABLE \"Zoë's \"\"quoted\"\" table\" (x);\n"
    "CREATE VIEW another_view AS SELECT * FROM zebra;\n"
    "INSERT INTO apple (b) VALUES ('kept');\n";

// Stands in for the spreadsheet program: records the file it was given.
const char kStubProgram[] =
    "#!/bin/sh\n"
    "for last; do :; done\n"
    "printf '%s\\n' \"$last\" > \"$(dirname \"$0\")/handed-over.txt.partial\"\n"
    "mv \"$(dirname \"$0\")/handed-over.txt.partial\" \"$(dirname \"$0\")/handed-over.txt\"\n";

}  // namespace

// The rows can run in any order or alone, because the inputs come from initTestCase() and
// cleanup() takes away what a row left in the shared output name. A new test that writes elsewhere
// in the folder needs a file name of its own.
class TestExporter : public QObject {
    Q_OBJECT

private:
    // Declared before m_databases, so it is destroyed after it: the folder, which is deleted with
    // all it holds, outlives the guards of the files in it.
    QTemporaryDir m_dir;
    // cleanup() checks these files after every row. A test that has its database rewritten on
    // purpose makes it with createDatabase() instead, as aChangeUnderTheReadLeavesTheOutputFile()
    // does.
    DatabaseGuards m_databases;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // {shop}, {out} and friends in test rows stand for files of the test folder.
    QStringList expand(QStringList args) const {
        // The replacement works inside an argument too, so "--output={out}" and "A=ATTACH '{shop}'
        // AS other" are filled in like a bare "{out}". The list is the function's own copy, and
        // the test row keeps its placeholders.
        for (QString& arg : args) {
            arg.replace(QStringLiteral("{shop}"), path(QStringLiteral("shop.db3")))
                .replace(QStringLiteral("{empty}"), path(QStringLiteral("empty.db3")))
                .replace(QStringLiteral("{text}"), path(QStringLiteral("notes.txt")))
                .replace(QStringLiteral("{hidden}"), path(QStringLiteral(".hidden.db3")))
                .replace(QStringLiteral("{folder}"), path(QStringLiteral("folder.db3")))
                .replace(QStringLiteral("{missing}"), path(QStringLiteral("missing.db3")))
                .replace(QStringLiteral("{listing}"), path(QStringLiteral("listing.db3")))
                .replace(QStringLiteral("{queries}"), path(QStringLiteral("queries.sql")))
                .replace(QStringLiteral("{badqueries}"), path(QStringLiteral("bad queries.sql")))
                .replace(QStringLiteral("{latin1queries}"), path(QStringLiteral("latin1.sql")))
                .replace(QStringLiteral("{nulqueries}"), path(QStringLiteral("nul.sql")))
                .replace(QStringLiteral("{out}"), path(QStringLiteral("out.xlsx")));
        }
        return args;
    }
    // {out} in an expected-output pattern: the output file's absolute path.
    QString expandPattern(QString pattern) const {
        // The path goes into a regular expression, so it is escaped: the "." of out.xlsx would
        // otherwise match any character, and a special character in the folder's name would change
        // the pattern. This has to happen before the pattern is compiled.
        return pattern.replace(QStringLiteral("{out}"),
                               QRegularExpression::escape(path(QStringLiteral("out.xlsx"))));
    }

    // Replaces a file that is already there. A failed check leaves only this function: the failure
    // is recorded, but the calling test goes on.
    void writeFile(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // bytes.size() counts a NUL like any other byte, which nul.sql depends on.
        QCOMPARE(file.write(bytes), bytes.size());
    }

private slots:
    // QtTest calls this once, before the first test. Every file that expand() can name is made
    // here, except {missing}, which must not exist, and {out}, which the runs write.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_databases.create(path(QStringLiteral("shop.db3")), QString::fromUtf8(kShopSql)));
        // The same content as shop.db3, so that a refusal can only come from the name with its
        // leading dot.
        QVERIFY(
            m_databases.create(path(QStringLiteral(".hidden.db3")), QString::fromUtf8(kShopSql)));
        // Setting user_version makes SQLite write its header page. The file is a real database
        // without a table, not a file of zero bytes.
        QVERIFY(m_databases.create(path(QStringLiteral("empty.db3")),
                                   QStringLiteral("PRAGMA user_version = 1;")));
        QVERIFY(m_databases.create(path(QStringLiteral("listing.db3")),
                                   QString::fromUtf8(kListingSql)));
        QFile text(path(QStringLiteral("notes.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("Not a database, just some notes that are long enough to look like a file.\n");
        // Closing writes out the buffered text, so the file has its final content when watch() is
        // given it.
        text.close();
        // Opening a file that turns out to be no database must leave it unchanged as well.
        m_databases.watch(path(QStringLiteral("notes.txt")));
        m_databases.keepAll();
        // The folder has a database's suffix, so the run has to look at what the name stands for
        // and not at how it ends.
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.db3")));
        // Mixes CRLF and LF line ends. The third and fourth lines are indented and belong to
        // First, although "WHERE id = 1" holds an equals sign. In the last line only the first "="
        // ends the name: Second is the query SELECT 'a=b' AS "=", whose header is "=" and whose
        // one row is "a=b".
        writeFile(QStringLiteral("queries.sql"),
                  "# Laid out over lines, as a long query would be.\r\n"
                  "First = SELECT name\r\n"
                  "          FROM customers\r\n"
                  "\tWHERE id = 1\r\n"
                  "\r\n"
                  "Second=SELECT 'a=b' AS \"=\"\n");
        // The faulty line is the third of the file, and the message is expected to say so: the
        // comment line counts.
        writeFile(QStringLiteral("bad queries.sql"), "Good=SELECT 1\n# fine\njust words\n");
        // The byte e9 is an accented e in Latin-1. In UTF-8 it would begin a sequence of three
        // bytes, and the quote after it cannot continue one, so the file is not valid UTF-8.
        writeFile(QStringLiteral("latin1.sql"), "Cafe=SELECT 'caf\xe9' AS name\n");
        // SQLite would read the statement up to the NUL only.
        writeFile(QStringLiteral("nul.sql"), QByteArray("Hidden=SELECT 1 AS one\0; junk\n", 30));
    }

    // QtTest calls this after every test function and after each of its data rows, also when the
    // row failed.
    void cleanup() {
        // The hooks capture variables of the test function by reference, and those are gone once
        // it has returned. No step may run before the hook is taken away.
        Procedure::setFaultHook({});
        // This must come before the removal below. It treats the file as a workbook, so a test
        // that leaves something else under this name removes it itself.
        keepWorkbook(path(QStringLiteral("out.xlsx")));
        QFile::remove(path(QStringLiteral("out.xlsx")));
        // Checked last, so that the shared output is gone for the next row even when this check
        // fails.
        VERIFY_DATABASES_UNCHANGED(m_databases);
    }

    // In these rows 0 means that the request was carried out, 2 that the arguments or the input
    // were refused, and 3 that there was nothing to export. Only the err column goes through
    // expandPattern(), so {out} cannot be used in the out column.
    void argumentsAndExitCodes_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");  // regular expressions over the whole stream
        QTest::addColumn<QString>("err");
        QTest::addColumn<bool>("writesOutput");

        // What arg() puts in for %1 is the start of a message and is itself read as a regular
        // expression. Rows whose message holds parentheses or brackets therefore escape them.
        const QString usage =
            QStringLiteral("^vantrope-export: %1.*\nTry 'vantrope-export --help'.*\n$");
        QTest::addRow("help")
            << QStringList{"--help"} << 0
            << "^Usage: vantrope-export \\[options\\] DATABASE\n.*--table <NAME>.*"
               "Exit status:.*"
            << "^$" << false;
        // Neither the missing database nor the output name is looked at: the run ends with 0 and
        // no file.
        QTest::addRow("help wins over the rest")
            << QStringList{"-h", "-o", "{out}", "{missing}"} << 0 << "^Usage: "
            << "^$" << false;
        QTest::addRow("version") << QStringList{"--version"} << 0
                                 << "^vantrope-export \\d+\\.\\d+\\.\\d+\n$"
                                 << "^$" << false;
        QTest::addRow("no database")
            << QStringList{} << 2 << "^$" << usage.arg("Name the database file") << false;
        QTest::addRow("two databases") << QStringList{"{shop}", "{empty}"} << 2 << "^$"
                                       << usage.arg("Name one database file only") << false;
        QTest::addRow("unknown option") << QStringList{"--frobnicate", "{shop}"} << 2 << "^$"
                                        << usage.arg("Unknown option 'frobnicate'") << false;
        QTest::addRow("table without a name") << QStringList{"{shop}", "-t"} << 2 << "^$"
                                              << usage.arg("Missing value after '-t'") << false;
        QTest::addRow("output and open") << QStringList{"-o", "{out}", "--open", "{shop}"} << 2
                                         << "^$" << usage.arg("--output and --open") << false;
        // Both options name the same file and are still refused; it is their number that counts.
        QTest::addRow("two outputs") << QStringList{"-o", "{out}", "-o", "{out}", "{shop}"} << 2
                                     << "^$" << usage.arg("Name one output file") << false;
        // With "=" the value is there but empty, which is a different error from "-t" at the end
        // of the line, where no value follows at all.
        QTest::addRow("empty output name") << QStringList{"--output=", "{shop}"} << 2 << "^$"
                                           << usage.arg("The output file name is empty") << false;
        QTest::addRow("list and output") << QStringList{"--list", "-o", "{out}", "{shop}"} << 2
                                         << "^$" << usage.arg("--list cannot be combined") << false;
        QTest::addRow("list and table") << QStringList{"-l", "-t", "orders", "{shop}"} << 2 << "^$"
                                        << usage.arg("--list cannot be combined") << false;
        QTest::addRow("add-to and output")
            << QStringList{"--add-to", "{out}", "-o", "{out}", "{shop}"} << 2 << "^$"
            << usage.arg("--add-to names the output file itself") << false;
        QTest::addRow("add-to and open") << QStringList{"--add-to", "{out}", "--open", "{shop}"}
                                         << 2 << "^$" << usage.arg("--add-to and --open") << false;
        QTest::addRow("append without output") << QStringList{"--append", "{shop}"} << 2 << "^$"
                                               << usage.arg("--append adds to") << false;
        QTest::addRow("replace-sheet without add-to")
            << QStringList{"--replace-sheet", "orders", "-o", "{out}", "{shop}"} << 2 << "^$"
            << usage.arg("--replace-sheet replaces a sheet") << false;
        QTest::addRow("list and add-to") << QStringList{"-l", "--add-to", "{out}", "{shop}"} << 2
                                         << "^$" << usage.arg("--list cannot be combined") << false;
        // A workbook that cannot be read is no mistake in the usage, so the message comes without
        // the hint to --help. The pattern is open at its end and leaves the rest of the text free.
        QTest::addRow("add-to a missing workbook")
            << QStringList{"--add-to", "{out}", "{shop}"} << 2 << "^$"
            << "^vantrope-export: Could not read the workbook \"{out}\": there is no such file"
            << false;
        // /dev/null exists and can be opened, so only a look at the kind of file can refuse it.
        QTest::addRow("add-to a device")
            << QStringList{"--add-to", "/dev/null", "{shop}"} << 2 << "^$"
            << "^vantrope-export: Could not read the workbook \"/dev/null\": it is no regular file"
            << false;
        // orders exists and could be exported, yet no file may appear: all the names are checked
        // before anything is written.
        QTest::addRow("unknown table")
            << QStringList{"-t", "orders", "-t", "nope", "-o", "{out}", "{shop}"} << 2 << "^$"
            << usage.arg("The database has no table \"nope\" \\(--list shows them\\)") << false;

        // The escape character must be shown as a backslash and an "e". After the C++ and the
        // regular expression escapes the pattern asks for the plain text no\e[2Jpe.
        QTest::addRow("unknown table with an escape sequence")
            << QStringList{"-t", "no\x1b[2Jpe", "-o", "{out}", "{shop}"} << 2 << "^$"
            << usage.arg("The database has no table \"no\\\\e\\[2Jpe\"") << false;
        // Printed as it is, the part of this name after the line break would look like a second
        // message of the program. The break has to appear as \n within one line.
        QTest::addRow("unknown table with a line break")
            << QStringList{"-t", "no\nvantrope-export: pe", "-o", "{out}", "{shop}"} << 2 << "^$"
            << usage.arg("The database has no table \"no\\\\nvantrope-export: pe\"") << false;

        QTest::addRow("missing file")
            << QStringList{"-o", "{out}", "{missing}"} << 2 << "^$"
            << "^vantrope-export: Could not connect.\nThere is no file named \".*missing.db3\".\n$"
            << false;
        QTest::addRow("folder") << QStringList{"-o", "{out}", "{folder}"} << 2 << "^$"
                                << "^vantrope-export: Could not connect.\n\".*folder.db3\" is a "
                                   "folder, not a database file.\n$"
                                << false;
        QTest::addRow("hidden file")
            << QStringList{"-o", "{out}", "{hidden}"} << 2 << "^$"
            << "^vantrope-export: Could not connect.\n\".*hidden.db3\" is a hidden file.*\n$"
            << false;
        // The reason is the data layer's own description.
        QTest::addRow("not a database")
            << QStringList{"-o", "{out}", "{text}"} << 2 << "^$"
            << "^vantrope-export: Could not connect.\n\\S.*\n$" << false;
        // --list has to open the database as an export does, and reports the same reason with the
        // same status.
        QTest::addRow("list of a missing file")
            << QStringList{"--list", "{missing}"} << 2 << "^$"
            << "^vantrope-export: Could not connect.\nThere is no file" << false;

        // An export without tables has made nothing and ends with 3. The same database under
        // --list below is a correct answer that happens to be empty, so it ends with 0 and prints
        // nothing.
        QTest::addRow("no tables")
            << QStringList{"-o", "{out}", "{empty}"} << 3 << "^$"
            << "^vantrope-export: The database has no tables; nothing was exported.\n$" << false;
        QTest::addRow("list of no tables") << QStringList{"--list", "{empty}"} << 0 << "^$"
                                           << "^$" << false;
        // The closing lines go to stderr. stdout stays empty in an export, and in these rows
        // carries only the help and the version.
        QTest::addRow("every table") << QStringList{"-o", "{out}", "{shop}"} << 0 << "^$"
                                     << "^Done.\nThe workbook was written to \"{out}\".\n$" << true;
        QTest::addRow("quiet") << QStringList{"-q", "--output", "{out}", "{shop}"} << 0 << "^$"
                               << "^$" << true;
        QTest::addRow("one table")
            << QStringList{"--table", "orders", "--output={out}", "{shop}"} << 0 << "^$"
            << "^Done.\nThe workbook was written to \"{out}\".\n$" << true;
        // "-qo" is two short options in one argument; the value of the second is the argument
        // after it.
        QTest::addRow("options after the database")
            << QStringList{"{shop}", "-qo", "{out}"} << 0 << "^$"
            << "^$" << true;
    }

    void argumentsAndExitCodes() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(bool, writesOutput);

        const Outcome outcome = runInProcess(expand(args));
        const auto matches = [](const QString& pattern, const QString& text) {
            return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption)
                .match(text)
                .hasMatch();
        };
        // The streams are compared before the exit status, so that a failing row prints the
        // program's own text, which tells more than a wrong number.
        QVERIFY2(matches(out, outcome.out), qPrintable(outcome.out));
        QVERIFY2(matches(expandPattern(err), outcome.err), qPrintable(outcome.err));
        QCOMPARE(outcome.code, code);
        // Compared in both directions: a refused command must not leave a file behind. cleanup()
        // removed the one of the row before, so a file found here is from this run.
        QCOMPARE(QFile::exists(path(QStringLiteral("out.xlsx"))), writesOutput);
    }

    void listsTablesInListingOrder() {
        // Of the names with a "$", only abc$hidden is left out, as its fourth character is the
        // "$"; in ab$ it is the third and in $abc the first. SQLite makes sqlite_sequence itself
        // for the AUTOINCREMENT column of apple.
        const Outcome outcome = runInProcess(expand({QStringLiteral("--list"), "{listing}"}));
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.code, 0);
        // The empty string at the end shows that the last name is followed by a line break too.
        // early_view was created second but comes after all the tables.
        QCOMPARE(outcome.out.split(QLatin1Char('\n')),
                 (QStringList{"zebra", "apple", "sqlite_sequence", "ab$", "$abc",
                              "[Archived] Orders 2019", "Zoë's \"quoted\" table", "early_view",
                              "another_view", ""}));
    }

    // One name a line, whatever the names hold: controls and backslashes show as escapes.
    void listsNamesSafelyForATerminal() {
        const QString database = path(QStringLiteral("odd names.db3"));
        // The first name holds the sequence that sets a terminal's title. The database is made
        // through m_databases, so cleanup() watches it as well.
        QVERIFY(m_databases.create(database,
                                   QString::fromUtf8("CREATE TABLE \"title\x1b]0;owned\x07\" (a);"
                                                     "CREATE TABLE \"two\nlines\" (a);"
                                                     "CREATE TABLE \"back\\slash\" (a);")));
        const Outcome outcome = runInProcess({QStringLiteral("--list"), database});
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.code, 0);
        // Three names give exactly three lines. The backslash is doubled, which keeps a name that
        // really holds a backslash and an "n" apart from one that holds a line break.
        QCOMPARE(outcome.out, QStringLiteral("title\\e]0;owned\\a\ntwo\\nlines\nback\\\\slash\n"));
    }

    // The sheets follow the list, whatever the order of --table; names match as SQLite's do.
    void chosenTablesKeepListOrder() {
        // APPLE and apple are one table and give one sheet. In the list the three tables stand as
        // zebra, apple, Zoë's "quoted" table; the workbook has the later ones in front, so the
        // expected sheets are in the reverse order.
        const Outcome outcome =
            runInProcess(expand({"-q", "-t", "APPLE", "-t", "Zoë's \"quoted\" table", "-t", "zebra",
                                 "-t", "apple", "-o", "{out}", "{listing}"}));
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.code, 0);
        const QJsonObject book = readWorkbook(path(QStringLiteral("out.xlsx")));
        QCOMPARE(sheetNamesOf(book), (QStringList{"Zoë's \"quoted\" table", "apple", "zebra"}));
        // Sheet 1 is apple. The insert names only column b, so the id 1 was given by SQLite.
        QCOMPARE(sheetRowsOf(book, 1),
                 QJsonArray({QJsonArray({"id", "b"}), QJsonArray({1, "kept"})}));
    }

    // The last line says where the workbook went, by the whole path of a relative name.
    void tellsWhereTheWorkbookWasWritten() {
        // The current folder belongs to the whole process. It is set back right after the run and
        // before the results are checked, because a failed check returns at once and would leave
        // the later tests in the wrong folder.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
        const Outcome outcome = runInProcess(expand({"-o", "out.xlsx", "{shop}"}));
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(outcome.code, 0);
        // The path is put together from the folder and the relative name, not taken from the
        // program's message.
        const QString written = QDir(m_dir.path()).absoluteFilePath(QStringLiteral("out.xlsx"));
        QVERIFY(QFile::exists(written));
        QVERIFY2(outcome.err.endsWith(
                     QStringLiteral("\nThe workbook was written to \"%1\".\n").arg(written)),
                 qPrintable(outcome.err));
    }

    // A failed step is reported on stderr, also with --quiet, and the run still comes to its end,
    // with exit status 1, or 3 when that step was the one that puts the workbook in place.
    void reportedStepGivesExitOne_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        QTest::addColumn<bool>("writesOutput");

        // %1 is the procedure, %2 the step's number and %3 the place in the data. arg() replaces
        // the lowest number still left, so the calls go in that order although %3 stands first in
        // the text. A step that is tied to no cell gets an empty place.
        const QString report = QStringLiteral(
            "^vantrope-export: Application Error: %3Injected failure\nin Corvessa2021/08/31.%1 "
            "at line %2\n\n"
            "Please email screenshot of this message to \\S+\n\n");
        // The fault strikes the first time step 198 is reached. That is the first data cell, as
        // row 1 of the sheet is the header: row 2, column 1, "id". One lost cell does not stop the
        // export, so the workbook is still written and the status is 1.
        QTest::addRow("cell")
            << QStringList{"-o", "{out}", "{shop}"} << "Form2.PushButton5_Click" << 198 << 1
            << report.arg("Form2.PushButton5_Click")
                       .arg(198)
                       .arg(
                           "Table \"customers\", cell at row 2, column 1 \\(\"id\"\\) of sheet "
                           "\"customers\": ") +
                   "Done.\nThe workbook was written to \"{out}\".\n$"
            << true;
        // --quiet takes away the closing lines but not the report, so the pattern ends right after
        // it.
        QTest::addRow("cell, quiet")
            << QStringList{"-q", "-o", "{out}", "{shop}"} << "Form2.PushButton5_Click" << 198 << 1
            << report.arg("Form2.PushButton5_Click")
                       .arg(198)
                       .arg(
                           "Table \"customers\", cell at row 2, column 1 \\(\"id\"\\) of sheet "
                           "\"customers\": ") +
                   "$"
            << true;
        // "Done." is still printed, as the run came to its end, but no line says where a workbook
        // is, because none was put in place. That makes the status 3 and not 1.
        QTest::addRow("hand-over")
            << QStringList{"-o", "{out}", "{shop}"} << "Form2.PushButton5_Click" << 210 << 3
            << report.arg("Form2.PushButton5_Click").arg(210).arg("") + "Done.\n$" << false;
        QTest::addRow("listing") << QStringList{"--list", "{shop}"}
                                 << "SQLite.AddTablesToSQLiteListbox" << 114 << 1
                                 << report.arg("SQLite.AddTablesToSQLiteListbox").arg(114).arg("") +
                                        "$"
                                 << false;
    }

    void reportedStepGivesExitOne() {
        QFETCH(QStringList, args);
        QFETCH(QString, procedure);
        QFETCH(int, line);
        QFETCH(int, code);
        QFETCH(QString, err);
        QFETCH(bool, writesOutput);

        bool failed = false;
        // Whatever text the hook returns becomes the failure of the step it was asked about;
        // nullopt lets the step go on. The parameter path is the procedure's name and hides the
        // member function path() inside the hook.
        Procedure::setFaultHook([&](const QString& path, int step) -> std::optional<QString> {
            // The flag lets the step fail once only. Step 198 is reached again for later cells,
            // and each of them would add a report that the pattern does not allow.
            if (!failed && path == procedure && step == line) {
                failed = true;
                return QStringLiteral("Injected failure");
            }
            return std::nullopt;
        });
        const Outcome outcome = runInProcess(expand(args));
        // The step numbers in the rows must be those the program reports. If a step gets another
        // number, the hook never strikes and the row stops here, before its texts are compared.
        QVERIFY(failed);
        QVERIFY2(
            QRegularExpression(expandPattern(err), QRegularExpression::DotMatchesEverythingOption)
                .match(outcome.err)
                .hasMatch(),
            qPrintable(outcome.err));
        QCOMPARE(outcome.code, code);
        QCOMPARE(QFile::exists(path(QStringLiteral("out.xlsx"))), writesOutput);
    }

    // A database read without its locks (a WAL file without its -wal) that another program
    // rewrites during the export: the change is reported once, and the workbook, whose rows may
    // be of two states, does not take the place of the file that was there.
    void aChangeUnderTheReadLeavesTheOutputFile() {
        // Made outside m_databases, because this test changes the file and the check in cleanup()
        // must not cover it.
        const QString database = path(QStringLiteral("rewritten.db3"));
        QVERIFY(createDatabase(database, QStringLiteral(R"(
            PRAGMA journal_mode = WAL;
            CREATE TABLE first(v); INSERT INTO first VALUES (1), (2);
            CREATE TABLE second(v); INSERT INTO second VALUES (3);
        )")));
        // Not a workbook, just bytes that are easy to recognise. The run has to leave them in
        // place.
        writeFile(QStringLiteral("out.xlsx"), "the older workbook");
        bool rewritten = false;
        Procedure::setFaultHook([&](const QString&, int line) -> std::optional<QString> {
            // Only the number is compared, not the procedure's name, and the flag keeps the insert
            // to the first time it comes up. The flag is also checked after the run, since without
            // the change the test would prove nothing.
            if (line == 140 && !rewritten) {  // the first table's query
                rewritten = true;
                sqlite3* writer = nullptr;
                // A connection of its own plays the other program. It opens, writes and closes
                // entirely within this one step of the export.
                sqlite3_open(QFile::encodeName(database).constData(), &writer);
                sqlite3_exec(writer, "INSERT INTO first VALUES (9)", nullptr, nullptr, nullptr);
                sqlite3_close(writer);  // checkpoints into the file
            }
            return std::nullopt;
        });
        const Outcome outcome =
            runInProcess({QStringLiteral("-o"), path(QStringLiteral("out.xlsx")), database});
        QVERIFY(rewritten);
        // The rows may mix two states, so the new workbook is held back, and the status is that of
        // a run without a workbook.
        QCOMPARE(outcome.code, 3);
        // The second table is read after the change as well, but the user is told once and not for
        // each table.
        QCOMPARE(outcome.err.count(QStringLiteral("Another program changed the database")), 1);
        QVERIFY2(outcome.err.contains(QLatin1String(kWorkbookWithheld)), qPrintable(outcome.err));
        QVERIFY2(!outcome.err.contains(QLatin1String("was written to")), qPrintable(outcome.err));
        QFile old(path(QStringLiteral("out.xlsx")));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the older workbook"));
        // cleanup() would hand this file to keepWorkbook(), which is meant for workbooks. QFile
        // closes the open file before it removes it.
        old.remove();  // no workbook to keep
    }

    // Sheets added to a workbook are named against its own; --replace-sheet puts the new one in
    // the old one's place. A failure while the new workbook is written, or a change to the old
    // one meanwhile, leaves the file as it was.
    void addsToAWorkbook_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("failingLine");  // of the export's procedure; 0: none
        QTest::addColumn<bool>("changeOldFile");
        QTest::addColumn<QStringList>("sheets");  // none: the old file stays as it was

        // The old workbook already holds orders and customers, so the new sheets get a number and
        // go behind the old ones. With the date formats and the query sheet below, Queries comes
        // last of all.
        QTest::addRow("add-to") << QStringList{"-q", "--add-to", "{out}", "{shop}"} << 0 << 0
                                << false
                                << QStringList{"orders", "customers", "orders1", "customers1"};
        QTest::addRow("add-to with date formats and the queries")
            << QStringList{"-q",         "--add-to",      "{out}", "--date-format",
                           "dd.mm.yyyy", "--query-sheet", "{shop}"}
            << 0 << 0 << false
            << QStringList{"orders", "customers", "orders1", "customers1", "Queries"};
        // --append with -o works on the file that -o names, just as --add-to does: one chosen
        // table gives the one new sheet orders1.
        QTest::addRow("append") << QStringList{"-q",    "-t",       "orders", "-o",
                                               "{out}", "--append", "{shop}"}
                                << 0 << 0 << false << QStringList{"orders", "customers", "orders1"};
        // Sheet names compare without regard to case, so ORDERS, Orders and the sheet orders are
        // one. The new sheet stands in the old one's place at the front and keeps the plain name,
        // not orders1.
        QTest::addRow("replace a sheet")
            << QStringList{"-q",     "-t",    "ORDERS", "--add-to", "{out}", "--replace-sheet",
                           "Orders", "{shop}"}
            << 0 << 0 << false << QStringList{"orders", "customers"};
        // The workbook has a sheet orders, but this run makes only customers. Nothing would take
        // the place of the old sheet, so the command is refused instead of dropping it.
        QTest::addRow("replace a sheet that the export does not make")
            << QStringList{"-q",     "-t",    "customers", "--add-to", "{out}", "--replace-sheet",
                           "orders", "{shop}"}
            << 2 << 0 << false << QStringList{};
        QTest::addRow("replace a sheet named twice, as sheet names compare")
            << QStringList{"-q",     "--add-to",        "{out}",  "--replace-sheet",
                           "orders", "--replace-sheet", "ORDERS", "{shop}"}
            << 2 << 0 << false << QStringList{};
        QTest::addRow("replace a sheet the workbook does not have")
            << QStringList{"-q", "--add-to", "{out}", "--replace-sheet", "nope", "{shop}"} << 2 << 0
            << false << QStringList{};
        // Step 210 is the hand-over, at which the finished workbook takes the old one's place. Its
        // failure must leave the old file byte for byte as it was.
        QTest::addRow("the write fails") << QStringList{"-q", "--add-to", "{out}", "{shop}"} << 3
                                         << 210 << false << QStringList{};
        QTest::addRow("the old file changes meanwhile")
            << QStringList{"-q", "--add-to", "{out}", "{shop}"} << 3 << 0 << true << QStringList{};
    }

    void addsToAWorkbook() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(int, failingLine);
        QFETCH(bool, changeOldFile);
        QFETCH(QStringList, sheets);

        const QString out = path(QStringLiteral("out.xlsx"));
        // Makes the workbook that the run under test adds to. It is checked on its own, so that a
        // failure here is not taken for one of --add-to.
        QCOMPARE(runInProcess(expand({"-q", "-o", "{out}", "{shop}"})).code, 0);
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray old = file.readAll();
        file.close();
        bool changed = false;
        Procedure::setFaultHook([&](const QString& procedure, int line) -> std::optional<QString> {
            // Strikes at the first step reported by the export's procedure, and once only. The
            // same byte is added to old, so the comparison later expects the file with the other
            // program's change in it: neither the earlier state nor a new workbook written over
            // it.
            if (changeOldFile && !changed && procedure == "Form2.PushButton5_Click") {
                changed = true;
                QFile again(out);
                if (again.open(QIODevice::Append)) {
                    again.write("\n");
                    old += "\n";
                }
            }
            if (failingLine != 0 && line == failingLine && procedure == "Form2.PushButton5_Click") {
                return QStringLiteral("Injected failure");
            }
            return std::nullopt;
        });
        const Outcome outcome = runInProcess(expand(args));
        // Taken away at once, so that the checks below run without it.
        Procedure::setFaultHook({});
        QVERIFY2(outcome.code == code, qPrintable(outcome.err));
        if (sheets.isEmpty()) {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll() == old);
            // The new workbook must not stay behind half written under a temporary name. QDir
            // leaves out names with a leading dot unless QDir::Hidden is given, so without that
            // flag such a file would go unnoticed.
            QCOMPARE(QDir(m_dir.path()).entryList(QDir::Hidden | QDir::Files).filter(".part"),
                     QStringList{});
            file.remove();  // not ours to keep as a workbook
            return;
        }
        QCOMPARE(sheetNamesOf(readWorkbook(out)), sheets);
    }

    // A sheet to replace is named as the workbook has it: the sheet name the run makes of a
    // query's (or table's) name, cleaned and cut, not the name itself.
    void replacesTheSheetOfACleanedName() {
        // A name of its own, which cleanup() does not remove; the file goes away with the folder.
        const QString out = path(QStringLiteral("cleaned.xlsx"));
        const QStringList first{"-q", "--sql", "Sales/2024=SELECT 1 AS a", "-o", out, "{shop}"};
        QCOMPARE(runInProcess(expand(first)).code, 0);
        // A worksheet's name cannot hold "/", so the first run names its sheet Sales_2024, and
        // that is the name to replace. Both runs use the same query name; a run that compared
        // Sales/2024 with the workbook's sheets would find no match.
        const QStringList again{"-q",         "--sql", "Sales/2024=SELECT 2 AS a",
                                "--add-to",   out,     "--replace-sheet",
                                "Sales_2024", "{shop}"};
        const Outcome outcome = runInProcess(expand(again));
        QVERIFY2(outcome.code == 0, qPrintable(outcome.err));
        QCOMPARE(sheetNamesOf(readWorkbook(out)), QStringList{"Sales_2024"});
    }

    // Each query is its own sheet, after the chosen tables or instead of every table; what
    // would do more than read the database is refused before anything is written.
    void exportsQueries_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QStringList>("sheets");   // none: no workbook is written
        QTest::addColumn<QJsonArray>("lastRows");  // of the last sheet exported

        // The two values are given to arg() in one call, so a percent sign in the first could not
        // be mistaken for a place to fill. The second is only the start of the reason, again as a
        // regular expression.
        const QString refused =
            QStringLiteral("^vantrope-export: The query \"%1\" cannot be exported.\n%2.*\n$");
        const QString usage =
            QStringLiteral("^vantrope-export: %1.*\nTry 'vantrope-export --help'.*\n$");
        // Makes one row of cells. The expected table is an array of such rows, with the header
        // first.
        const auto row = [](std::initializer_list<QJsonValue> cells) { return QJsonArray(cells); };

        // The one order belongs to customer 1 and has the total 12.5. No table is chosen, so the
        // workbook holds the query's sheet alone.
        QTest::addRow("join") << QStringList{"--sql",
                                             "Buyers=SELECT name, total FROM orders JOIN customers "
                                             "ON customers.id = customer_id"}
                              << 0 << "^$" << QStringList{"Buyers"}
                              << QJsonArray{row({"name", "total"}), row({"Zoë Müller", 12.5})};
        QTest::addRow("aggregate")
            << QStringList{"--sql", "Sums=SELECT count(*) AS n, sum(total) AS sum FROM orders"} << 0
            << "^$" << QStringList{"Sums"} << QJsonArray{row({"n", "sum"}), row({1, 12.5})};
        // Starts with 1 and adds 1 as long as the row before is below 3, which gives 1, 2, 3. A
        // statement may thus begin with WITH and still count as reading.
        QTest::addRow("common table expression")
            << QStringList{"--sql",
                           "Three=WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 3) SELECT i FROM n"}
            << 0 << "^$" << QStringList{"Three"}
            << QJsonArray{row({"i"}), row({1}), row({2}), row({3})};
        QTest::addRow("a pragma that reports")
            << QStringList{"--sql", "Columns=SELECT name FROM pragma_table_info('orders')"} << 0
            << "^$" << QStringList{"Columns"}
            << QJsonArray{row({"name"}), row({"id"}), row({"customer_id"}), row({"total"})};
        // The query comes after the table in the run and therefore in front of it in the workbook.
        // That is why the last sheet exported is read as sheet 0.
        QTest::addRow("after the chosen tables")
            << QStringList{"-t", "orders", "--sql", "Names=SELECT name FROM customers ORDER BY id"}
            << 0 << "^$" << QStringList{"Names", "orders"}
            << QJsonArray{row({"name"}), row({"Zoë Müller"}), row({"山田 花子"})};
        // The run's order is Zero, then First and Second from the file; the workbook shows it
        // reversed. The rows compared are those of Second.
        QTest::addRow("file and option in the order given")
            << QStringList{"--sql", "Zero=SELECT 0 AS zero", "--sql-file", "{queries}"} << 0 << "^$"
            << QStringList{"Second", "First", "Zero"} << QJsonArray{row({"="}), row({"a=b"})};

        // SQLite treats a parameter without a value as NULL, and "id = NULL" is true for no row.
        // The sheet would be empty without any hint, so the query is refused.
        QTest::addRow("unbound parameter")
            << QStringList{"--sql", "P=SELECT * FROM orders WHERE id = ?"} << 2
            << refused.arg("P", "The query has parameters \\(\\?\\)") << QStringList{}
            << QJsonArray{};
        QTest::addRow("named parameters")
            << QStringList{"--sql", "P=SELECT * FROM orders WHERE id BETWEEN :low AND $high"} << 2
            << refused.arg("P", "The query has parameters \\(:low, \\$high\\)") << QStringList{}
            << QJsonArray{};
        // SQLite compiles one statement at a time and hands back the rest of the text, so the
        // DELETE would be passed over in silence. The chosen table is not exported either: the
        // queries are checked first.
        QTest::addRow("a write after a read")
            << QStringList{"-t", "orders", "--sql", "T=SELECT 1; DELETE FROM orders"} << 2
            << refused.arg("T", "The query holds more than one statement") << QStringList{}
            << QJsonArray{};
        // With RETURNING a DELETE yields rows like a SELECT, so having result columns is no sign
        // that a statement only reads.
        QTest::addRow("write") << QStringList{"--sql", "W=DELETE FROM orders RETURNING id"} << 2
                               << refused.arg("W", "The statement would write to the database")
                               << QStringList{} << QJsonArray{};
        QTest::addRow("attach") << QStringList{"--sql", "A=ATTACH '{shop}' AS other"} << 2
                                << refused.arg("A", "ATTACH and DETACH are not allowed")
                                << QStringList{} << QJsonArray{};
        QTest::addRow("pragma that sets a value")
            << QStringList{"--sql", "P=PRAGMA busy_timeout = 1"} << 2
            << refused.arg("P", "PRAGMA busy_timeout = 1 is not allowed") << QStringList{}
            << QJsonArray{};
        QTest::addRow("load_extension")
            << QStringList{"--sql", "L=SELECT load_extension('libm.so.6')"} << 2
            << refused.arg("L", "load_extension\\(\\) is not allowed") << QStringList{}
            << QJsonArray{};
        QTest::addRow("no such table")
            << QStringList{"--sql", "N=SELECT * FROM nope"} << 2
            << refused.arg("N", "no such table: nope") << QStringList{} << QJsonArray{};
        // A name without a query is refused like any query that cannot run. A query without a
        // name, below, is a mistake in the arguments and gets the hint to --help; a name of blanks
        // counts as none.
        QTest::addRow("empty query")
            << QStringList{"--sql", "E="} << 2 << refused.arg("E", "The query is empty")
            << QStringList{} << QJsonArray{};

        QTest::addRow("no name") << QStringList{"--sql", " =SELECT 1"} << 2
                                 << usage.arg("The query \"SELECT 1\" has no name") << QStringList{}
                                 << QJsonArray{};
        QTest::addRow("no equals sign")
            << QStringList{"--sql", "SELECT 1"} << 2
            << usage.arg("A query is given as NAME=QUERY; \"=\" is missing in \"SELECT 1\"")
            << QStringList{} << QJsonArray{};
        // Tables and queries share one set of names, compared without regard to case, so ORDERS
        // collides with the chosen table orders.
        QTest::addRow("name of a chosen table")
            << QStringList{"-t", "orders", "--sql", "ORDERS=SELECT 1"} << 2
            << usage.arg("The name \"ORDERS\" is given to two worksheets") << QStringList{}
            << QJsonArray{};
        QTest::addRow("two queries of one name")
            << QStringList{"--sql", "Same=SELECT 1", "--sql", "same=SELECT 2"} << 2
            << usage.arg("The name \"same\" is given to two worksheets") << QStringList{}
            << QJsonArray{};
        QTest::addRow("listing") << QStringList{"--list", "--sql", "A=SELECT 1"} << 2
                                 << usage.arg("--list cannot be combined") << QStringList{}
                                 << QJsonArray{};
        QTest::addRow("missing query file")
            << QStringList{"--sql-file", "{missing}"} << 2
            << usage.arg("The query file \".*missing.db3\" cannot be read") << QStringList{}
            << QJsonArray{};
        // The device gives bytes without end and has no size to ask for beforehand, so the limit
        // has to work while the file is being read. Otherwise this row would never finish.
        QTest::addRow("query file without end")
            << QStringList{"--sql-file", "/dev/zero"} << 2
            << usage.arg("The query file \"/dev/zero\" is larger than 16 MiB") << QStringList{}
            << QJsonArray{};
        QTest::addRow("query file not in UTF-8")
            << QStringList{"--sql-file", "{latin1queries}"} << 2
            << usage.arg("The query file \".*latin1.sql\" is not UTF-8 text") << QStringList{}
            << QJsonArray{};
        // The length 30 given for nul.sql covers the 22 characters before the NUL, the NUL and the
        // 7 after it. Without a length the file would end before the NUL and hold a valid query.
        QTest::addRow("NUL in a query") << QStringList{"--sql-file", "{nulqueries}"} << 2
                                        << refused.arg("Hidden", "The query holds a NUL character")
                                        << QStringList{} << QJsonArray{};
        // The valid query on the first line of that file does not save the run: nothing is
        // exported when one line cannot be read.
        QTest::addRow("query file line without a query")
            << QStringList{"--sql-file", "{badqueries}"} << 2
            << usage.arg(".*bad queries.sql, line 3: A query is given as NAME=QUERY")
            << QStringList{} << QJsonArray{};
    }

    void exportsQueries() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, err);
        QFETCH(QStringList, sheets);
        QFETCH(QJsonArray, lastRows);

        // The options common to all rows are added after the row's own. --quiet leaves stderr
        // empty on success, so the pattern "^$" of those rows also proves that no step was
        // reported.
        const Outcome outcome =
            runInProcess(expand(args + QStringList{"-q", "-o", "{out}", "{shop}"}));
        QVERIFY2(matchesPattern(err, outcome.err), qPrintable(outcome.err));
        QCOMPARE(outcome.code, code);
        QCOMPARE(QFile::exists(path(QStringLiteral("out.xlsx"))), !sheets.isEmpty());
        if (!sheets.isEmpty()) {
            const QJsonObject book = readWorkbook(path(QStringLiteral("out.xlsx")));
            QCOMPARE(sheetNamesOf(book), sheets);
            QCOMPARE(sheetRowsOf(book, 0), lastRows);
        }
    }

    // A query that fails part way keeps the rows before the failure, and says so once.
    void queryFailingPartWay() {
        // The query counts from 1 to 200. At 100 it takes abs() of the smallest 64-bit integer,
        // whose positive counterpart does not fit, and SQLite ends the query with an integer
        // overflow. The 99 rows before it are kept.
        const Outcome outcome = runInProcess(expand(
            {"-q", "-o", "{out}", "--sql",
             "Broken=WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
             "SELECT i, CASE WHEN i = 100 THEN abs(-9223372036854775807 - 1) ELSE i END AS v "
             "FROM n",
             "{shop}"}));
        QCOMPARE(outcome.code, 1);
        QCOMPARE(outcome.err.count(QStringLiteral("Application Error")), 1);
        QVERIFY2(outcome.err.contains(QStringLiteral("integer overflow")), qPrintable(outcome.err));
        const QJsonObject sheet =
            readWorkbookSummary(path(QStringLiteral("out.xlsx")))[QStringLiteral("sheets")]
                .toArray()
                .at(0)
                .toObject();
        QCOMPARE(sheet[QStringLiteral("name")].toString(), QStringLiteral("Broken"));
        QCOMPARE(sheet[QStringLiteral("count")].toInt(), 100);  // the header and 99 rows
        // The last row is a whole one, i and v both 99: nothing of row 100 reached the sheet.
        QCOMPARE(sheet[QStringLiteral("last")].toArray(), QJsonArray({99, 99}));
    }

    void headerFilters_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QJsonValue>("filter");  // of the sheet of orders
        // orders has three columns and one row, so the filter covers A to C and, with the header,
        // rows 1 to 2.
        QTest::addRow("by default") << QStringList{} << QJsonValue("A1:C2");
        // This stands for JSON null. A key that is absent gives an undefined value in Qt, which is
        // not equal to null, so the reader has to list the filter even when there is none.
        QTest::addRow("--no-filter") << QStringList{"--no-filter"} << QJsonValue();
    }

    void headerFilters() {
        QFETCH(QStringList, args);
        QFETCH(QJsonValue, filter);
        const Outcome outcome =
            runInProcess(expand(args + QStringList{"-q", "-t", "orders", "-o", "{out}", "{shop}"}));
        QCOMPARE(outcome.code, 0);
        const QJsonObject book = readWorkbook(path(QStringLiteral("out.xlsx")));
        QCOMPARE(book.value("sheets").toArray().at(0).toObject().value("filter"), filter);
    }

    // Without --output the workbook goes to the spreadsheet program, as "Finish" hands it over.
    void handsWorkbookToSpreadsheetProgram_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addRow("by default") << QStringList{"{shop}"};
        QTest::addRow("--open") << QStringList{"--open", "{shop}"};
    }

    void handsWorkbookToSpreadsheetProgram() {
        QFETCH(QStringList, args);
        // Two folders, so that the checks can tell them apart: the stub leaves its record beside
        // itself, and the workbook must lie under the cache folder.
        QTemporaryDir programDir;
        QTemporaryDir cacheDir;
        const QString stub = programDir.filePath(QStringLiteral("calc.sh"));
        QFile file(stub);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The stub's loop runs through its arguments and ends with the last one in $last, which is
        // where the workbook's path is expected.
        file.write(kStubProgram);
        file.close();
        // The setting may hold arguments after the program. Here the program is /bin/sh and the
        // script its argument, so the script needs no execute permission, and the message names
        // /bin/sh.
        const EnvironmentOverride program("VANTROPE_SPREADSHEET_APP",
                                          QByteArray("/bin/sh ") + QFile::encodeName(stub));
        // Keeps the test out of the user's own cache folder and makes the place of the workbook
        // known.
        const EnvironmentOverride cache("XDG_CACHE_HOME", QFile::encodeName(cacheDir.path()));

        const Outcome outcome = runInProcess(expand(args));
        QCOMPARE(outcome.err, QStringLiteral("Started /bin/sh with the workbook.\nDone.\n"));
        QCOMPARE(outcome.code, 0);
        const QString record = programDir.filePath(QStringLiteral("handed-over.txt"));
        // The program runs on its own and may still be busy when the exporter has returned, hence
        // the wait of up to 10 seconds. The stub writes under another name and renames the file
        // when it is complete, so a record that exists can be read at once.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10'000);
        QFile recorded(record);
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        const QString handedOver = QString::fromUtf8(recorded.readAll()).trimmed();
        QVERIFY2(handedOver.startsWith(cacheDir.path()), qPrintable(handedOver));
        QCOMPARE(sheetNamesOf(readWorkbook(handedOver)), (QStringList{"orders", "customers"}));
    }

    void noSpreadsheetProgram() {
        QTemporaryDir emptyPath;
        const EnvironmentOverride program("VANTROPE_SPREADSHEET_APP", std::nullopt);
        // An empty folder as the whole search path hides any spreadsheet program installed on the
        // machine; without it the result would depend on where the test runs.
        const EnvironmentOverride searchPath("PATH", QFile::encodeName(emptyPath.path()));

        const Outcome outcome = runInProcess(expand({"{shop}"}));
        QCOMPARE(outcome.err, QStringLiteral("vantrope-export: No spreadsheet program was found. "
                                             "Install "
                                             "LibreOffice Calc, name a program in "
                                             "VANTROPE_SPREADSHEET_APP, or write the workbook "
                                             "to a file with --output FILE.xlsx.\n"));
        QCOMPARE(outcome.code, 2);

        // A file needs no program.
        QCOMPARE(runInProcess(expand({"-q", "-o", "{out}", "{shop}"})).code, 0);
    }

    // A program named in the setting that cannot be had is blamed on the setting, not looked
    // for elsewhere.
    void settingNamesAMissingProgram() {
        // Only the first word is the program and "--flag" is its argument, so the message names
        // no-such-calc alone. PATH is left as it is: a program installed on the machine must not
        // be started instead.
        const EnvironmentOverride program("VANTROPE_SPREADSHEET_APP", "no-such-calc --flag");
        const Outcome outcome = runInProcess(expand({"{shop}"}));
        QCOMPARE(outcome.err,
                 QStringLiteral("vantrope-export: VANTROPE_SPREADSHEET_APP names the program "
                                "\"no-such-calc\", which was not found or cannot "
                                "be run.\n"));
        QCOMPARE(outcome.code, 2);
    }
};

// Gives the test a main() with a core application only, so it needs no display. The .moc file is
// included below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestExporter)
#include "TestExporter.moc"
