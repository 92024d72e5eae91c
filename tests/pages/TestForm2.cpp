/*
 * Drives the second wizard page through a real Wizard. Each test gets a new PageFixture from
 * init(), starts a Wizard with its options, puts the path of a throwaway SQLite database into
 * Form1, then touches form2(), whose first call builds the page and lists the tables. Results are
 * read from the widgets, from the boxes the fixture records and, for an export, from the workbooks
 * it receives. Order matters: skin and cursor files are installed before the page is made, and
 * failures meant for the page's load are injected between openShop() and the first form2() call.
 */
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "DatabaseLock.h"
#include "PageFixture.h"
#include "WorkbookReader.h"
#include "core/BuildSettings.h"
#include "pages/Form1.h"
#include "pages/Form2.h"
#include "pages/Wizard.h"
#include "shell/AppTitle.h"
#include "widgets/SkinFramework.h"

using namespace vantrope;

namespace {

// Each table covers a case in the exported rows: plain integers and text, a NULL, a blob, a name
// with a space and a percent sign, and a table with columns but no rows. Tests tick by position (1
// customers, 2 orders, 3 "50%p off", 4 empty), so adding or moving a CREATE TABLE changes what
// their indices mean.
const QString kShopSql = QStringLiteral(
    "CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT);"
    "INSERT INTO customers VALUES (1, 'Ada'), (2, 'Brian');"
    "CREATE TABLE orders(id INTEGER PRIMARY KEY, customer INTEGER, note TEXT);"
    "INSERT INTO orders VALUES (10, 1, NULL);"
    "CREATE TABLE \"50%p off\"(item TEXT, picture BLOB);"
    "INSERT INTO \"50%p off\" VALUES ('hat', x'00ff');"
    "CREATE TABLE empty(a, b);");

// Turns names and ticks into one comparable list, so a single QCOMPARE checks order, text and
// state together. Positions run from 1 to count() inclusive, unlike the zero-based rows of
// QListWidget. A ticked "orders" comes out as "orders [x]".
QStringList entries(TableListView& list) {
    QStringList out;
    for (int i = 1; i <= list.count(); ++i) {
        out << list.text(i) + (list.isTicked(i) ? QStringLiteral(" [x]") : QString());
    }
    return out;
}

// Counts ticks without building strings, which suits the 40000-entry case and the tests where only
// the number matters.
int tickedCount(const TableListView& list) {
    int ticked = 0;
    for (int i = 1; i <= list.count(); ++i) {
        ticked += list.isTicked(i) ? 1 : 0;
    }
    return ticked;
}

// The recursive query starts at 1 and adds one while i is below the limit, so a limit of 3 inserts
// rows 1, 2 and 3. The starting row is produced regardless of the limit, so rows must be at least
// 1. The two one-row tables come after the big one, giving a test something to change while the
// export is still busy with the first.
QString bigTableSql(int rows) {
    return QStringLiteral(
               "CREATE TABLE big(id INTEGER PRIMARY KEY, name TEXT, amount REAL);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO big SELECT i, 'name ' || i, i * 0.5 FROM n;"
               "CREATE TABLE later(x); INSERT INTO later VALUES (1);"
               "CREATE TABLE last(y); INSERT INTO last VALUES (2);")
        .arg(rows);
}

}  // namespace

// The table-selection page: its load, its buttons and reports, its pointer, and "Finish" from
// the click to the workbook that the spreadsheet program receives.
class TestForm2 : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each test and before each data row, so nothing carries over from
    // one row to the next. A QVERIFY that fails here keeps the test body from running.
    void init() {
        m_fixture = std::make_unique<test::PageFixture>();
        QVERIFY(m_fixture->isValid());
        SetAppTitle();
    }
    // The wizard goes first because it was built from the fixture's options. A window left over
    // after both are gone fails the test that leaked it, instead of disturbing focus or pointer
    // checks in a later one.
    void cleanup() {
        m_wizard.reset();
        m_fixture.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // --- loading ---

    void thePageIsMadeWhenFirstTouched() {
        openShop();
        // Has to be asked before form2() is called, since that call creates the page.
        QVERIFY(!m_wizard->hasForm2());
        Form2& page = m_wizard->form2();
        QVERIFY(m_wizard->hasForm2());
        QVERIFY(!page.isVisible());  // loading does not show it
        QCOMPARE(page.windowTitle(), QString::fromUtf8(build::kDisplayName));
        QVERIFY(!page.windowIcon().isNull());
        const QColor face = QApplication::palette().color(QPalette::Active, QPalette::Button);
        QCOMPARE(page.palette().color(QPalette::Window), face);  // skin or not
        QCOMPARE(page.pointerState(), PointerState::Default);
        QVERIFY(page.isEnabled());
        QCOMPARE(entries(page.ListView1()),
                 (QStringList{"customers", "orders", "50%p off", "empty"}));
        // Compares addresses: a second call must return the same object, not an equal one.
        QCOMPARE(&m_wizard->form2(), &page);  // once per run
        QCOMPARE(m_fixture->all(), QStringList());
    }

    // "built" is a marker that the test swaps for the fixture's own cursor file, and an empty
    // array means that no file is written. Other bytes are written as they stand.
    void theHandCursorOfThePage_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("hand");
        QTest::addColumn<QStringList>("reports");
        QTest::addRow("missing") << QByteArray() << false << QStringList();
        // The length is given because the bytes begin with a zero. Without it QByteArray would
        // stop at that zero and be empty, and the row would silently become a second "missing"
        // case.
        QTest::addRow("unreadable")
            << QByteArray("\0\0\1\0", 4) << false
            << QStringList{"Form2.Form_Load@106: Invalid cursor file: the file is not a cursor."};
        QTest::addRow("ours") << QByteArray("built") << true << QStringList();
    }
    void theHandCursorOfThePage() {
        QFETCH(QByteArray, file);
        QFETCH(bool, hand);
        QFETCH(QStringList, reports);
        if (file == "built") {
            m_fixture->installHandCursor();
        } else if (!file.isEmpty()) {
            m_fixture->writeProgramFile(QStringLiteral("HAND-M.CUR"), file);
        }
        // The cursor file must be in place by now, as the page looks for it while loading.
        openShop();
        m_fixture->boxes.clear();  // the connection page's own load
        QCOMPARE(m_wizard->form2().hasHandCursor(), hand);
        QCOMPARE(m_fixture->reports(), reports);
    }

    // Each number names one step of Form_Load, as it also appears after the @ in a report. A
    // renumbered step in the page needs the same change here.
    void loadingReportsAFailingStepAndGoesOn_data() {
        QTest::addColumn<int>("line");
        QTest::addRow("colours") << 100;
        QTest::addRow("icon") << 102;
        QTest::addRow("caption") << 108;
        QTest::addRow("list") << 110;
        QTest::addRow("enable") << 112;
        QTest::addRow("pointer") << 114;
    }
    void loadingReportsAFailingStepAndGoesOn() {
        QFETCH(int, line);
        openShop();
        // Set after openShop() so the first page loads untouched, and before form2() because that
        // call runs the load.
        test::failSteps(QStringLiteral("Form2.Form_Load"), {line});
        Form2& page = m_wizard->form2();
        QCOMPARE(m_fixture->reports(),
                 QStringList{QStringLiteral("Form2.Form_Load@%1: Injected failure.").arg(line)});
        // Each of these holds for every row: only the row that fails the matching step may lose
        // its effect. With 110 failing, the list is empty but caption and icon are set; with 102
        // failing, only the icon is missing and all 4 tables are listed.
        QCOMPARE(page.windowTitle() == QString::fromUtf8(build::kDisplayName), line != 108);
        QCOMPARE(page.ListView1().count(), line == 110 ? 0 : 4);
        QCOMPARE(page.windowIcon().isNull(), line == 102);
    }

    // Step 104 tests for the cursor file and step 106 reads it. When the test itself fails, the
    // load carries on into the read, and as no cursor is installed here that gives a second report
    // of its own.
    void aFailedCursorTestLoadsTheCursorAnyway() {
        openShop();
        test::failSteps(QStringLiteral("Form2.Form_Load"), {104});
        m_wizard->form2();
        QCOMPARE(m_fixture->reports(),
                 (QStringList{"Form2.Form_Load@104: Injected failure.",
                              "Form2.Form_Load@106: Cannot read the cursor file HAND-M.CUR: No "
                              "such file or directory"}));
    }

    void theListingReportsItsOwnFailures() {
        start();
        // The path is set but no file is created there, so the listing has nothing to read when
        // form2() runs it.
        text1()->setText(m_fixture->path(QStringLiteral("vanished.db")));
        Form2& page = m_wizard->form2();
        // Without this check the loop below would pass on an empty list of reports.
        QVERIFY(!m_fixture->reports().isEmpty());
        for (const QString& report : m_fixture->reports()) {
            QVERIFY2(report.startsWith(QLatin1String("SQLite.AddTablesToSQLiteListbox@")),
                     qPrintable(report));
        }
        QCOMPARE(page.ListView1().count(), 0);
        QCOMPARE(page.pointerState(), PointerState::Default);  // the load went on
    }

    // --- one look ---

    void bothPagesWearTheOneSkin() {
        // Installed before the wizard starts, so that both pages can pick it up.
        m_fixture->installSkin();
        openShop();
        button1(QStringLiteral("PushButton2"))->click();
        Form2& page = m_wizard->form2();
        showActive(page);
        // Names the page's four buttons, its list and its bar. A control added to the page is
        // covered only once it is added here; the marker at the start of the style sheet shows
        // that the skin set it.
        for (const char* name : {"PushButton2", "PushButton5", "PushButton8", "PushButton9",
                                 "ListView1", "ProgressBar1"}) {
            QVERIFY2(page.findChild<QWidget*>(QLatin1String(name))
                         ->styleSheet()
                         .startsWith(QLatin1String(SkinFramework::kMarker)),
                     name);
        }
        // "Finish" is the way on here as "Next >" is there, and looks it.
        QVERIFY(button(QStringLiteral("PushButton5"))->isDefault());
        QVERIFY(button1(QStringLiteral("PushButton2"))->isDefault());
        QVERIFY(!button(QStringLiteral("PushButton2"))->isDefault());
        // Reads one pixel of the rendered button, six in from the left and halfway down, so past
        // the outer frame. Comparing rendered colours catches a style that is set but not painted.
        const auto face = [](QPushButton* b) {
            return b->grab().toImage().pixelColor(6, b->height() / 2);
        };
        QCOMPARE(face(button(QStringLiteral("PushButton5"))),
                 face(button1(QStringLiteral("PushButton2"))));
        // Guards the comparison above: if all buttons were painted alike, equal colours for the
        // two default buttons would prove nothing.
        QVERIFY(face(button(QStringLiteral("PushButton5"))) !=
                face(button(QStringLiteral("PushButton2"))));
        QCOMPARE(m_fixture->all(), QStringList());
    }

    // No skin is installed here, so the style sheets must stay empty and the controls keep the
    // platform's look.
    void withoutTheSkinThePageIsPlain() {
        openShop();
        Form2& page = m_wizard->form2();
        QCOMPARE(button(QStringLiteral("PushButton5"))->styleSheet(), QString());
        QCOMPARE(page.ListView1().styleSheet(), QString());
    }

    void theFocusFrameDiffersFromTheHover_data() {
        QTest::addColumn<QString>("name");
        QTest::addRow("a button") << "PushButton8";
        QTest::addRow("the way on") << "PushButton5";
    }
    // Takes three readings of one button: at rest, hovered and focused. Focus starts on the list
    // and the mouse in a corner of the page, so the first reading has neither effect, and the
    // hover is ended before the focus is given so that the two never mix.
    void theFocusFrameDiffersFromTheHover() {
        QFETCH(QString, name);
        m_fixture->installSkin();
        openShop();
        m_wizard->form1().hide();
        Form2& page = m_wizard->form2();
        showActive(page);
        QPushButton* target = button(name);
        page.ListView1().setFocus(Qt::TabFocusReason);
        // Just inside the outer edge, halfway down: where a frame shows.
        const auto edge = [&] {
            return target->grab().toImage().pixelColor(1, target->height() / 2);
        };
        const auto centre = [&] {
            return target->grab().toImage().pixelColor(6, target->height() / 2);
        };
        QTest::mouseMove(&page, QPoint(2, 2));
        const QColor plainEdge = edge();
        const QColor plainFace = centre();
        QTest::mouseMove(target, QPoint(20, 10));
        // Polls, because the button learns that the mouse has entered only when the event has been
        // delivered.
        QTRY_VERIFY(target->underMouse());
        const QColor hoverEdge = edge();
        const QColor hoverFace = centre();
        QTest::mouseMove(&page, QPoint(2, 2));
        // The focus reading must not start until the hover is gone, or its edge colour could come
        // from either.
        QTRY_VERIFY(!target->underMouse());
        target->setFocus(Qt::TabFocusReason);
        QVERIFY(target->hasFocus());
        const QColor focusEdge = edge();
        QVERIFY2(hoverFace != plainFace, "hovering shows");
        QVERIFY2(focusEdge != plainEdge, "the focus shows");
        QVERIFY2(focusEdge != hoverEdge, "the focus looks unlike the hover");
    }

    // --- keyboard and mouse ---

    void enterPressesTheFocusedButtonElseFinish_data() {
        QTest::addColumn<QString>("clicked");  // a button clicked first, if any
        QTest::addColumn<QString>("focus");    // where the focus was moved by Tab, if anywhere
        QTest::addColumn<QString>("pressed");
        QTest::addRow("as the page opens") << ""
                                           << ""
                                           << "Finish";
        QTest::addRow("after a click on Select All") << "PushButton8"
                                                     << ""
                                                     << "Finish";
        QTest::addRow("tabbed to < Back") << ""
                                          << "PushButton2"
                                          << "< Back";
        QTest::addRow("tabbed to Select All") << ""
                                              << "PushButton8"
                                              << "Select All";
        QTest::addRow("tabbed to Finish") << ""
                                          << "PushButton5"
                                          << "Finish";
    }
    // Sends Return to whichever widget holds the focus, as a keyboard would. One table is ticked
    // first, so Finish has something to export and Select All makes a visible change from 1 tick
    // to 4.
    void enterPressesTheFocusedButtonElseFinish() {
        QFETCH(QString, clicked);
        QFETCH(QString, focus);
        QFETCH(QString, pressed);
        openShop();
        button1(QStringLiteral("PushButton2"))->click();
        Form2& page = m_wizard->form2();
        showActive(page);
        page.ListView1().setTicked(1, true);
        if (!clicked.isEmpty()) {
            // A real mouse click rather than click(), since only mouse events could move the focus
            // to the button.
            QTest::mouseClick(button(clicked), Qt::LeftButton);
        }
        if (!focus.isEmpty()) {
            button(focus)->setFocus(Qt::TabFocusReason);
        }
        QWidget* target = QApplication::focusWidget();
        // Proves where the focus is before the key is sent. In the row with a click on Select All
        // it must still be on the list, which is why Return then means Finish.
        QCOMPARE(target->objectName(), focus.isEmpty() ? QStringLiteral("ListView1") : focus);
        QTest::keyClick(target, Qt::Key_Return);
        if (pressed == QLatin1String("Finish")) {
            // The export runs inside the key press, so its closing message is already recorded
            // here. The workbook reaches the receiving program later and has to be waited for.
            QCOMPARE(m_fixture->all(), QStringList{"Done."});  // one export
            QVERIFY(page.isVisible());
            QTRY_COMPARE_WITH_TIMEOUT(m_fixture->receivedWorkbooks().size(), 1, 20000);
            return;
        }
        QCOMPARE(m_fixture->all(), QStringList());  // no export
        QCOMPARE(page.isVisible(), pressed != QLatin1String("< Back"));
        QCOMPARE(m_wizard->form1().isVisible(), pressed == QLatin1String("< Back"));
        // Separates the two remaining outcomes: Select All raises the count to 4, while "< Back"
        // leaves the single tick made above.
        QCOMPARE(tickedCount(page.ListView1()), pressed == QLatin1String("Select All") ? 4 : 1);
    }

    void theReopenedPageStartsOnTheListAgain() {
        openShop();
        button1(QStringLiteral("PushButton2"))->click();
        Form2& page = m_wizard->form2();
        showActive(page);
        // Moves the focus off the list on purpose. If the page merely kept its last focus, it
        // would come back with "< Back" focused and the final comparison would fail.
        button(QStringLiteral("PushButton2"))->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button(QStringLiteral("PushButton2")), Qt::Key_Return);  // "< Back"
        QVERIFY(!page.isVisible());
        QTest::keyClick(text1(), Qt::Key_Return);  // "Next >"
        showActive(page);
        QCOMPARE(QApplication::focusWidget(), &page.ListView1());
    }

    void aDoubleClickTogglesTheTickOnce_data() {
        QTest::addColumn<bool>("onTheBox");
        QTest::addRow("on the name") << false;
        QTest::addRow("on the check box") << true;
    }
    void aDoubleClickTogglesTheTickOnce() {
        QFETCH(bool, onTheBox);
        openShop();
        m_wizard->form1().hide();
        Form2& page = m_wizard->form2();
        showActive(page);
        TableListView& list = page.ListView1();
        // item() counts from 0 and isTicked() from 1, so item(1) and isTicked(2) are the same
        // entry.
        const QRect row = list.visualItemRect(list.item(1));  // orders
        const QPoint box(row.left() + 9, row.center().y());
        const QPoint at = onTheBox ? box : QPoint(row.left() + 60, row.center().y());
        // As the window system gives it (press, release, press, release), so that the list
        // sees the double click come after a click.
        const auto doubleClick = [&](QPoint point) {
            QTest::mouseDClick(page.windowHandle(), Qt::LeftButton, {},
                               list.viewport()->mapTo(&page, point));
        };
        if (onTheBox) {  // the place is the box: a single click there ticks
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box);
            QVERIFY(list.isTicked(2));
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box);
            QVERIFY(!list.isTicked(2));
            // Lets the double-click interval run out, so that the last single click and the next
            // press are not joined into a double click.
            QTest::qWait(QApplication::doubleClickInterval() + 50);
        }
        doubleClick(at);
        // Exactly one change is expected. Were both halves of a double click on the box to toggle
        // it, the tick would go on and off again and "orders" would show no mark.
        QCOMPARE(entries(list), (QStringList{"customers", "orders [x]", "50%p off", "empty"}));
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        doubleClick(at);
        QCOMPARE(tickedCount(list), 0);
        // Space still ticks the current entry.
        list.setCurrentRow(2);
        // Row 2 counted from 0 is the third entry, so the tick appears on "50%p off".
        QTest::keyClick(&list, Qt::Key_Space);
        QCOMPARE(entries(list), (QStringList{"customers", "orders", "50%p off [x]", "empty"}));
    }

    // --- Select All, Deselect All, < Back ---

    void selectAndDeselectAllEveryEntry_data() {
        // A signed 16-bit counter ends at 32767, so 40000 entries would overflow it. The zero row
        // checks that both loops cope with an empty list.
        QTest::addColumn<int>("count");
        QTest::addRow("none") << 0;
        QTest::addRow("a few") << 3;
        QTest::addRow("beyond a 16-bit counter") << 40000;
    }
    void selectAndDeselectAllEveryEntry() {
        QFETCH(int, count);
        openShop();
        TableListView& list = m_wizard->form2().ListView1();
        // Drops the four shop tables, so that the list holds just the generated entries.
        list.clear();
        for (int i = 0; i < count; ++i) {
            list.addItem(QStringLiteral("t%1").arg(i));
        }
        if (count > 0) {
            // One entry is ticked beforehand: an implementation that toggled instead of setting
            // would leave it unticked and miss the full count.
            list.setTicked(1, true);
            list.setCurrentRow(count - 1);
        }
        button(QStringLiteral("PushButton8"))->click();
        QCOMPARE(tickedCount(list), count);
        button(QStringLiteral("PushButton9"))->click();
        QCOMPARE(tickedCount(list), 0);
        QCOMPARE(list.count(), count);
        // Holds for the empty list as well: with count 0 the expected row is -1, which is what
        // QListWidget returns when there is no current row.
        QCOMPARE(list.currentRow(), count - 1);  // the highlight stays
        if (count > 0) {
            QCOMPARE(list.text(count), QStringLiteral("t%1").arg(count - 1));
        }
        QCOMPARE(m_fixture->all(), QStringList());
    }

    // The expected numbers follow from where the loop is hit. A failing count leaves all 4 entries
    // as they were. A failing tick is reported once per entry, so 4 reports and no ticks. A
    // failing advance comes after the first entry was handled: selecting leaves 1 ticked,
    // deselecting takes 4 down to 3.
    void tickingAllReportsAFailureOnce_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("reports");
        QTest::addColumn<int>("ticked");  // of 4
        QTest::addRow("select, count") << "PushButton8"
                                       << "Form2.PushButton8_Click" << 100 << 1 << 0;
        QTest::addRow("select, tick") << "PushButton8"
                                      << "Form2.PushButton8_Click" << 102 << 4 << 0;
        // A loop that cannot advance ends after one report.
        QTest::addRow("select, next") << "PushButton8"
                                      << "Form2.PushButton8_Click" << 104 << 1 << 1;
        QTest::addRow("deselect, count") << "PushButton9"
                                         << "Form2.PushButton9_Click" << 100 << 1 << 4;
        QTest::addRow("deselect, next") << "PushButton9"
                                        << "Form2.PushButton9_Click" << 104 << 1 << 3;
    }
    void tickingAllReportsAFailureOnce() {
        QFETCH(QString, control);
        QFETCH(QString, path);
        QFETCH(int, line);
        QFETCH(int, reports);
        QFETCH(int, ticked);
        openShop();
        Form2& page = m_wizard->form2();
        // The deselect rows start from four ticks. This runs before the failure is injected, so
        // the setup itself is unaffected.
        if (control == QLatin1String("PushButton9")) {
            page.PushButton8_Click();
        }
        test::failSteps(path, {line});
        button(control)->click();
        QCOMPARE(m_fixture->reports().size(), reports);
        // value(0) gives an empty string for an empty list, so a missing report shows up as a
        // failed comparison and not as an index out of range.
        QCOMPARE(m_fixture->reports().value(0),
                 QStringLiteral("%1@%2: Injected failure.").arg(path).arg(line));
        QCOMPARE(tickedCount(page.ListView1()), ticked);
    }

    // A failing value of 0 means that nothing is injected. The other rows show that the two steps
    // are independent: when showing Form1 fails, Form2 is still hidden, and when hiding Form2
    // fails, Form1 is already visible.
    void backShowsTheConnectionPage_data() {
        QTest::addColumn<int>("failing");
        QTest::addColumn<bool>("form1Shown");
        QTest::addColumn<bool>("form2Shown");
        QTest::addRow("plain") << 0 << true << false;
        QTest::addRow("show fails") << 100 << false << false;
        QTest::addRow("hide fails") << 102 << true << true;
    }
    void backShowsTheConnectionPage() {
        QFETCH(int, failing);
        QFETCH(bool, form1Shown);
        QFETCH(bool, form2Shown);
        openShop();
        button1(QStringLiteral("PushButton2"))->click();  // "Next >"
        Form2& page = m_wizard->form2();
        QVERIFY(page.isVisible());
        // Ticks everything, so the later count of 4 shows that the list was neither reloaded nor
        // cleared on the way back.
        page.PushButton8_Click();
        if (failing != 0) {
            test::failSteps(QStringLiteral("Form2.PushButton2_Click"), {failing});
        }
        button(QStringLiteral("PushButton2"))->click();
        QCOMPARE(m_wizard->form1().isVisible(), form1Shown);
        QCOMPARE(page.isVisible(), form2Shown);
        QCOMPARE(tickedCount(page.ListView1()), 4);  // going back keeps the list
        QCOMPARE(m_fixture->reports().size(), failing != 0 ? 1 : 0);
    }

    // --- pointer rules ---

    void thePointerFollowsTheMouse() {
        m_fixture->installHandCursor();
        openShop();
        m_wizard->form1().hide();  // as "Next >" leaves it: not over this page
        Form2& page = m_wizard->form2();
        page.show();
        QApplication::setActiveWindow(&page);
        QVERIFY(QTest::qWaitForWindowActive(&page));
        // Moves the mouse and returns the state the page holds straight afterwards, so each
        // comparison below reads as one place and its pointer. The state depends on the moves
        // before it, so the order of these calls is part of the test.
        const auto over = [&](QWidget* widget, QPoint at) {
            QTest::mouseMove(widget, at);
            return page.pointerState();
        };
        QListWidget* list = &page.ListView1();
        QWidget* bar = page.findChild<QWidget*>(QStringLiteral("ProgressBar1"));
        for (const char* name : {"PushButton2", "PushButton5", "PushButton8", "PushButton9"}) {
            // Going over the list before each button resets the state to Default. Otherwise the
            // Hand left by one button would satisfy the check for the next.
            QCOMPARE(over(list->viewport(), QPoint(30, 5)), PointerState::Default);
            QCOMPARE(over(button(QLatin1String(name)), QPoint(20, 10)), PointerState::Hand);
        }
        // A cursor made from a bitmap shows that the installed file is in use and not one of Qt's
        // standard shapes.
        QCOMPARE(page.cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(over(bar, QPoint(20, 10)), PointerState::Hand);  // the bar has no rule
        QCOMPARE(over(&page, QPoint(3, page.height() - 3)), PointerState::Default);
        // Sets the state back to Hand, so that the Default expected over the empty lower part of
        // the list must come from the list itself.
        over(button(QStringLiteral("PushButton8")), QPoint(20, 10));
        QCOMPARE(over(list->viewport(), QPoint(30, list->viewport()->height() - 3)),
                 PointerState::Default);
    }

    // --- Finish ---

    void finishHandsTheTickedTablesToTheSpreadsheetProgram() {
        // Ticks three of the four tables and leaves out "orders", so the sheet names also prove
        // that an unticked table is skipped.
        openShop();
        button1(QStringLiteral("PushButton2"))->click();
        Form2& page = m_wizard->form2();
        TableListView& list = page.ListView1();
        list.setTicked(1, true);  // customers
        list.setTicked(3, true);  // 50%p off
        list.setTicked(4, true);  // empty
        button(QStringLiteral("PushButton5"))->click();

        // click() returns only when the run is over, so the message, the pointer and the bar can
        // be checked at once. Only the workbook's arrival needs polling.
        QCOMPARE(m_fixture->all(), QStringList{"Done."});
        QCOMPARE(m_fixture->boxes[0].title, AppTitle());
        QVERIFY(!page.isExporting());
        QCOMPARE(page.pointerState(), PointerState::Default);
        const auto* bar = page.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->text(), QStringLiteral("Progress Bar"));

        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->receivedWorkbooks().size(), 1, 20000);
        const QJsonObject book = test::readWorkbook(m_fixture->receivedWorkbooks().first());
        const QJsonArray sheets = book.value(QStringLiteral("sheets")).toArray();
        QStringList names;
        for (const auto& sheet : sheets) {
            names << sheet.toObject().value(QStringLiteral("name")).toString();
        }
        // Each added sheet goes before the active one: the last table written comes first.
        QCOMPARE(names, (QStringList{"empty", "50%p off", "customers"}));
        QCOMPARE(book.value(QStringLiteral("active")).toInt(), 0);
        // Writes a sheet's rows as compact JSON, which keeps the order of rows and cells and the
        // difference between numbers and text: 1 stays bare and "Ada" is quoted.
        const auto rows = [&](int sheet) {
            return QJsonDocument(sheets[sheet].toObject().value(QStringLiteral("rows")).toArray())
                .toJson(QJsonDocument::Compact);
        };
        // A table without rows still gets its header row. In the next sheet the blob is replaced
        // by a fixed text, and the percent sign in the table's name does no harm to its contents.
        QCOMPARE(rows(0), QByteArray(R"([["a","b"]])"));
        QCOMPARE(rows(1), QByteArray(R"([["item","picture"],["hat","{BINARY DATA}"]])"));
        QCOMPARE(rows(2), QByteArray(R"([["id","name"],[1,"Ada"],[2,"Brian"]])"));
    }

    void aDatabaseLockedSinceTheListingGivesOneBox() {
        // Eleven tables, as chinook has: each used to add its own boxes to the one that counts.
        QString sql;
        for (int i = 1; i <= 11; ++i) {
            // arg() replaces every %1 in the text with the same number, so i = 3 gives table t3
            // holding the single row (3, 'row').
            sql += QStringLiteral(
                       "CREATE TABLE t%1(id INTEGER, name TEXT);"
                       "INSERT INTO t%1 VALUES (%1, 'row');")
                       .arg(i);
        }
        const QString db = m_fixture->makeDatabase(QStringLiteral("eleven.db"), sql);
        start();
        text1()->setText(db);
        button1(QStringLiteral("PushButton2"))->click();
        Form2& page = m_wizard->form2();
        button(QStringLiteral("PushButton8"))->click();
        QCOMPARE(page.ListView1().count(), 11);

        // Taken only after the tables are listed and ticked, so that the listing succeeds and just
        // the export meets the lock. The object holds it until the test ends.
        const test::DatabaseLock lock(db);  // another program starts writing to it
        QVERIFY(lock.isHeld());
        button(QStringLiteral("PushButton5"))->click();
        // The whole list is compared, so a further report from any of the eleven ticked tables
        // would fail here. "Done." still follows the report.
        QCOMPARE(m_fixture->all(),
                 (QStringList{"REPORT Form2.PushButton5_Click@114: The database is locked by "
                              "another program, which did not let go within 1000 ms (database "
                              "is locked).",
                              "Done."}));
        QVERIFY(!page.isExporting());
        QCOMPARE(page.pointerState(), PointerState::Default);
        // Absence cannot be polled for, so a late handover is given a short time to show itself.
        QTest::qWait(200);
        QCOMPARE(m_fixture->receivedWorkbooks(), QStringList());  // nothing to hand over
    }

    void finishOnAnEmptyListDoesNothing() {
        openShop();
        Form2& page = m_wizard->form2();
        page.ListView1().clear();
        button(QStringLiteral("PushButton5"))->click();
        // An empty list ends the run without even "Done.", unlike the locked database, where the
        // message still appears.
        QCOMPARE(m_fixture->all(), QStringList());
        QVERIFY(!page.isExporting());
        QTest::qWait(200);
        QCOMPARE(m_fixture->receivedWorkbooks(), QStringList());
    }

    void thePageStaysLiveDuringTheRun() {
        // The table is large so that the export is still on its first table when the queued
        // callback runs. A much smaller one could be finished before there is anything to observe.
        const QString db = m_fixture->makeDatabase(QStringLiteral("big.db"), bigTableSql(30000));
        m_fixture->installHandCursor();
        start();
        text1()->setText(db);
        button1(QStringLiteral("PushButton2"))->click();
        Form2& page = m_wizard->form2();
        page.show();
        QApplication::setActiveWindow(&page);
        QVERIFY(QTest::qWaitForWindowActive(&page));
        button(QStringLiteral("PushButton8"))->click();
        QCOMPARE(entries(page.ListView1()), (QStringList{"big [x]", "later [x]", "last [x]"}));

        // Runs during the export's yields, as the user's clicks and moves would.
        QStringList during;
        // Queued before Finish is clicked, it can fire only when events are processed, which here
        // happens inside the export. Its captures by reference hold because click() does not
        // return until the run has ended.
        QTimer::singleShot(0, &page, [&] {
            during << QStringLiteral("exporting %1").arg(page.isExporting());
            QTest::mouseMove(button(QStringLiteral("PushButton9")), QPoint(10, 10));
            during << QStringLiteral("pointer %1").arg(int(page.pointerState()));
            during << QStringLiteral("cursor %1").arg(page.cursor().shape());
            page.ListView1().setTicked(3, false);            // not reached yet: takes effect
            button(QStringLiteral("PushButton5"))->click();  // a second Finish: turned away
            page.showMinimized();
            during << QStringLiteral("done %1").arg(m_fixture->messages().size());
        });
        button(QStringLiteral("PushButton5"))->click();

        // The values are written as integers, so "exporting 1" means true. "done 0" shows that the
        // closing message had not yet appeared, which places the callback inside the run.
        QCOMPARE(during, (QStringList{"exporting 1", "pointer 11",
                                      QStringLiteral("cursor %1").arg(Qt::WaitCursor), "done 0"}));
        QCOMPARE(m_fixture->all(), QStringList{"Done."});
        QVERIFY(!page.isMinimized());  // restored before "Done."
        QCOMPARE(page.pointerState(), PointerState::Default);
        QTest::mouseMove(button(QStringLiteral("PushButton9")), QPoint(12, 12));
        QCOMPARE(page.pointerState(), PointerState::Hand);

        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->receivedWorkbooks().size(), 1, 30000);
        // Leaves time for a second workbook, which would arrive if the second Finish had started a
        // run of its own.
        QTest::qWait(300);
        QCOMPARE(m_fixture->receivedWorkbooks().size(), 1);  // one run, one workbook
        const QJsonObject book = test::readWorkbook(m_fixture->receivedWorkbooks().first());
        QStringList names;
        for (const auto& sheet : book.value(QStringLiteral("sheets")).toArray()) {
            names << sheet.toObject().value(QStringLiteral("name")).toString();
        }
        // "last" was unticked during the run and is absent. The other two are in reverse order of
        // writing, so "big" is at index 1, where the rows are read below.
        QCOMPARE(names, (QStringList{"later", "big"}));
        const QJsonArray bigRows = book.value(QStringLiteral("sheets"))
                                       .toArray()[1]
                                       .toObject()
                                       .value(QStringLiteral("rows"))
                                       .toArray();
        // 30000 rows plus the header. The last row's amount is 30000 * 0.5, which is 15000, so no
        // row was lost or cut off while the page was in use.
        QCOMPARE(bigRows.size(), 30001);
        QCOMPARE(QJsonDocument(bigRows.last().toArray()).toJson(QJsonDocument::Compact),
                 QByteArray(R"([30000,"name 30000",15000])"));
    }

    // QProgressBar replaces %p, %v and %m in its format. With a value of 37 in a range of 0 to
    // 100, "50%p off" would read "5037 off", so the value is set to make such a replacement
    // visible.
    void theBarShowsTableNamesLiterally() {
        LiteralProgressBar bar(nullptr);
        bar.setRange(0, 100);
        bar.setValue(37);
        bar.setLiteralText(QStringLiteral("Processing: 50%p off, row 1 from 2, %v %m %%"));
        QCOMPARE(bar.text(), QStringLiteral("Processing: 50%p off, row 1 from 2, %v %m %%"));
    }

    void theYieldLetsEventsRunAtItsOwnPace() {
        PageYielder yielder;
        int ran = 0;
        // Queues a counter step on the application object. It runs only when events are processed,
        // so ran tells whether a yield really let them through.
        const auto post = [&] {
            QMetaObject::invokeMethod(
                qApp, [&] { ++ran; }, Qt::QueuedConnection);
        };
        post();
        QVERIFY(yielder.isDue());
        yielder.yield();  // the first one always lets the window work
        QCOMPARE(ran, 1);
        post();
        // Nanoseconds to milliseconds, plus a margin, so the interval has certainly passed. The
        // calls that follow are therefore held back by the call count alone and not by the clock.
        QTest::qSleep(int(PageYielder::kIntervalNs / 1'000'000) + 5);
        // Between its looks at the clock a yield costs nothing, however long it has been.
        for (int i = 1; i < PageYielder::kCallsPerClockRead; ++i) {
            QVERIFY(!yielder.isDue());
            yielder.yield();
        }
        QCOMPARE(ran, 1);
        // The loop made one call fewer than kCallsPerClockRead, so the next is the one that reads
        // the clock. If the constant were 4, three calls would do nothing and the fourth would let
        // the queued step run.
        QVERIFY(yielder.isDue());  // so the bar's text is wanted now
        yielder.yield();
        QCOMPARE(ran, 2);
        // A run that waits for its readers yields every few milliseconds, not before every
        // cell: each such yield looks at the clock.
        post();
        QTest::qSleep(int(PageYielder::kIntervalNs / 1'000'000) + 5);
        // Makes the very next yield read the clock without the usual number of calls first. The
        // sleep before it is still needed, as the interval must have passed for events to run.
        yielder.waiting();
        QVERIFY(yielder.isDue());
        yielder.yield();
        QCOMPARE(ran, 3);
    }

    void backDuringTheRunHidesThePageWhileTheRunGoesOn() {
        const QString db = m_fixture->makeDatabase(QStringLiteral("big.db"), bigTableSql(20000));
        start();
        text1()->setText(db);
        button1(QStringLiteral("PushButton2"))->click();
        Form2& page = m_wizard->form2();
        button(QStringLiteral("PushButton8"))->click();
        // Runs at one of the export's yields, after Finish has been clicked. "< Back" only swaps
        // the windows: the run keeps going behind the hidden page and ends with its message and
        // one workbook.
        QTimer::singleShot(0, &page, [&] { button(QStringLiteral("PushButton2"))->click(); });
        button(QStringLiteral("PushButton5"))->click();
        QVERIFY(!page.isVisible());
        QVERIFY(m_wizard->form1().isVisible());
        QCOMPARE(m_fixture->all(), QStringList{"Done."});
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->receivedWorkbooks().size(), 1, 30000);
    }

    void closingThePageEndsTheProgram() {
        openShop();
        // The page is made but not shown. QWidget::close() sends a close event to a hidden widget
        // too, so the page's handler still runs, and the fixture counts the request to end the
        // program.
        m_wizard->form2().close();
        QCOMPARE(m_fixture->programEnds, 1);
    }

private:
    // Takes the fixture's options as they are now. form1() is usable afterwards, while Form2 does
    // not exist until something asks for it.
    void start() {
        m_wizard = std::make_unique<Wizard>(m_fixture->options());
        m_wizard->start();
    }
    // Focus, hover and default-button painting depend on the window being active, so tests of
    // these call this first. A QVERIFY in a helper returns from the helper only: the test is
    // marked as failed, but the caller's next lines still run.
    static void showActive(QWidget& page) {
        page.show();
        QApplication::setActiveWindow(&page);
        QVERIFY(QTest::qWaitForWindowActive(&page));
    }
    // The connection page with the shop database in its path field.
    void openShop() {
        // Stops with the path filled in and "Next >" not yet pressed. The tables are read when the
        // test first touches form2(), by the click or directly.
        start();
        text1()->setText(m_fixture->makeDatabase(QStringLiteral("shop.db"), kShopSql));
    }
    QLineEdit* text1() { return m_wizard->form1().findChild<QLineEdit*>(QStringLiteral("Text1")); }
    // Calls form2(), so using it first also creates and loads the page. findChild() gives null for
    // an unknown name.
    QPushButton* button(const QString& name) {
        return m_wizard->form2().findChild<QPushButton*>(name);
    }
    QPushButton* button1(const QString& name) {
        return m_wizard->form1().findChild<QPushButton*>(name);
    }

    // Declared before the wizard, so it is destroyed after it, the same order that cleanup()
    // keeps.
    std::unique_ptr<test::PageFixture> m_fixture;
    std::unique_ptr<Wizard> m_wizard;
};

// Supplies main() with the application object that widgets need. The moc file is included after it
// because a class with Q_OBJECT defined in a .cpp file needs its generated code in the same
// translation unit.
QTEST_MAIN(TestForm2)
#include "TestForm2.moc"
