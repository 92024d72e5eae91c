/*
 * Runs whole exports on small databases made from SQL and checks what each leaves behind: the
 * workbook as openpyxl reads it, messages, progress, pointer, window state and the database file.
 * The tests share a pattern: make the database, fill the list, set any hook or flag, run, then
 * look at the fixture's recorders. Tabs stand in the reverse of list order, so sheet 0 belongs to
 * the last exported table; expected names and sheet indexes throughout depend on this. Sheet
 * naming has the largest table of cases, with separate tests for how Gnumeric takes the names and
 * how the progress texts show them.
 */
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "ExportFakes.h"
#include "SqliteFixture.h"
#include "WorkbookReader.h"
#include "export/ExportRun.h"

using namespace vantrope;
using namespace vantrope::test;

namespace {

// The values sit where a careless conversion would show: digits in a TEXT column that must not
// become numbers, padding, an empty string, a text that starts like a formula. The pictures table
// mixes bytes, texts, numbers and NULL within one column, which SQLite permits because a declared
// type does not bind the stored value.
const char kShopSql[] = R"SQL(
CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT, code TEXT, balance REAL, note);
INSERT INTO customers VALUES (1, 'Zoë Müller', '007', 12.5, NULL);
INSERT INTO customers VALUES (2, '  padded  ', '1.50', -3.0, '=HYPERLINK("x")');
INSERT INTO customers VALUES (3, '', '12345678901234567890', 0.1, 42);
CREATE TABLE pictures (id INTEGER, image BLOB, raw VARBINARY(8));
INSERT INTO pictures VALUES (1, X'89504E47', X'0102');
INSERT INTO pictures VALUES (2, NULL, NULL);
INSERT INTO pictures VALUES (3, 'not bytes', 42);
INSERT INTO pictures VALUES (4, 2.5, 'text');
CREATE TABLE empty_table (a TEXT, b INTEGER);
)SQL";

}  // namespace

// Has no members: each test function builds its own fixture, so no database, list or message
// carries over from one to the next.
class TestExportRun : public QObject {
    Q_OBJECT

private slots:
    // A list without entries ends the run before anything visible happens: no application is
    // created, no message sent and the pointer is never touched. An entry that is merely unticked
    // takes the full path, as the next test shows.
    void emptyListStartsNothing() {
        ExportFixture f;
        QVERIFY(f.makeDatabase(kShopSql));
        f.run();
        QVERIFY(f.spreadsheets.written.isEmpty());
        QVERIFY(f.sink.all.isEmpty());
        QVERIFY(!f.isExporting);
        QVERIFY(f.window.pointers.isEmpty());
    }

    void nothingTickedGivesOneEmptyDefaultSheet() {
        ExportFixture f;
        QVERIFY(f.makeDatabase(kShopSql));
        f.addUnticked(QStringLiteral("customers"));
        f.run();
        QCOMPARE(f.sheetNames(), QStringList{QStringLiteral("Sheet1")});
        QCOMPARE(f.sink.all, QStringList{QStringLiteral("Done.")});
        // The fake window records each state as a number. The pointer must change exactly twice,
        // to 11 and then to 0, even though no table was exported.
        QCOMPARE(f.window.pointers, (QList<int>{11, 0}));
        QVERIFY(!f.isExporting);
    }

    void cellsFollowTheExportRules() {
        ExportFixture f;
        QVERIFY(f.makeDatabase(kShopSql));
        f.tick({QStringLiteral("customers"), QStringLiteral("pictures")});
        f.run();
        QCOMPARE(f.sink.all, QStringList{QStringLiteral("Done.")});
        const QJsonObject book = f.readBack();

        // Each added sheet goes before the active one: the last table's tab comes first.
        QCOMPARE(f.sheetNames(),
                 (QStringList{QStringLiteral("pictures"), QStringLiteral("customers")}));
        // The active tab is the first one, so the book opens on the table exported last.
        QCOMPARE(book.value(QStringLiteral("active")).toInt(), 0);

        // customers was ticked first and therefore is the second tab, index 1. Its size of 4 is
        // the header and three records.
        const QJsonArray customers = sheetRowsOf(book, 1);
        QCOMPARE(customers.size(), 4);
        QCOMPARE(customers.at(0).toArray(), QJsonArray({"id", "name", "code", "balance", "note"}));
        QCOMPARE(customers.at(1).toArray(),
                 QJsonArray({1, "Zoë Müller", "007", 12.5, QJsonValue()}));
        QCOMPARE(customers.at(2).toArray(),
                 QJsonArray({2, "  padded  ", "1.50", -3, "=HYPERLINK(\"x\")"}));
        // The empty string in name comes back as null, just as a NULL does. The 20-digit code
        // stays a text, so no digit is lost to rounding.
        QCOMPARE(customers.at(3).toArray(),
                 QJsonArray({3, QJsonValue(), "12345678901234567890", 0.1, 42}));

        const QJsonArray pictures = sheetRowsOf(book, 0);
        QCOMPARE(pictures.at(0).toArray(), QJsonArray({"id", "image", "raw"}));
        // Bytes show the placeholder in a long-binary column and their text elsewhere; a NULL,
        // a text or a number is itself in every column.
        QCOMPARE(pictures.at(1).toArray(), QJsonArray({1, "{BINARY DATA}", "X'0102'"}));
        QCOMPARE(pictures.at(2).toArray(), QJsonArray({2, QJsonValue(), QJsonValue()}));
        QCOMPARE(pictures.at(3).toArray(), QJsonArray({3, "not bytes", 42}));
        QCOMPARE(pictures.at(4).toArray(), QJsonArray({4, 2.5, "text"}));
    }

    // Bytes whose text form (X'..', two characters a byte) would not fit a cell show the
    // placeholder, known from their length before that text is made; one byte less still fits.
    void bytesTooLongForACellShowThePlaceholder() {
        ExportFixture f;
        // The text form takes two characters a byte plus three for X and the quotes: 16382 bytes
        // give 2 * 16382 + 3 = 32767, exactly what a cell can hold, and 16383 bytes would give
        // 32769.
        QVERIFY(f.makeDatabase(QStringLiteral(
            "CREATE TABLE t (id INTEGER, raw VARBINARY(8));"
            "INSERT INTO t VALUES (1, zeroblob(16382)), (2, zeroblob(16383)), (3, x'01');")));
        f.tick({QStringLiteral("t")});
        f.run();
        // Falling back to the placeholder is no failure, so it must not be reported, unlike a text
        // that is too long.
        QCOMPARE(f.sink.reportSummaries(), QStringList());
        const QJsonArray rows = sheetRowsOf(f.readBack(), 0);
        QCOMPARE(rows.at(1).toArray().at(1).toString().size(), 32767);
        // The third record shows that the choice is made for each value: a short blob in the same
        // column still gets its text form.
        QCOMPARE(rows.at(2).toArray(), QJsonArray({2, "{BINARY DATA}"}));
        QCOMPARE(rows.at(3).toArray(), QJsonArray({3, "X'01'"}));
    }

    // A text too long for a cell leaves it empty, and its report names the cell once: its row
    // of the sheet, its column by number and name, and the sheet; also where the length of the
    // value alone decides it, before a text is made of it.
    void tooLongTextsAreReportedAtTheirCell_data() {
        // Both rows read the same data. They differ in the path to it, as a table or through a
        // query, and so in the source the report must name.
        QTest::addColumn<bool>("asQuery");
        QTest::addRow("table") << false;
        QTest::addRow("query") << true;
    }

    void tooLongTextsAreReportedAtTheirCell() {
        QFETCH(bool, asQuery);
        ExportFixture f;
        // SQLite's printf repeats the character as often as the precision says, which gives texts
        // of 40000 and 200000 bytes without spelling them out.
        QVERIFY(f.makeDatabase(QStringLiteral(
            "CREATE TABLE t (id INTEGER, long TEXT, n INTEGER, huge TEXT);"
            "INSERT INTO t VALUES (1, 'a', 1, 'b');"
            "INSERT INTO t VALUES (2, printf('%.40000c', 'x'), 2, printf('%.200000c', 'y'));")));
        const QString source =
            asQuery ? QStringLiteral("Query \"t\"") : QStringLiteral("Table \"t\"");
        if (asQuery) {
            // tick() adds plain tables, so an entry that carries a query has to be appended by
            // hand.
            f.list.entries.append(
                {QStringLiteral("t"), true, QStringLiteral("SELECT * FROM t"), {}});
        } else {
            f.tick({QStringLiteral("t")});
        }
        f.run();
        // The two messages differ because UTF-8 takes up to four bytes a character. 200000 bytes
        // are at least 50000 characters, too many whatever they hold, while 40000 bytes could be
        // as few as 10000, so that text has to be counted. Row 3 is the second record, below the
        // header.
        QCOMPARE(
            f.sink.reportSummaries(),
            (QStringList{QStringLiteral("Form2.PushButton5_Click@198: %1, cell at row 3, column 2 "
                                        "(\"long\") of sheet \"t\": "
                                        "The text is longer than the 32,767 characters a cell can "
                                        "hold.")
                             .arg(source),
                         QStringLiteral("Form2.PushButton5_Click@198: %1, cell at row 3, column 4 "
                                        "(\"huge\") of sheet \"t\": "
                                        "The text holds 200000 bytes, more than the 32,767 "
                                        "characters a cell can hold.")
                             .arg(source)}));
        const QJsonArray rows = sheetRowsOf(f.readBack(), 0);
        // The cells beside an emptied one keep their values and columns, so one long text costs
        // neither the row nor the run.
        QCOMPARE(rows.at(2).toArray(), QJsonArray({2, QJsonValue(), 2, QJsonValue()}));
    }

    void tableWithoutRowsGetsItsHeaderOnly() {
        ExportFixture f;
        QVERIFY(f.makeDatabase(kShopSql));
        f.tick({QStringLiteral("empty_table")});
        f.run();
        const QJsonArray rows = sheetRowsOf(f.readBack(), 0);
        // The size is checked first, so an extra blank row below the header would fail the test.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).toArray(), QJsonArray({"a", "b"}));
    }

    // Every sheet a run writes is ready to read: fitted, its header bold, frozen in view and
    // filtering the rows below it.
    void everySheetIsFittedWithAFrozenBoldFilteringHeader() {
        ExportFixture f;
        // Three tables show that the layout is applied to each sheet and not just to the first or
        // the active one. The long texts are in the data and the headers are one letter, so a
        // width above 15 can only come from fitting the data.
        QVERIFY(f.makeDatabase(
            "CREATE TABLE A (x TEXT, y); INSERT INTO A VALUES ('a fairly long text in A', 1);"
            "CREATE TABLE B (x TEXT); INSERT INTO B VALUES ('another long text in B');"
            "CREATE TABLE C (x TEXT); INSERT INTO C VALUES ('and a long text in C');"));
        f.tick({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        f.run();
        const QJsonObject book = f.readBack();
        QCOMPARE(f.sheetNames(),
                 (QStringList{QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A")}));
        QCOMPARE(book.value(QStringLiteral("active")).toInt(), 0);
        const QJsonArray sheets = book.value(QStringLiteral("sheets")).toArray();
        for (const QJsonValue& value : sheets) {
            const QJsonObject sheet = value.toObject();
            const QString name = sheet.value(QStringLiteral("name")).toString();
            QVERIFY2(sheet.value("widths").toObject().value("A").toDouble() > 15, qPrintable(name));
            // Freezing at A2 keeps what lies above row 2 in view, which is the header row alone.
            QCOMPARE(sheet.value("freeze").toString(), QStringLiteral("A2"));
            QCOMPARE(sheet.value("boldRows").toArray(), QJsonArray({1}));
            // The filter spans the header and the records: A has two columns and one record,
            // giving A1:B2, while B and C have one column, giving A1:A2.
            QCOMPARE(sheet.value("filter").toString(), name == QLatin1String("A")
                                                           ? QStringLiteral("A1:B2")
                                                           : QStringLiteral("A1:A2"));
        }
        // The second column of A: its header "y" is one character, the data below it too; the
        // filter button beside the header takes 3 more, so that it covers no letter.
        const double narrow =
            sheets.at(2).toObject().value("widths").toObject().value("B").toDouble();
        // One character and the 3 for the button make 4; the upper bound leaves less than one
        // character for padding.
        QVERIFY2(narrow > 4 && narrow < 5, qPrintable(QString::number(narrow)));
    }

    void progressFollowsListPositionsAndCells() {
        ExportFixture f;
        QVERIFY(
            f.makeDatabase("CREATE TABLE t (a, b); INSERT INTO t VALUES (1, 2);"
                           "CREATE TABLE u (a); CREATE TABLE v (a); CREATE TABLE w (a);"));
        // Three unticked entries stand before t. They must add no progress value or text, yet they
        // still count as positions in the list.
        f.addUnticked(QStringLiteral("u"));
        f.addUnticked(QStringLiteral("v"));
        f.addUnticked(QStringLiteral("w"));
        f.tick({QStringLiteral("t")});
        f.run();
        // t is the fourth of four entries, so its value is 100 and not a share of the ticked ones.
        // The 0 and the closing text put the bar back at the end.
        QCOMPARE(f.progress.values, (QList<double>{100.0, 0.0}));
        QCOMPARE(f.progress.texts,
                 (QStringList{QStringLiteral("Processing: t"),
                              QStringLiteral("Processing: t, row 1 from 1..."),
                              QStringLiteral("Processing: t, row 1 from 1, field 1 from 2..."),
                              QStringLiteral("Processing: t, row 1 from 1, field 2 from 2..."),
                              QStringLiteral("Progress Bar")}));
        // Before every header cell, every row and every data cell.
        QCOMPARE(f.yielder.count, 2 + 1 + 2);
    }

    // A view over random() gives other rows at every evaluation, the count's included: every
    // row the rows' own evaluation delivers is written, none is asked for past the end, and the
    // texts never count past the total they show.
    void rowsDifferingBetweenEvaluationsAreAllWritten() {
        // Each view draws one of 40 totals per evaluation. With 20 views it is practically
        // impossible that the count and the rows agree in all of them, which the last check needs.
        constexpr int kViews = 20;
        QString sql;
        QStringList views;
        for (int v = 1; v <= kViews; ++v) {
            views << QStringLiteral("v%1").arg(v);
            // Each row holds the number of rows its evaluation delivers.
            sql += QStringLiteral(
                       "CREATE VIEW v%1 AS WITH RECURSIVE c(n, total) AS (SELECT 1, "
                       "(SELECT 20 + abs(random() % 40)) UNION ALL SELECT n + 1, total FROM c "
                       "WHERE n < total) SELECT n, total FROM c;")
                       .arg(v);
        }
        ExportFixture f;
        QVERIFY(f.makeDatabase(sql));
        f.tick(views);
        f.run();
        QCOMPARE(f.sink.all, QStringList{QStringLiteral("Done.")});

        const QJsonObject book = f.readBack();
        const QStringList names = sheetNamesOf(book);
        QMap<QString, int> delivered;
        for (int sheet = 0; sheet < kViews; ++sheet) {
            const QJsonArray rows = sheetRowsOf(book, sheet);
            // Makes sure that there is a record to take the total from before the next line reads
            // it.
            QVERIFY(rows.size() > 1);
            const int total = rows.at(1).toArray().at(1).toInt();
            // The expected size comes from the sheet itself, since no separate query could tell
            // how many rows this evaluation gave.
            QCOMPARE(rows.size(), 1 + total);
            for (int n = 1; n <= total; ++n) {
                // Matching n in order and the same total in each row rules out lost or repeated
                // rows and a mix of two evaluations.
                QCOMPARE(rows.at(n).toArray(), (QJsonArray{n, total}));
            }
            delivered[names.at(sheet)] = total;
        }

        // Left open at the end, so the texts that go on to name a field are checked as well.
        const QRegularExpression rowText(
            QStringLiteral("^Processing: (v\\d+), row (\\d+) from (\\d+)"));
        QMap<QString, int> counted;  // the total the first row's text shows
        for (const QString& text : f.progress.texts) {
            const QRegularExpressionMatch match = rowText.match(text);
            if (match.hasMatch()) {
                QVERIFY2(match.captured(2).toInt() <= match.captured(3).toInt(), qPrintable(text));
                // Keeps only the first total of a view, the one from the count. Once the rows go
                // past that count, the total shown has to rise with them, so later texts may hold
                // another number.
                if (!counted.contains(match.captured(1))) {
                    counted[match.captured(1)] = match.captured(3).toInt();
                }
            }
        }
        // Otherwise the evaluations happened to agree, and nothing was shown.
        QVERIFY(counted != delivered);
    }

    void progressTextsAreBuiltOnlyWhenShown() {
        ExportFixture f;
        QVERIFY(f.makeDatabase("CREATE TABLE t (a); INSERT INTO t VALUES (1), (2);"));
        f.tick({QStringLiteral("t")});
        // Only the texts for rows and fields depend on wantsText(); the one that names the table
        // and the closing one are still set.
        f.progress.textWanted = false;
        f.run();
        QCOMPARE(f.progress.texts,
                 (QStringList{QStringLiteral("Processing: t"), QStringLiteral("Progress Bar")}));
    }

    // Each row gives the names to create and the tabs to expect. The sheets read in reverse, so
    // the first ticked table, which usually gets the plain name, is last in the third column.
    void sheetNamesFromTableNames_data() {
        QTest::addColumn<QStringList>("unticked");  // listed before the ticked tables
        QTest::addColumn<QStringList>("tables");    // ticked, in list order
        QTest::addColumn<QStringList>("sheets");    // in tab order: the last table first

        const QString name31 = QStringLiteral("abcdefghijklmnopqrstuvwxyz01234");
        const QString name40 = name31 + QStringLiteral("567890123");
        // A sheet name can have 31 characters. A longer one is cut to 30, which leaves room for
        // one digit, while a name of exactly 31 is not cut at all.
        const QString base = name40.left(30);
        QTest::addRow("a short name stays whole")
            << QStringList{} << QStringList{QStringLiteral("Customers")}
            << QStringList{QStringLiteral("Customers")};
        QTest::addRow("31 characters stay whole")
            << QStringList{} << QStringList{name31} << QStringList{name31};
        QTest::addRow("longer names are cut to 30")
            << QStringList{} << QStringList{name40} << QStringList{base};
        QTest::addRow("shared prefixes are numbered from 1, in any case")
            << QStringList{} << QStringList{name40, name40 + "x", (name40 + "y").toUpper()}
            << QStringList{(base + "2").toUpper(), base + "1", base};
        QStringList twelve;
        QStringList numbered;
        for (int n = 0; n < 12; ++n) {
            twelve << base + QStringLiteral("_%1").arg(n, 3, 10, QLatin1Char('0'));
            // The first name gets the bare 30 characters and the next nine a digit, which makes
            // 31. From 10 on the base loses a character, so 29 and two digits are 31 again.
            // Prepending gives the tab order.
            numbered.prepend(n == 0   ? base
                             : n < 10 ? base + QString::number(n)
                                      : base.left(29) + QString::number(n));
        }
        QTest::addRow("numbered past 9, the name cut for the digits")
            << QStringList{} << twelve << numbered;
        QTest::addRow("square brackets go")
            << QStringList{} << QStringList{QStringLiteral("[Order Details]")}
            << QStringList{QStringLiteral("Order Details")};
        // The cut counts the brackets: the first 30 characters include both, so 28 are left once
        // they go, and the name is not filled up again.
        QTest::addRow("cut, then cleaned")
            << QStringList{}
            << QStringList{QStringLiteral("[Archived] customer_loyalty_programme_memberships")}
            << QStringList{QStringLiteral("Archived customer_loyalty_pr")};
        // The lookup compares the name the sheet would receive, brackets gone.
        QTest::addRow("a bracket in a long name's first 30 characters")
            << QStringList{}
            << QStringList{QStringLiteral("[Archived] customer_loyalty_pr"),
                           QStringLiteral("[Archived] customer_loyalty_programme_memberships")}
            << QStringList{QStringLiteral("Archived customer_loyalty_pr1"),
                           QStringLiteral("Archived customer_loyalty_pr")};
        QTest::addRow("a clash of short names is numbered from 1")
            << QStringList{}
            << QStringList{QStringLiteral("a/b"), QStringLiteral("a:b"), QStringLiteral("a?b")}
            << QStringList{QStringLiteral("a_b2"), QStringLiteral("a_b1"), QStringLiteral("a_b")};
        // A name made by removing brackets or putting "_" in is made up: the real table of
        // that name keeps it, wherever it stands in the list.
        QTest::addRow("a real a_b keeps its name before a/b")
            << QStringList{} << QStringList{QStringLiteral("a/b"), QStringLiteral("a_b")}
            << QStringList{QStringLiteral("a_b"), QStringLiteral("a_b1")};
        QTest::addRow("a real Orders keeps its name before [Orders]")
            << QStringList{} << QStringList{QStringLiteral("[Orders]"), QStringLiteral("Orders")}
            << QStringList{QStringLiteral("Orders"), QStringLiteral("Orders1")};
        // Each unticked name equals one that an exported table ends up with: the cut form, the
        // cleaned form and History with its underscore. None of them is a sheet of this book, so
        // no number is needed.
        QTest::addRow("tables not exported change no names")
            << QStringList{QString(30, 'a'), QStringLiteral("a_b"), QStringLiteral("History_")}
            << QStringList{QString(30, 'a') + QStringLiteral("BBBB"), QStringLiteral("a/b"),
                           QStringLiteral("History")}
            << QStringList{QStringLiteral("History_"), QStringLiteral("a_b"), QString(30, 'a')};
        // Full case folding turns ß into ss and the ligature ﬁ into f and i. Lowering the case
        // alone would see four different names here.
        QTest::addRow("names alike once case is folded fully")
            << QStringList{}
            << QStringList{QStringLiteral("Straße"), QStringLiteral("STRASSE"),
                           QStringLiteral("ﬁle"), QStringLiteral("FILE")}
            << QStringList{QStringLiteral("FILE1"), QStringLiteral("ﬁle"),
                           QStringLiteral("STRASSE1"), QStringLiteral("Straße")};
        // Brackets normally disappear, but "[]" becomes "__", as removing both would leave no
        // name. Apostrophes are replaced at the ends of a name, and History gets an underscore
        // because Excel reserves that name.
        QTest::addRow("characters a sheet cannot hold become _")
            << QStringList{}
            << QStringList{QStringLiteral("a:b*c?d/e\\f"), QStringLiteral("'quoted'"),
                           QStringLiteral("two\nlines\ttab"), QStringLiteral("History"),
                           QStringLiteral("[]")}
            << QStringList{QStringLiteral("__"), QStringLiteral("History_"),
                           QStringLiteral("two_lines_tab"), QStringLiteral("_quoted_"),
                           QStringLiteral("a_b_c_d_e_f")};
        // The sheets still to be named have default names for a moment; none of them keeps a
        // later table from its name.
        QTest::addRow("tables named like default sheets keep their names")
            << QStringList{}
            << QStringList{QStringLiteral("Sheet3"), QStringLiteral("Sheet2"),
                           QStringLiteral("Sheet1")}
            << QStringList{QStringLiteral("Sheet1"), QStringLiteral("Sheet2"),
                           QStringLiteral("Sheet3")};
        // "[a]" clashes with a, and the first number to try would give a1, which equals the later
        // A1 apart from case. It therefore becomes a2.
        QTest::addRow("a number keeps clear of a later table's name")
            << QStringList{}
            << QStringList{QStringLiteral("a"), QStringLiteral("[a]"), QStringLiteral("A1")}
            << QStringList{QStringLiteral("A1"), QStringLiteral("a2"), QStringLiteral("a")};
        // The apostrophe is character 30 and stands inside the full name. Only the cut puts it at
        // the end, where a sheet name cannot have one, so the ends must be checked after cutting.
        QTest::addRow("a long name cut before an apostrophe")
            << QStringList{} << QStringList{QString(29, 'q') + QStringLiteral("'s table")}
            << QStringList{QString(29, 'q') + QStringLiteral("_")};
    }

    void sheetNamesFromTableNames() {
        QFETCH(QStringList, unticked);
        QFETCH(QStringList, tables);
        QFETCH(QStringList, sheets);
        ExportFixture f;
        QString sql;
        for (const QString& table : unticked + tables) {
            // Quotes are doubled on a copy, so the list entries below still get the name as the
            // database knows it. Both places in the statement are filled by the one arg().
            sql += QStringLiteral("CREATE TABLE \"%1\" (x); INSERT INTO \"%1\" VALUES (1);")
                       .arg(QString(table).replace('"', "\"\""));
        }
        QVERIFY(f.makeDatabase(sql));
        for (const QString& table : unticked) {
            f.addUnticked(table);
        }
        f.tick(tables);
        f.run();
        QCOMPARE(f.sheetNames(), sheets);
        // Cutting, cleaning or numbering a name is part of a normal run and must produce no
        // message.
        QCOMPARE(f.sink.all, QStringList{QStringLiteral("Done.")});
    }

    // Gnumeric, which compares sheet names by full case folding, keeps every sheet under the
    // name it was given: names it would take as one are numbered apart.
    void gnumericShowsEverySheetUnderItsName() {
        const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
        if (ssconvert.isEmpty()) {
            QSKIP(
                "Gnumeric (ssconvert) is not installed; scripts/install-deps.sh test installs it");
        }
        // Three pairs that clash, each for its own reason: ß against SS, a ligature against its
        // letters, and a cleaned name against a real one.
        const QStringList tables{QStringLiteral("Straße"), QStringLiteral("STRASSE"),
                                 QStringLiteral("ﬁle"),    QStringLiteral("FILE"),
                                 QStringLiteral("a:b"),    QStringLiteral("a_b")};
        ExportFixture f;
        QString sql;
        for (int n = 0; n < tables.size(); ++n) {
            // The single value of each table is its position in the list, which later tells whose
            // rows a converted file holds.
            sql += QStringLiteral("CREATE TABLE \"%1\" (x); INSERT INTO \"%1\" VALUES (%2);")
                       .arg(tables.at(n))
                       .arg(n);
        }
        QVERIFY(f.makeDatabase(sql));
        f.tick(tables);
        f.run();
        QCOMPARE(f.sink.all, QStringList{QStringLiteral("Done.")});

        // One file a sheet, named after the sheet as Gnumeric took it, holding its rows.
        QProcess convert;
        // With -S ssconvert writes one file per sheet and puts the sheet's name where %s stands,
        // so the file names show what Gnumeric calls each sheet.
        convert.start(ssconvert, {QStringLiteral("-S"), f.spreadsheets.written.last(),
                                  f.dir.filePath(QStringLiteral("shown.%s.csv"))});
        QVERIFY(convert.waitForFinished(120000));
        QCOMPARE(convert.exitCode(), 0);
        // The tabs read from the last table back to the first.
        const QStringList sheets{
            "a_b", "a_b1", "FILE1", QStringLiteral("ﬁle"), "STRASSE1", QStringLiteral("Straße")};
        QCOMPARE(f.sheetNames(), sheets);
        for (int sheet = 0; sheet < sheets.size(); ++sheet) {
            QFile file(f.dir.filePath(QStringLiteral("shown.%1.csv").arg(sheets.at(sheet))));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(sheets.at(sheet)));
            QCOMPARE(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')).value(1),
                     QString::number(sheets.size() - 1 - sheet));
        }
        // An equal count shows that there are no files beyond the expected ones, such as a sheet
        // written under a name Gnumeric made up.
        QCOMPARE(QDir(f.dir.path()).entryList({QStringLiteral("shown.*")}).size(), sheets.size());
    }

    // The progress names every table as listed, whatever its sheet is called.
    void progressNamesTheTableAsListed_data() {
        // In each row the last table is one whose sheet cannot have its name: it is too long,
        // already taken or holds a forbidden character.
        QTest::addColumn<QStringList>("tables");
        const QString longName = QStringLiteral("a_table_name_that_is_much_longer_than_a_sheet");
        QTest::addRow("cut") << QStringList{longName};
        QTest::addRow("numbered") << QStringList{longName, longName + QStringLiteral("_too")};
        QTest::addRow("cleaned") << QStringList{QStringLiteral("a/b")};
        QTest::addRow("short, numbered")
            << QStringList{QStringLiteral("Orders"), QStringLiteral("[Orders]")};
    }

    void progressNamesTheTableAsListed() {
        QFETCH(QStringList, tables);
        ExportFixture f;
        QString sql;
        for (const QString& table : tables) {
            sql += QStringLiteral("CREATE TABLE \"%1\" (x); INSERT INTO \"%1\" VALUES (1);")
                       .arg(table);
        }
        QVERIFY(f.makeDatabase(sql));
        f.tick(tables);
        f.run();
        const QString last = tables.last();
        // Looks for the exact entry in the list of texts, so a text that continues with the
        // sheet's name instead would not count.
        QVERIFY(f.progress.texts.contains(QStringLiteral("Processing: ") + last));
        QVERIFY2(f.progress.texts.contains(QStringLiteral("Processing: ") + last +
                                           QStringLiteral(", row 1 from 1...")),
                 qPrintable(f.progress.texts.join(QLatin1Char('\n'))));
        QVERIFY(f.progress.texts.contains(QStringLiteral("Processing: ") + last +
                                          QStringLiteral(", row 1 from 1, field 1 from 1...")));
    }

    void namesWithQuotesAndPercentAreRead() {
        ExportFixture f;
        // SQL writes a quote inside a quoted name as two, so the table is called say "hi" 100%,
        // which is how the list entry below spells it. The name has to survive both the quoting
        // and any text formatting that treats % specially.
        QVERIFY(
            f.makeDatabase("CREATE TABLE \"say \"\"hi\"\" 100%\" (x); INSERT INTO \"say \"\"hi\"\" "
                           "100%\" VALUES ('ok');"));
        f.tick({QStringLiteral("say \"hi\" 100%")});
        f.run();
        QCOMPARE(f.sink.all, QStringList{QStringLiteral("Done.")});
        QCOMPARE(sheetRowsOf(f.readBack(), 0).at(1).toArray(), QJsonArray({"ok"}));
    }

    void secondFinishDuringARunIsTurnedAway() {
        ExportFixture f;
        QVERIFY(f.makeDatabase("CREATE TABLE t (a); INSERT INTO t VALUES (1);"));
        f.tick({QStringLiteral("t")});
        // The first yield comes before the first header cell, with the export under way. Starting
        // another there with the same context and flag is what a second click would do. The test
        // on count keeps later yields from trying again.
        f.yielder.onYield = [&](int count) {
            if (count == 1) {
                runExport(f.context, f.isExporting);
            }
        };
        f.run();
        // One workbook and one "Done." show that the inner call returned without a trace. The flag
        // must be clear only after the outer run.
        QCOMPARE(f.spreadsheets.written.size(), 1);
        QCOMPARE(f.sink.all, QStringList{QStringLiteral("Done.")});
        QVERIFY(!f.isExporting);
    }

    void ticksChangedDuringTheRunCountForPositionsNotYetReached() {
        ExportFixture f;
        QVERIFY(
            f.makeDatabase("CREATE TABLE a (x); INSERT INTO a VALUES (1);"
                           "CREATE TABLE b (x); CREATE TABLE c (x);"));
        f.tick({QStringLiteral("a")});
        f.addUnticked(QStringLiteral("b"));
        f.tick({QStringLiteral("c")});
        // When this runs, a is being exported and positions 1 and 2 are still to come. Ticking b
        // and unticking c must both take effect, so the run has to read each tick on reaching its
        // position and not collect them at the start.
        f.yielder.onYield = [&](int count) {
            if (count == 1) {
                f.list.entries[1].ticked = true;
                f.list.entries[2].ticked = false;
            }
        };
        f.run();
        QCOMPARE(f.sheetNames(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    }

    void minimisedWindowIsRestoredBeforeDone() {
        ExportFixture f;
        QVERIFY(f.makeDatabase("CREATE TABLE t (a);"));
        f.tick({QStringLiteral("t")});
        f.window.state = WindowState::Minimised;
        f.run();
        // The fake window changes state only when told to, so Normal here means that the run
        // itself restored it.
        QCOMPARE(f.window.state, WindowState::Normal);
    }

    void theDatabaseIsLeftAsItWas() {
        ExportFixture f;
        QVERIFY(f.makeDatabase(kShopSql));
        const QByteArray before = fileBytes(f.databasePath);
        // The list of files would also show something left beside the database, such as a journal,
        // which comparing the database's bytes cannot.
        const QStringList filesBefore = QDir(f.dir.path()).entryList(QDir::Files);
        f.tick({QStringLiteral("customers"), QStringLiteral("pictures")});
        f.run();
        QCOMPARE(fileBytes(f.databasePath), before);
        QStringList filesAfter = QDir(f.dir.path()).entryList(QDir::Files);
        // The workbook is written to the same folder and is the one new file allowed there.
        filesAfter.removeAll(QStringLiteral("book1.xlsx"));
        QCOMPARE(filesAfter, filesBefore);
    }
};

QTEST_GUILESS_MAIN(TestExportRun)
#include "TestExportRun.moc"
