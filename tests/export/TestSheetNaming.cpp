/*
 * Checks the names given to spreadsheet sheets: a free-form name made acceptable, a further sheet
 * named after a first one, and a table's name with an optional number. Qt Test pairs each slot
 * with the one that has the same name plus _data, which fills a table of inputs and expected
 * names, and runs the slot once per row. QFETCH looks columns up by name and type, so both slots
 * of a pair must change together. Lengths are in UTF-16 units, as QString counts them.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "export/SheetNaming.h"
#include "handoff/SpreadsheetProgram.h"
#include "spreadsheet/Application.h"
#include "spreadsheet/Workbook.h"
#include "spreadsheet/Worksheet.h"

using namespace vantrope;

class TestSheetNaming : public QObject {
    Q_OBJECT

private slots:
    void safeSheetName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::addRow("unchanged") << "Customers"
                                   << "Customers";
        QTest::addRow("brackets go") << "[Order Details]"
                                     << "Order Details";
        // With nothing but brackets, removal would leave an empty name, so each of the four
        // becomes an underscore instead.
        QTest::addRow("only brackets") << "[[]]"
                                       << "____";
        QTest::addRow("cut to 31") << QString(40, 'x') << QString(31, 'x');
        // Brackets must go before the cut: the input has 33 units, and cutting first would keep
        // "[" and 30 y, one y short of the expected 31.
        QTest::addRow("cut after removing brackets")
            << "[" + QString(31, 'y') + "]" << QString(31, 'y');
        // A character outside the basic plane never loses half of itself.
        QTest::addRow("no split pair")
            << QString(30, 'z') + QStringLiteral("\U0001F600") << QString(30, 'z');
        QTest::addRow("refused characters become _") << "a:b\\c/d?e*f"
                                                     << "a_b_c_d_e_f";
        QTest::addRow("apostrophes at the ends") << "'quoted'"
                                                 << "_quoted_";
        QTest::addRow("inner apostrophe stays") << "it's"
                                                << "it's";
        QTest::addRow("line break and tab") << "two\nlines\tand tab"
                                            << "two_lines_and tab";
        QTest::addRow("non-characters") << QString::fromUtf8("a\uFFFEb\uFFFF") << "a_b_";
        // A lone low surrogate is half a character and has no valid encoding, so it is replaced
        // like a refused character.
        QTest::addRow("unpaired surrogate") << QString(QChar(0xDC00)) + "x"
                                            << "_x";
        // Excel reserves this name for itself. The match ignores case and covers the whole name,
        // and the underscore is appended to the spelling given.
        QTest::addRow("History") << "History"
                                 << "History_";
        QTest::addRow("History in other case") << "HISTORY"
                                               << "HISTORY_";
        QTest::addRow("History as part of a name") << "History 2020"
                                                   << "History 2020";
        QTest::addRow("History once its brackets go") << "[History]"
                                                      << "History_";
        QTest::addRow("empty") << ""
                               << "_";
        // The 32 units are cut to 31, which makes the inner apostrophe the last character, so the
        // ends have to be examined after the cut.
        QTest::addRow("apostrophe left at the end of a cut")
            << QString(30, 'x') + "'y" << QString(30, 'x') + "_";
        QTest::addRow("apostrophe left at the start by a bracket") << "['a]"
                                                                   << "_a";
    }

    void safeSheetName() {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(SafeSheetName(name), safe);
    }

    void continuationSheetName_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("part");
        QTest::addColumn<QStringList>("others");  // names the workbook has already
        QTest::addColumn<QString>("name");
        const QString full(31, 'x');
        QTest::addRow("second piece") << "Orders" << 2 << QStringList{} << "Orders (2)";
        // The base is the first sheet's name, so the result is not "Orders (2) (3)".
        QTest::addRow("third piece, from the first sheet's name")
            << "Orders" << 3 << QStringList{"Orders (2)"} << "Orders (3)";
        // The suffix " (2)" takes 4 of the 31 units and leaves 27 for the base; " (10)" below
        // takes 5 and leaves 26.
        QTest::addRow("cut to 31") << full << 2 << QStringList{} << QString(27, 'x') + " (2)";
        QTest::addRow("cut further for two digits")
            << full << 10 << QStringList{} << QString(26, 'x') + " (10)";
        // Names differing just in case collide, so number 2 counts as taken and the search moves
        // on to 3.
        QTest::addRow("raised past a name in other case")
            << "Orders" << 2 << QStringList{"ORDERS (2)"} << "Orders (3)";
        QTest::addRow("raised past cut names")
            << full << 2 << QStringList{QString(27, 'x') + " (2)", QString(27, 'X') + " (3)"}
            << QString(27, 'x') + " (4)";
        // The spreadsheet counts UTF-16 units: a character outside the basic plane counts two
        // and is never cut in half.
        QTest::addRow("a pair counts two")
            << QString(25, 'z') + QStringLiteral("😀") << 2 << QStringList{}
            << QString(25, 'z') + QStringLiteral("😀 (2)");
        // The base has room for 27 units, but the 27th would be the first half of the pair. The
        // whole pair is dropped, giving 30 units rather than 31.
        QTest::addRow("a pair is not split") << QString(26, 'z') + QStringLiteral("😀a") << 2
                                             << QStringList{} << QString(26, 'z') + " (2)";
    }

    void continuationSheetName() {
        QFETCH(QString, first);
        QFETCH(int, part);
        QFETCH(QStringList, others);
        QFETCH(QString, name);
        QTemporaryDir dir;
        // Declared after dir, so it is destroyed first, while the directory still exists.
        Application application(makeFileHandOff(dir.filePath(QStringLiteral("unused"))));
        Workbook& book = application.workbooks().add();
        book.activeSheet().setName(first);
        for (const QString& other : others) {
            book.worksheets().add().setName(other);
        }
        // The namespace is spelled out because the slot of the same name hides the free function
        // here. The lambda answers from the live workbook whether a candidate is taken.
        QCOMPARE(
            vantrope::continuationSheetName(
                first, part, [&](const QString& taken) { return SheetNameExists(taken, book); }),
            name);
        QVERIFY(name.size() <= kMaxSheetNameLength);
    }

    // A table's name is cut first and numbered, and only then cleaned; numbers of any length
    // fit, the base giving way to the digits.
    void numberedSheetName_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("number");  // 0: none
        QTest::addColumn<QString>("name");
        const QString base30(30, 'b');
        QTest::addRow("short name") << "Orders" << 0 << "Orders";
        QTest::addRow("short name numbered") << "Orders" << 1 << "Orders1";
        QTest::addRow("31 characters stay whole") << QString(31, 'b') << 0 << QString(31, 'b');
        // At exactly 31 units the name is kept whole until a digit needs the last place; a longer
        // one is cut to 30 even without a number.
        QTest::addRow("31 characters numbered") << QString(31, 'b') << 1 << base30 + "1";
        QTest::addRow("long name cut to 30") << QString(40, 'b') << 0 << base30;
        QTest::addRow("one digit after 30") << QString(40, 'b') << 9 << base30 + "9";
        QTest::addRow("two digits") << QString(40, 'b') << 10 << base30.left(29) + "10";
        QTest::addRow("three digits") << QString(40, 'b') << 300 << base30.left(28) + "300";
        QTest::addRow("a pair is not split")
            << QString(28, 'b') + QStringLiteral("😀xx") << 10 << QString(28, 'b') + "10";
        // The first 30 units end at "pr"; dropping two brackets leaves 28, so the 10 in the next
        // row fits without a further cut.
        QTest::addRow("cut, then the brackets go")
            << "[Archived] customer_loyalty_programme_memberships" << 0
            << "Archived customer_loyalty_pr";
        QTest::addRow("room left by brackets holds the digits")
            << "[Archived] customer_loyalty_programme_memberships" << 10
            << "Archived customer_loyalty_pr10";
        // Unlike SafeSheetName above, the cut comes first here: "[" and 29 y remain, then the
        // bracket goes.
        QTest::addRow("brackets past the cut are not looked at")
            << "[" + QString(31, 'y') + "]" << 0 << QString(29, 'y');
        QTest::addRow("stand-ins after the cut")
            << "a/b" + QString(40, 'c') << 2 << "a_b" + QString(27, 'c') + "2";
        QTest::addRow("an apostrophe left at the end of a cut")
            << QString(29, 'q') + "'s table" << 0 << QString(29, 'q') + "_";
        // The digit now follows the apostrophe, which is no longer at an end; cleaning before
        // numbering would have turned it into an underscore.
        QTest::addRow("an apostrophe before the digits stays")
            << QString(29, 'q') + "'s table" << 1 << QString(29, 'q') + "'1";
        QTest::addRow("only brackets") << QString(40, '[') << 0 << QString(30, '_');
    }

    void numberedSheetName() {
        QFETCH(QString, table);
        QFETCH(int, number);
        QFETCH(QString, name);
        QCOMPARE(vantrope::numberedSheetName(sheetNameBase(table), number), name);
    }
};

// Runs without a GUI application, so no display is needed. The moc include below has to stay,
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSheetNaming)
#include "TestSheetNaming.moc"
