/*
 * Runs workbooks through short scripts of sheet steps and checks the tab order, the active sheet
 * and which calls throw an Error. A slot ending in _data fills a table, and QtTest calls the slot
 * of the same name without that ending once per row, where QFETCH reads the columns. Calls that
 * may be refused go through errorOf(), which turns the error into text to compare. init() gives
 * each run a new Application, so no workbook carries over from one row to the next.
 */
#include <QtTest>

#include "core/Error.h"
#include "handoff/SpreadsheetProgram.h"
#include "spreadsheet/Application.h"
#include "spreadsheet/SheetRowBlock.h"
#include "spreadsheet/Workbook.h"
#include "spreadsheet/Worksheet.h"

using namespace vantrope;

namespace {

QStringList tabNames(Workbook& book) {
    QStringList names;
    // Sheet positions count from 1, so the loop runs up to and including count(); position 0 is
    // refused with an error.
    for (int i = 1; i <= book.worksheets().count(); ++i) {
        names << book.worksheets().item(i).name();
    }
    return names;
}

// Runs one step of a script on a new workbook: "add", "add after N", "activate N", "remove N",
// "rename N NAME".
void apply(Workbook& book, const QString& step) {
    // The step is cut at every space, so a name in "rename N NAME" has to be a single word: only
    // words[2] reaches setName(). N is the position at that moment, after the earlier steps have
    // moved sheets.
    const QStringList words = step.split(QLatin1Char(' '));
    // The three-word form has to be tested first, because "add after N" also begins with "add" and
    // would otherwise be taken for a plain add.
    if (words[0] == QLatin1String("add") && words.size() == 3) {
        book.worksheets().addAfter(book.worksheets().item(words[2].toInt()));
    } else if (words[0] == QLatin1String("add")) {
        book.worksheets().add();
    } else if (words[0] == QLatin1String("activate")) {
        book.worksheets().item(words[1].toInt()).activate();
    } else if (words[0] == QLatin1String("remove")) {
        book.worksheets().remove(words[1].toInt());
    } else if (words[0] == QLatin1String("rename")) {
        book.worksheets().item(words[1].toInt()).setName(words[2]);
    }
}

// Returns the description of the Error that the action throws, or an empty string when it throws
// none. Callers read empty as accepted, so this depends on each Error having a description.
// Exceptions of other types pass through to the test.
template <class Action>
QString errorOf(Action&& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.description();
    }
    return {};
}

}  // namespace

// Sheets of a workbook as the export run leans on them: default names, where added sheets go,
// which one is active, and which names a sheet refuses.
class TestWorkbookSheets : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each test slot and before each row of a table. Replacing the
    // Application drops the workbooks of the previous run, which lets workbooksAreCounted() expect
    // a count of 0 at its start.
    void init() {
        m_application = std::make_unique<Application>(makeFileHandOff(m_dir.filePath("unused")));
    }

    void sheetScripts_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("active");

        QTest::addRow("new workbook")
            << QStringList{} << QStringList{"Sheet1", "Sheet2", "Sheet3"} << "Sheet1";
        QTest::addRow("added before the active one")
            << QStringList{"add"} << QStringList{"Sheet4", "Sheet1", "Sheet2", "Sheet3"}
            << "Sheet4";
        // An added sheet becomes active and a plain add goes before the active sheet, so the
        // second one, Sheet5, lands in front of Sheet4.
        QTest::addRow("each added sheet goes first")
            << QStringList{"add", "add"}
            << QStringList{"Sheet5", "Sheet4", "Sheet1", "Sheet2", "Sheet3"} << "Sheet5";
        // Removing 3 before 2 keeps the positions as written. One sheet is left, so the new number
        // is one more than the count, 1 + 1 = 2, and Sheet2 is free again.
        QTest::addRow("cut to one, then added")
            << QStringList{"remove 3", "remove 2", "rename 1 Orders", "add"}
            << QStringList{"Sheet2", "Orders"} << "Sheet2";
        // With three sheets the search starts at 4. "sheet4" and "SHEET5" block 4 and 5 although
        // their case differs, so the new sheet is Sheet6.
        QTest::addRow("numbers in use are skipped, in any case")
            << QStringList{"rename 2 sheet4", "rename 3 SHEET5", "add"}
            << QStringList{"Sheet6", "Sheet1", "sheet4", "SHEET5"} << "Sheet6";
        QTest::addRow("active sheet removed: the next becomes active")
            << QStringList{"remove 1"} << QStringList{"Sheet2", "Sheet3"} << "Sheet2";
        QTest::addRow("removing another sheet keeps the active one")
            << QStringList{"add", "remove 2"} << QStringList{"Sheet4", "Sheet2", "Sheet3"}
            << "Sheet4";
        // Two sheets are left, so the search starts at 3, finds Sheet3 in use and takes Sheet4.
        // The freed name Sheet1 is not filled in again.
        QTest::addRow("numbered on from the count")
            << QStringList{"remove 1", "add"} << QStringList{"Sheet4", "Sheet2", "Sheet3"}
            << "Sheet4";
        QTest::addRow("added after a sheet")
            << QStringList{"add after 1"} << QStringList{"Sheet1", "Sheet4", "Sheet2", "Sheet3"}
            << "Sheet4";
        QTest::addRow("added after the last")
            << QStringList{"add after 3"} << QStringList{"Sheet1", "Sheet2", "Sheet3", "Sheet4"}
            << "Sheet4";
        // Each sheet is added after the one before it, so the order is kept: with one sheet left
        // the additions are named Sheet2 and then Sheet3, and the last one added ends up active.
        QTest::addRow("pieces in order after the first")
            << QStringList{"remove 3", "remove 2", "add after 1", "add after 2"}
            << QStringList{"Sheet1", "Sheet2", "Sheet3"} << "Sheet3";
        // After the first add the tabs are Sheet4, Sheet1, Sheet2, Sheet3, so "activate 3" picks
        // Sheet2 and the next sheet, Sheet5, goes just before it.
        QTest::addRow("an activated sheet gets the next added one before it")
            << QStringList{"add", "activate 3", "add"}
            << QStringList{"Sheet4", "Sheet1", "Sheet5", "Sheet2", "Sheet3"} << "Sheet5";
        QTest::addRow("activated")
            << QStringList{"activate 3"} << QStringList{"Sheet1", "Sheet2", "Sheet3"} << "Sheet3";
    }

    void sheetScripts() {
        // QFETCH looks the column up by the variable's name and type, so both must match the
        // addColumn() call in the _data slot.
        QFETCH(QStringList, steps);
        QFETCH(QStringList, tabs);
        QFETCH(QString, active);
        Workbook& book = m_application->workbooks().add();
        for (const QString& step : steps) {
            apply(book, step);
        }
        QCOMPARE(tabNames(book), tabs);
        QCOMPARE(book.activeSheet().name(), active);
    }

    void workbooksAreCounted() {
        QCOMPARE(m_application->workbooks().count(), 0);
        m_application->workbooks().add();
        m_application->workbooks().add();
        QCOMPARE(m_application->workbooks().count(), 2);
    }

    void refusedPositions_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("refused");

        QTest::addRow("item 0") << QStringList{} << "item 0";
        QTest::addRow("item past the end") << QStringList{} << "item 4";
        QTest::addRow("remove 0") << QStringList{} << "remove 0";
        QTest::addRow("remove past the end") << QStringList{} << "remove 4";
        // Two removals leave one sheet. Position 1 then exists, yet removing it must fail, because
        // a workbook keeps at least one sheet.
        QTest::addRow("remove the last sheet") << QStringList{"remove 1", "remove 1"} << "remove 1";
    }

    void refusedPositions() {
        QFETCH(QStringList, steps);
        QFETCH(QString, refused);
        Workbook& book = m_application->workbooks().add();
        for (const QString& step : steps) {
            apply(book, step);
        }
        // Taken after the setup steps, so that the comparison at the end shows the refused call
        // alone left the tabs untouched.
        const QStringList before = tabNames(book);
        // Takes what follows the first space as the position: "remove 4" gives 4.
        const int position = refused.section(' ', 1).toInt();
        const QString description = errorOf([&] {
            if (refused.startsWith(QLatin1String("item"))) {
                book.worksheets().item(position);
            } else {
                book.worksheets().remove(position);
            }
        });
        QVERIFY2(!description.isEmpty(), "no error");
        QCOMPARE(tabNames(book), before);
    }

    void refusedNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("why");  // a word the description must hold

        QTest::addRow("empty") << ""
                               << "empty";
        QTest::addRow("32 characters") << QString(32, 'n') << "31";
        // The limit of 31 counts UTF-16 units, not visible characters: 30 letters plus a pair of 2
        // units make 32, so the name is refused although a reader sees 31 characters.
        QTest::addRow("31 units, one a pair")
            << QString(30, 'n') + QStringLiteral("\U0001F600") << "31";
        // The description must show the offending character between double quotes, so that the
        // user can tell which one to take out.
        for (const char* c : {":", "\\", "/", "?", "*", "[", "]"}) {
            QTest::addRow("holds %s", c) << QStringLiteral("a%1b").arg(QLatin1String(c))
                                         << QStringLiteral("\"%1\"").arg(QLatin1String(c));
        }
        QTest::addRow("begins with an apostrophe") << "'quoted"
                                                   << "apostrophe";
        QTest::addRow("ends with an apostrophe") << "quoted'"
                                                 << "apostrophe";
        QTest::addRow("History") << "History"
                                 << "reserved";
        QTest::addRow("history in other case") << "hISTORY"
                                               << "reserved";
        QTest::addRow("another sheet's name") << "Sheet2"
                                              << "taken";
        QTest::addRow("another sheet's name in other case") << "SHEET2"
                                                            << "taken";
        QTest::addRow("accented letters in other case") << QStringLiteral("ÄÖÜ ÉTÉ") << "taken";
        QTest::addRow("a control character") << "tab\there"
                                             << "control";
        QTest::addRow("an unpaired surrogate") << QString(QChar(0xD800)) << "control";
    }

    void refusedNames() {
        QFETCH(QString, name);
        QFETCH(QString, why);
        Workbook& book = m_application->workbooks().add();
        // Sheet 2 has to give up its name before sheet 3 can take it, since a name in use is
        // refused. The accented name is what the row with accented capitals collides with.
        book.worksheets().item(2).setName(QStringLiteral("äöü été"));  // "Sheet2" stays on 3
        book.worksheets().item(3).setName(QStringLiteral("Sheet2"));
        const QString description = errorOf([&] { book.worksheets().item(1).setName(name); });
        // An accepted name leaves the description empty, which holds no expected word, so this
        // check also fails when no error was thrown.
        QVERIFY2(description.contains(why, Qt::CaseInsensitive), qPrintable(description));
        QCOMPARE(book.worksheets().item(1).name(), QStringLiteral("Sheet1"));
    }

    // Names alike once case is folded fully are one name, as some spreadsheet programs take
    // them; a sheet may still take its own name in another such form.
    void namesAlikeOnceCaseIsFolded_data() {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("name");
        // Full folding can change the length: "ß" becomes "ss", so a name of 6 letters equals one
        // of 7. Comparing letter by letter, or only in lower case, would miss this.
        QTest::addRow("sharp s") << QStringLiteral("Straße") << QStringLiteral("STRASSE");
        QTest::addRow("capital sharp s") << QStringLiteral("STRAẞE") << QStringLiteral("strasse");
        QTest::addRow("ligature") << QStringLiteral("ﬁle") << QStringLiteral("FILE");
        QTest::addRow("Greek with iota below") << QStringLiteral("ᾈ") << QStringLiteral("ἀι");
        QTest::addRow("capital I with dot") << QStringLiteral("İ") << QStringLiteral("i̇");
        QTest::addRow("final sigma") << QStringLiteral("ΟΔΟΣ") << QStringLiteral("οδος");
        QTest::addRow("Kelvin sign") << QStringLiteral("\u212A") << QStringLiteral("k");
    }

    void namesAlikeOnceCaseIsFolded() {
        QFETCH(QString, existing);
        QFETCH(QString, name);
        Workbook& book = m_application->workbooks().add();
        book.worksheets().item(2).setName(existing);
        QVERIFY(book.hasSheetNamed(name));
        // The second argument leaves a sheet out of the search. Without it, a sheet would collide
        // with itself when it is renamed to another form of its own name, as happens further down.
        QVERIFY(!book.hasSheetNamed(name, &book.worksheets().item(2)));
        const QString description = errorOf([&] { book.worksheets().item(1).setName(name); });
        QVERIFY2(description.contains(QLatin1String("taken")), qPrintable(description));
        book.worksheets().item(2).setName(name);
        QCOMPARE(book.worksheets().item(2).name(), name);
    }

    void acceptedNames_data() {
        QTest::addColumn<QString>("name");

        QTest::addRow("its own name in other case") << "SHEET1";
        QTest::addRow("31 characters") << QString(31, 'n');
        QTest::addRow("inner apostrophe") << "it's";
        QTest::addRow("History as part of a name") << "History 2020";
        // Accepted because acceptedNames() removes the third sheet before it renames the active
        // one, which frees the name.
        QTest::addRow("a deleted sheet's name") << "Sheet3";
        QTest::addRow("other punctuation") << "a-b_c.d (e) & 'f' {g} <h> #1";
        QTest::addRow("accents and pairs") << QStringLiteral("Zoë \U0001F600");
    }

    void acceptedNames() {
        QFETCH(QString, name);
        Workbook& book = m_application->workbooks().add();
        book.worksheets().remove(3);
        book.activeSheet().setName(name);
        QCOMPARE(book.activeSheet().name(), name);
    }

    void deletedSheetRefusesUse() {
        Workbook& book = m_application->workbooks().add();
        // The reference is used after the removal, so a removed Worksheet object has to stay alive
        // for its calls to throw. Each call gets its own errorOf(), since a throw ends the action
        // it happens in.
        Worksheet& deleted = book.worksheets().item(2);
        book.worksheets().remove(2);
        QVERIFY(!errorOf([&] { deleted.setCell(1, 1, std::string_view("x")); }).isEmpty());
        QVERIFY(!errorOf([&] { deleted.setName(QStringLiteral("x")); }).isEmpty());
        QVERIFY(!errorOf([&] { deleted.name(); }).isEmpty());
        QVERIFY(!errorOf([&] { deleted.activate(); }).isEmpty());
        QVERIFY(!errorOf([&] { book.worksheets().addAfter(deleted); }).isEmpty());
        // The refused addAfter() must not have added a sheet, nor the refused activate() have
        // changed the active one.
        QCOMPARE(book.worksheets().count(), 2);
        QCOMPARE(book.activeSheet().name(), QStringLiteral("Sheet1"));
    }

    void cellBounds_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");

        QTest::addRow("first cell") << 1 << 1 << "x" << true;
        QTest::addRow("last cell") << 1048576 << 16384 << "x" << true;
        QTest::addRow("row 0") << 0 << 1 << "x" << false;
        QTest::addRow("negative row") << -1 << 1 << "x" << false;
        QTest::addRow("row past the end") << 1048577 << 1 << "x" << false;
        QTest::addRow("column 0") << 1 << 0 << "x" << false;
        QTest::addRow("column past the end") << 1 << 16385 << "x" << false;
        QTest::addRow("32,767 characters") << 1 << 1 << QString(32767, 'x') << true;
        QTest::addRow("32,768 characters") << 1 << 1 << QString(32768, 'x') << false;
        // 32,766 letters plus a pair of 2 units make 32,768, one over the limit of 32,767.
        QTest::addRow("pairs count twice")
            << 1 << 1 << QString(32766, 'x') + QStringLiteral("\U0001F600") << false;
        QTest::addRow("controls are written out without counting")
            << 1 << 1 << QString(32766, 'x') + QChar(1) << true;
        // Has as many units as the row before, 32,767, yet is refused: a NUL takes up more than
        // one unit of the limit, while the other control character takes one.
        QTest::addRow("a written-out NUL counts")
            << 1 << 1 << QString(32766, 'x') + QChar(0) << false;
    }

    void cellBounds() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        Worksheet& sheet = m_application->workbooks().add().activeSheet();
        const QString description = errorOf([&] { sheet.setCell(row, column, text); });
        QCOMPARE(description.isEmpty(), accepted);
        // Rows with a one-character text test the position, and their description must name the
        // row. The others are refused for their length.
        if (!accepted && text.size() == 1) {
            QVERIFY2(description.contains(QString::number(row)), qPrintable(description));
        }
    }

    // Rows filled before their sheet is chosen are styled as a new sheet's: a sheet that would
    // make one of them bold, or give it filter buttons, refuses them, and so does another
    // workbook's sheet.
    void rowBlockJoinsWhereItsStyleHolds_data() {
        QTest::addColumn<int>("firstRow");
        QTest::addColumn<int>("boldRow");  // 0: none
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<bool>("sameWorkbook");
        QTest::addColumn<bool>("joins");
        QTest::addRow("plain sheet") << 1 << 0 << false << true << true;
        QTest::addRow("bold filtered header above") << 2 << 1 << true << true << true;
        // The block holds cells in rows 2 and 4 only. Bold row 3 lies in the gap between them and
        // must still make the sheet refuse the block.
        QTest::addRow("a bold row among them") << 2 << 3 << false << true << false;
        // The filter buttons sit on row 1, so a block starting there is refused, while the block
        // starting at row 2 under a filtered header joins.
        QTest::addRow("filter buttons on their first row") << 1 << 0 << true << true << false;
        QTest::addRow("another workbook's sheet") << 1 << 0 << false << false << false;
    }

    void rowBlockJoinsWhereItsStyleHolds() {
        QFETCH(int, firstRow);
        QFETCH(int, boldRow);
        QFETCH(bool, filtered);
        QFETCH(bool, sameWorkbook);
        QFETCH(bool, joins);
        Workbook& book = m_application->workbooks().add();
        // The block is started from the workbook and not from a sheet, so it is filled and
        // finished before any sheet is chosen, and the styles set below come after its cells.
        const std::unique_ptr<SheetRowBlock> rows = book.startRowBlock();
        rows->setCell(firstRow, 1, std::string_view("a"), ValueKind::Unknown);
        rows->setCell(firstRow + 2, 1, std::string_view("b"), ValueKind::Unknown);
        rows->finish();
        Worksheet& sheet = (sameWorkbook ? book : m_application->workbooks().add()).activeSheet();
        if (boldRow > 0) {
            sheet.setRowBold(boldRow);
        }
        if (filtered) {
            sheet.autoFilter();
        }
        QCOMPARE(errorOf([&] { sheet.joinRowBlock(*rows); }).isEmpty(), joins);
    }

private:
    // Declared before m_application so that it is destroyed after it: the folder still exists
    // while the Application goes away.
    QTemporaryDir m_dir;
    std::unique_ptr<Application> m_application;
};

// Supplies main() with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestWorkbookSheets)
#include "TestWorkbookSheets.moc"
