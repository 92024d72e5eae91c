// The exporter's options that choose what cells and sheets hold: kinds of columns, the format
// of dates, the sheet of the queries. Each workbook is read back by openpyxl (and kept for the
// schema and LibreOffice checks).

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "DatabaseGuard.h"
#include "InProcessExporter.h"
#include "WorkbookReader.h"
#include "core/Procedure.h"

using namespace vantrope;
using namespace vantrope::test;

namespace {

// Columns whose cells the user chooses: digits kept as text, dates in their own text form or in
// the basic form, a column whose name has a dot (and a table that makes it ambiguous), a table
// whose name the sheet of the queries would take.
const char kKindsSql[] =
    "CREATE TABLE people (id INTEGER PRIMARY KEY, zip TEXT, born TEXT, code INTEGER, seen, "
    "\"a.b\" TEXT);\n"
    "INSERT INTO people VALUES (1, '00123', '2021-08-31', 7, '20210831', '1'),\n"
    "  (2, ' 42 ', '31/08/2021', 8, 20210901, '2'),\n"
    "  (3, '12345', '1999-12-31 23:59:59.5', 9, 'soon', '3');\n"
    "CREATE TABLE orders (id INTEGER PRIMARY KEY, zip TEXT);\n"
    "INSERT INTO orders VALUES (1, '01000');\n"
    "CREATE TABLE a (b TEXT);\n"
    "INSERT INTO a VALUES ('0042');\n"
    "CREATE TABLE Queries (q);\n"
    "INSERT INTO Queries VALUES ('kept');\n";

// The expected form of a date cell as the workbook reader gives it: the moment and its number
// format together, so a comparison fails if either differs. Both are compared as exact strings, so
// a moment is written to the millisecond: midnight is "2021-08-31T00:00:00.000".
QJsonObject dateCell(const char* moment, const char* format) {
    return QJsonObject{{"datetime", moment}, {"format", format}};
}

// The rows of the sheet of that name, each cut to its first `columns` cells.
QJsonArray rowsOfSheet(const QJsonObject& book, const QString& name, int columns = 1000) {
    const qsizetype index = sheetNamesOf(book).indexOf(name);
    // A sheet that is missing yields no rows, just as an empty one does. A test that must tell the
    // two apart compares sheetNamesOf() as well, as querySheetSteps does.
    if (index < 0) {
        return {};
    }
    QJsonArray rows;
    for (const QJsonValue& row : sheetRowsOf(book, int(index))) {
        QJsonArray cut;
        const QJsonArray cells = row.toArray();
        // A row with fewer cells than asked for is kept as it is, not padded. The cut lets a test
        // compare the steady columns exactly and leave out those that change from run to run, such
        // as a path or a time.
        for (qsizetype i = 0; i < cells.size() && i < columns; ++i) {
            cut.append(cells.at(i));
        }
        rows.append(cut);
    }
    return rows;
}

// Column `column` (from 0) of the rows below the header.
QJsonArray columnOf(const QJsonArray& rows, int column) {
    QJsonArray values;
    // Row 0 is the header, so with no rows, or the header alone, the result is empty.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        // One value is appended for each row even if the row is too short, since at() is checked
        // against the bounds; later values therefore keep their places.
        values.append(rows.at(i).toArray().at(column));
    }
    return values;
}

}  // namespace

// Each test slot runs once per row of the slot named like it with "_data", and cleanup() follows
// every row. All rows share one database, made once, and one output path, so a row must leave
// neither a changed database nor a workbook behind for the next.
class TestExporterCells : public QObject {
    Q_OBJECT

private:
    // Declared before the guards and so destroyed after them: the folder is still there when they
    // go.
    QTemporaryDir m_dir;
    DatabaseGuards m_databases;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // {kinds} and {out} in test rows stand for files of the test folder.
    QStringList expand(QStringList args) const {
        // The list is a copy, so the caller's arguments keep their placeholders. A placeholder is
        // replaced wherever it stands in an argument, not only where it is the whole of one.
        for (QString& arg : args) {
            arg.replace(QStringLiteral("{kinds}"), path(QStringLiteral("kinds.db3")))
                .replace(QStringLiteral("{out}"), path(QStringLiteral("out.xlsx")));
        }
        return args;
    }

private slots:
    void initTestCase() {
        // A check that fails in initTestCase() makes QtTest skip all the tests, so none runs
        // without its folder or database.
        QVERIFY(m_dir.isValid());
        QVERIFY(
            m_databases.create(path(QStringLiteral("kinds.db3")), QString::fromUtf8(kKindsSql)));
        m_databases.keepAll();
    }

    void cleanup() {
        // The hook is global to the process: left in place by querySheetSteps, it would make the
        // runs of later rows fail too.
        Procedure::setFaultHook({});
        // Must come before the removal below, which takes away the file to be kept.
        keepWorkbook(path(QStringLiteral("out.xlsx")));
        // The tests take the file's existence as a result, so a workbook left over would make a
        // refused run look as if it had written one. Where none was written the removal just
        // returns false, which is ignored.
        QFile::remove(path(QStringLiteral("out.xlsx")));
        VERIFY_DATABASES_UNCHANGED(m_databases);
    }

    // A column kept as text, a column read as dates, and names that say which column they mean;
    // a choice that names no column, or several, is refused before anything is read.
    void columnKinds_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");  // a regular expression over the whole stream
        // Empty where no workbook is expected; column and values are then not looked at.
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<int>("column");
        QTest::addColumn<QJsonArray>("values");  // of that column, below the header

        // The message put in for %1 becomes part of the expression unescaped: a dot in it matches
        // any character, and a parenthesis would have to be escaped, as in noDate below.
        const QString usage =
            QStringLiteral("^vantrope-export: %1.*\nTry 'vantrope-export --help'.*\n$");
        // Takes row, column, column name and value. Rows and columns count from 1 and the header
        // is row 1: '31/08/2021' in the second record's third column is at row 3, column 3. The
        // step number 200 is matched literally, so renumbering that step breaks these rows.
        const QString noDate = QStringLiteral(
            "^vantrope-export: Application Error: Table \"people\", cell at row %1, column %2 "
            "\\(\"%3\"\\) of sheet \"people\": The column is read as dates, but \"%4\" is no ISO "
            "date [^\n]*\nin \\S+ at line 200\n\n[^\n]*\n\n$");
        // A value stored without a time is a moment at midnight, shown by a format without a time.
        const QJsonObject augustDay = dateCell("2021-08-31T00:00:00.000", "yyyy-mm-dd");
        // The one decimal stored, "59.5", gives .500 in the moment and a single decimal, "ss.0",
        // in the format.
        const QJsonObject lastMoment = dateCell("1999-12-31T23:59:59.500", "yyyy-mm-dd hh:mm:ss.0");
        const QStringList people{"-t", "people"};

        // Only digits that survive the change to a number become one: "00123" would lose its zeros
        // and " 42 " its blanks, so both stay text, while "12345" turns into 12345.
        QTest::addRow("digits by value") << people << 0 << "^$"
                                         << "people" << 1 << QJsonArray{"00123", " 42 ", 12345};
        // The third value differs from the row above only in its type; the JSON comparison tells
        // "12345" from 12345.
        QTest::addRow("digits-only text column")
            << people + QStringList{"--text", "zip"} << 0 << "^$"
            << "people" << 1 << QJsonArray{"00123", " 42 ", "12345"};
        QTest::addRow("integer column as text")
            << people + QStringList{"--text", "code"} << 0 << "^$"
            << "people" << 3 << QJsonArray{"7", "8", "9"};
        QTest::addRow("ISO dates kept as text")
            << people + QStringList{"--text", "born"} << 0 << "^$"
            << "people" << 2 << QJsonArray{"2021-08-31", "31/08/2021", "1999-12-31 23:59:59.5"};
        QTest::addRow("dates by value")
            << people << 0 << "^$"
            << "people" << 2 << QJsonArray{augustDay, "31/08/2021", lastMoment};
        // One value that is no date costs exit status 1 but not the workbook: the cell keeps its
        // text and the dates around it are still dates.
        QTest::addRow("a date column in a non-ISO form")
            << people + QStringList{"--date", "born"} << 1
            << noDate.arg("3", "3", "born", "31/08/2021") << "people" << 2
            << QJsonArray{augustDay, "31/08/2021", lastMoment};
        // The column has no declared type, so SQLite keeps '20210831' as text and 20210901 as an
        // integer; both are read as dates. "soon", in the third record and fifth column, is
        // reported at row 4, column 5.
        QTest::addRow("the basic form, as text and as an integer")
            << people + QStringList{"--date", "seen"} << 1 << noDate.arg("4", "5", "seen", "soon")
            << "people" << 4
            << QJsonArray{dateCell("2021-08-31T00:00:00.000", "yyyymmdd"),
                          dateCell("2021-09-01T00:00:00.000", "yyyymmdd"), "soon"};
        // Case is ignored. The table's name is needed because orders, exported too, also has a
        // column zip.
        QTest::addRow("names matched as SQLite matches them")
            << QStringList{"-t", "people", "-t", "orders", "--text", "PEOPLE.ZIP"} << 0 << "^$"
            << "people" << 1 << QJsonArray{"00123", " 42 ", "12345"};
        QTest::addRow("a table's column named with the table")
            << QStringList{"-t", "people", "-t", "orders", "--text", "orders.id"} << 0 << "^$"
            << "orders" << 0 << QJsonArray{"1"};
        // The quotes make the dot part of the name, which leaves only the column of people. The
        // same name without quotes could also mean column b of table a, and is refused further
        // down.
        QTest::addRow("a name with a dot, in quotes")
            << QStringList{"-t", "people", "-t", "a", "--text", "\"a.b\""} << 0 << "^$"
            << "people" << 5 << QJsonArray{"1", "2", "3"};
        // The name before "=" serves as the table's name in the option, and the alias n as the
        // column's.
        QTest::addRow("a query's column")
            << QStringList{"--sql", "Q=SELECT id * 10 AS n FROM people", "--text", "Q.n"} << 0
            << "^$"
            << "Q" << 0 << QJsonArray{"10", "20", "30"};

        QTest::addRow("an ambiguous column name")
            << QStringList{"-t", "people", "-t", "orders", "--text", "zip"} << 2
            << usage.arg(
                   "--text \"zip\" names more than one column: \"people\".\"zip\", "
                   "\"orders\".\"zip\". Name one as TABLE.COLUMN.")
            << "" << 0 << QJsonArray{};
        QTest::addRow("a dot that parts a table from its column, or not")
            << QStringList{"-t", "people", "-t", "a", "--date", "a.b"} << 2
            << usage.arg(
                   "--date \"a.b\" names more than one column: \"people\".\"a.b\", "
                   "\"a\".\"b\"")
            << "" << 0 << QJsonArray{};
        // The database has orders.zip, but only people is exported: the name is looked up among
        // the tables exported.
        QTest::addRow("a column no table has")
            << people + QStringList{"--text", "orders.zip"} << 2
            << usage.arg("--text \"orders.zip\": no table or query exported has that column") << ""
            << 0 << QJsonArray{};
        // The clash is found by the column meant, not by spelling: "zip" and "people.ZIP" are the
        // same one.
        QTest::addRow("two kinds for one column")
            << people + QStringList{"--text", "zip", "--date", "people.ZIP"} << 2
            << usage.arg("The column \"zip\" of \"people\" is given both --text and --date") << ""
            << 0 << QJsonArray{};
        QTest::addRow("a quote not closed")
            << people + QStringList{"--text", "\"zip"} << 2
            << usage.arg("--text \"\"zip\": name a column as COLUMN or TABLE.COLUMN") << "" << 0
            << QJsonArray{};
    }

    void columnKinds() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, err);
        QFETCH(QString, sheet);
        QFETCH(int, column);
        QFETCH(QJsonArray, values);

        const Outcome outcome =
            runInProcess(expand(args + QStringList{"-q", "-o", "{out}", "{kinds}"}));
        // Looked at before the exit status, so that a run gone wrong shows its own message and not
        // just two differing numbers.
        QVERIFY2(matchesPattern(err, outcome.err), qPrintable(outcome.err));
        QCOMPARE(outcome.code, code);
        // Not tied to the exit status: runs that end with 1 for a bad value still write their
        // workbook, those refused with 2 write none.
        QCOMPARE(QFile::exists(path(QStringLiteral("out.xlsx"))), !sheet.isEmpty());
        if (!sheet.isEmpty()) {
            const QJsonObject book = readWorkbook(path(QStringLiteral("out.xlsx")));
            QCOMPARE(columnOf(rowsOfSheet(book, sheet), column), values);
        }
    }

    // Every date in the format chosen, the same moment in each; a code a spreadsheet program
    // would refuse ends the program before anything is read.
    void dateFormats_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("lcAll");   // empty: not set
        QTest::addColumn<QString>("lcTime");  // empty: not set
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QStringList>("formats");  // of the dates of born; none: no workbook

        const QString usage =
            QStringLiteral("^vantrope-export: %1.*\nTry 'vantrope-export --help'.*\n$");
        // The German locale is set to show that it has no effect unless the option asks for it.
        QTest::addRow("as stored by default")
            << QStringList{} << "de_DE.UTF-8"
            << "" << 0 << "^$" << QStringList{"yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss.0"};
        // One code serves every date, so the value stored without a time is shown with one as
        // well.
        QTest::addRow("ISO written as a code")
            << QStringList{"--date-format", "yyyy-mm-dd hh:mm:ss"} << ""
            << "" << 0 << "^$" << QStringList{"yyyy-mm-dd hh:mm:ss", "yyyy-mm-dd hh:mm:ss"};
        QTest::addRow("a custom code")
            << QStringList{"--date-format", "dd.mm.yyyy hh:mm"} << ""
            << "" << 0 << "^$" << QStringList{"dd.mm.yyyy hh:mm", "dd.mm.yyyy hh:mm"};
        QTest::addRow("names of days and months, twelve hours")
            << QStringList{"--date-format", "dddd, d mmmm yyyy h:mm AM/PM"} << ""
            << "" << 0 << "^$"
            << QStringList{"dddd, d mmmm yyyy h:mm AM/PM", "dddd, d mmmm yyyy h:mm AM/PM"};
        // Germany writes years in two digits: the century is kept.
        QTest::addRow("the locale of LC_ALL")
            << QStringList{"--date-format", "locale"} << "de_DE.UTF-8"
            << "en_US.UTF-8" << 0 << "^$" << QStringList{"dd.mm.yyyy", "dd.mm.yyyy hh:mm:ss.0"};
        // With LC_ALL unset, LC_TIME decides. The locale gives the order and the twelve-hour
        // clock; the decimal of the stored seconds is kept, hence "ss.0".
        QTest::addRow("the locale of LC_TIME")
            << QStringList{"--date-format", "locale"} << ""
            << "en_US.UTF-8" << 0 << "^$" << QStringList{"m/d/yyyy", "m/d/yyyy h:mm:ss.0 AM/PM"};
        QTest::addRow("a locale of the day first")
            << QStringList{"--date-format", "locale"} << "en_GB"
            << "" << 0 << "^$" << QStringList{"dd/mm/yyyy", "dd/mm/yyyy hh:mm:ss.0"};
        QTest::addRow("the C locale keeps ISO")
            << QStringList{"--date-format", "locale"} << "C.UTF-8"
            << "" << 0 << "^$" << QStringList{"yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss.0"};
        QTest::addRow("a refused code")
            << QStringList{"--date-format", "yyyy-mm-dd x"} << ""
            << "" << 2
            << usage.arg(
                   "The date format \"yyyy-mm-dd x\" would be refused by a spreadsheet "
                   "program: The letter \"x\"")
            << QStringList{};
        // A sound number format, refused because it would show a date as a plain number.
        QTest::addRow("a code without a date")
            << QStringList{"--date-format", "0.00"} << ""
            << "" << 2
            << usage.arg("The date format \"0.00\" would be refused.*no date or time part")
            << QStringList{};
        QTest::addRow("two formats")
            << QStringList{"--date-format", "yyyy", "--date-format", "locale"} << ""
            << "" << 2 << usage.arg("Give one date format only") << QStringList{};
    }

    void dateFormats() {
        QFETCH(QStringList, args);
        QFETCH(QString, lcAll);
        QFETCH(QString, lcTime);
        QFETCH(int, code);
        QFETCH(QString, err);
        QFETCH(QStringList, formats);

        // Turns an empty string into "not set", which differs from a variable set to nothing. The
        // type is spelled out because both branches of the conditional must agree on one.
        const auto setting = [](const QString& value) {
            return value.isEmpty() ? std::nullopt : std::optional<QByteArray>(value.toUtf8());
        };
        // Optional because it is filled inside the block and read after it; the block ends the
        // three overrides as soon as the run is over.
        std::optional<Outcome> outcome;
        {
            const EnvironmentOverride all("LC_ALL", setting(lcAll));
            const EnvironmentOverride time("LC_TIME", setting(lcTime));
            // LANG is what a locale falls back on when neither LC_ALL nor LC_TIME is set; without
            // this the machine's own setting could decide a result.
            const EnvironmentOverride lang("LANG", std::nullopt);
            outcome = runInProcess(
                expand(args + QStringList{"-q", "-t", "people", "-o", "{out}", "{kinds}"}));
        }
        QVERIFY2(matchesPattern(err, outcome->err), qPrintable(outcome->err));
        QCOMPARE(outcome->code, code);
        QCOMPARE(QFile::exists(path(QStringLiteral("out.xlsx"))), !formats.isEmpty());
        // When not empty, the list holds two formats: first that of the date without a time, then
        // that of the date with one.
        if (!formats.isEmpty()) {
            const QJsonObject book = readWorkbook(path(QStringLiteral("out.xlsx")));
            const QJsonArray born = columnOf(rowsOfSheet(book, QStringLiteral("people")), 2);
            // Only the display changes: the same moments, the text that is no date as it was.
            QCOMPARE(born,
                     (QJsonArray{dateCell("2021-08-31T00:00:00.000", qPrintable(formats[0])),
                                 "31/08/2021",
                                 dateCell("1999-12-31T23:59:59.500", qPrintable(formats[1]))}));
        }
    }

    // The last sheet lists where every sheet came from; its name keeps clear of a table's.
    void querySheet_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<QJsonArray>("listed");  // the first three columns of the last sheet

        const QJsonArray header{"Sheet", "Table or query", "SQL"};
        // The list runs opposite to the sheets: people is listed before orders, but the sheet of
        // orders comes first in the workbook. The sheet of the queries stays last.
        QTest::addRow("tables") << QStringList{"-t", "people", "-t", "orders", "--query-sheet"}
                                << QStringList{"orders", "people", "Queries"}
                                << QJsonArray{
                                       header,
                                       QJsonArray{"people", "people", "SELECT * FROM \"people\""},
                                       QJsonArray{"orders", "orders", "SELECT * FROM \"orders\""}};
        QTest::addRow("a query after a table")
            << QStringList{"-t", "a", "--sql", "Ones=SELECT 1 AS one", "--query-sheet"}
            << QStringList{"Ones", "a", "Queries"}
            << QJsonArray{header, QJsonArray{"a", "a", "SELECT * FROM \"a\""},
                          QJsonArray{"Ones", "Ones", "SELECT 1 AS one"}};
        // The table keeps its name and the list's sheet becomes "Queries1". Although Queries is
        // given first, a is listed first, which is the order in which the database creates them.
        QTest::addRow("a table named Queries")
            << QStringList{"-t", "Queries", "-t", "a", "--query-sheet"}
            << QStringList{"Queries", "a", "Queries1"}
            << QJsonArray{header, QJsonArray{"a", "a", "SELECT * FROM \"a\""},
                          QJsonArray{"Queries", "Queries", "SELECT * FROM \"Queries\""}};
        QTest::addRow("without the option")
            << QStringList{"-t", "a"} << QStringList{"a"} << QJsonArray{};
    }

    void querySheet() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, sheets);
        QFETCH(QJsonArray, listed);

        // A second of slack, because the time in the sheet may lack fractions: a run begun at
        // 12:00:05.7 may be listed as 12:00:05, which is earlier than its start.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const Outcome outcome =
            runInProcess(expand(args + QStringList{"-q", "-o", "{out}", "{kinds}"}));
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.code, 0);
        const QJsonObject book = readWorkbook(path(QStringLiteral("out.xlsx")));
        QCOMPARE(sheetNamesOf(book), sheets);
        QCOMPARE(book.value("active").toInt(), 0);  // the last table's, as without it
        if (!args.contains(QStringLiteral("--query-sheet"))) {
            return;  // no sheet of the queries
        }
        const QJsonArray rows = rowsOfSheet(book, sheets.constLast());
        // Also fixes the number of rows, without which the loop below would pass on a sheet that
        // has none. The fourth and fifth columns, path and time, are left to that loop.
        QCOMPARE(rowsOfSheet(book, sheets.constLast(), 3), listed);
        for (qsizetype i = 1; i < rows.size(); ++i) {
            const QJsonArray row = rows.at(i).toArray();
            QCOMPARE(row.at(3).toString(), path(QStringLiteral("kinds.db3")));
            const QDateTime readAt = QDateTime::fromString(row.at(4).toString(), Qt::ISODate);
            QVERIFY2(readAt.isValid() && readAt >= before && readAt <= QDateTime::currentDateTime(),
                     qPrintable(row.at(4).toString()));
        }
    }

    // A step of the sheet of the queries that fails is reported once; the tables' sheets stay,
    // and a sheet that could not be added is not written.
    void querySheetSteps_data() {
        // The step made to fail; the report is expected to give the same number after "at line".
        QTest::addColumn<int>("line");
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<int>("rows");  // of the sheet of the queries
        // The sheet never comes to be, so the 0 rows are those rowsOfSheet gives for a missing
        // name.
        QTest::addRow("adding it") << 204 << QStringList{"a"} << 0;
        // The sheet was added before the failure, so it stays in the workbook, but without even
        // its header.
        QTest::addRow("writing it") << 206 << QStringList{"a", "Queries"} << 0;
    }

    void querySheetSteps() {
        QFETCH(int, line);
        QFETCH(QStringList, sheets);
        QFETCH(int, rows);
        // The line is captured by value because the hook outlives this function and is cleared
        // only in cleanup(). The procedure's name is ignored: a step with this number fails in
        // whichever procedure it is reached.
        Procedure::setFaultHook([line](const QString&, int step) -> std::optional<QString> {
            return step == line ? std::optional<QString>(QStringLiteral("Injected failure"))
                                : std::nullopt;
        });
        const Outcome outcome =
            runInProcess(expand({"-q", "-t", "a", "--query-sheet", "-o", "{out}", "{kinds}"}));
        QCOMPARE(outcome.code, 1);
        QCOMPARE(outcome.err.count(QStringLiteral("Application Error")), 1);
        // The line break in the text searched for keeps 204 from matching a longer number that
        // begins with it.
        QVERIFY2(outcome.err.contains(QStringLiteral("at line %1\n").arg(line)),
                 qPrintable(outcome.err));
        const QJsonObject book = readWorkbook(path(QStringLiteral("out.xlsx")));
        QCOMPARE(sheetNamesOf(book), sheets);
        QCOMPARE(rowsOfSheet(book, QStringLiteral("Queries")).size(), rows);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestExporterCells)
#include "TestExporterCells.moc"
