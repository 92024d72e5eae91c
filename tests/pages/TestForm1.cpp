/*
 * Drives the connection page of a Wizard with clicks, keys and drops, then checks what the page
 * shows, what it stores as the path and which messages and failure reports came up. init() makes a
 * new PageFixture, which holds the files, the settings and the hooks, and start() builds the
 * Wizard from the fixture's options. Whatever start-up is to see, such as a stored path, a skin, a
 * cursor file or a failing step, must therefore be set before start(). The fixture collects the
 * boxes, counters and reports for comparison afterwards, and its onBox hook lets a test look at
 * the pages while a message is up. Controls are found by object name, so renaming one breaks the
 * tests that use it.
 */
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

#include "PageFixture.h"
#include "core/BuildSettings.h"
#include "pages/Form1.h"
#include "pages/Form2.h"
#include "pages/Wizard.h"
#include "shell/AppTitle.h"
#include "widgets/CommonDialog.h"

using namespace vantrope;

namespace {

// The box text is the same whatever the cause; the cause is in the box's details, which the tests
// compare separately.
const QString kCouldNotConnect = QStringLiteral("Could not connect.");
// The tables are created in alphabetical order, so the expected list of customers and orders does
// not tell sorting by name from keeping the order of creation.
const QString kShopSql = QStringLiteral(
    "CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT);"
    "CREATE TABLE orders(id INTEGER PRIMARY KEY, customer INTEGER);"
    "INSERT INTO customers VALUES (1, 'Ada');");

// Turns the list into strings so that one comparison covers names, order and ticks. The list
// counts from 1, so the loop runs to count() inclusive. With only the first entry ticked, the
// result is "customers [x]", "orders".
QStringList entries(Form2& page) {
    QStringList out;
    for (int i = 1; i <= page.ListView1().count(); ++i) {
        out << page.ListView1().text(i) +
                   (page.ListView1().isTicked(i) ? QStringLiteral(" [x]") : QString());
    }
    return out;
}

}  // namespace

// The connection page: start-up, its handlers and their reports, the path setting and the
// pointer rules.
class TestForm1 : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function and again for each data row, so no row sees
    // the stored path or files of the one before.
    void init() {
        m_fixture = std::make_unique<test::PageFixture>();
        // A failed check in init() makes Qt Test skip the test function, so no test runs on a
        // fixture that could not be set up.
        QVERIFY(m_fixture->isValid());
        // Set before a page exists, because box titles are later compared with AppTitle().
        SetAppTitle();
    }
    // Runs after failed tests too. The wizard goes first because it was built from the fixture's
    // options and may still use them while its pages close.
    void cleanup() {
        m_wizard.reset();
        m_fixture.reset();
        // A window left behind fails the test that left it instead of disturbing the focus and
        // pointer checks of the next one.
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // --- start-up ---

    void firstStartShowsAnEmptyConnectionPage() {
        start();
        Form1& page = m_wizard->form1();
        QVERIFY(page.isVisible());
        QCOMPARE(text1()->text(), QString());
        QCOMPARE(page.windowTitle(), QString::fromUtf8(build::kDisplayName));
        QVERIFY(!page.windowIcon().isNull());
        QVERIFY(!m_wizard->hasForm2());
        QVERIFY(!m_fixture->hasStoredPath());  // nothing written until the field changes
        QCOMPARE(m_fixture->all(), QStringList());
        QCOMPARE(m_fixture->homePageOpens, 0);
        QCOMPARE(m_fixture->adviceEnds, 0);
    }

    void aStalePathIsShownWithoutAWord() {
        // Only the name is made here, not the file, so the stored path points at nothing.
        const QString gone = m_fixture->path(QStringLiteral("deleted since.db"));
        m_fixture->storePath(gone);
        start();
        QVERIFY(m_wizard->form1().isVisible());
        QCOMPARE(text1()->text(), gone);
        QCOMPARE(m_fixture->storedPath(), gone);
        QVERIFY(!m_wizard->hasForm2());
        // Silence is right for a remembered path only. The same kind of path named at the start is
        // explained in a box, as the "one that is not there" row of the next data test shows.
        QCOMPARE(m_fixture->all(), QStringList());
    }

    void aGoodPathGoesStraightToTheTablePage() {
        m_fixture->storePath(m_fixture->makeDatabase(QStringLiteral("shop.db"), kShopSql));
        start();
        // QVERIFY leaves the test when it fails, so form2() is not asked for unless the page
        // exists.
        QVERIFY(m_wizard->hasForm2());
        Form2& tables = m_wizard->form2();
        QVERIFY(tables.isVisible());
        QVERIFY(!m_wizard->form1().isVisible());
        QCOMPARE(entries(tables), (QStringList{"customers", "orders"}));
        QCOMPARE(m_fixture->all(), QStringList());
        // The caption, icon and title steps still ran after the move.
        QCOMPARE(m_wizard->form1().windowTitle(), QString::fromUtf8(build::kDisplayName));
    }

    void aDatabaseNamedAtStartTakesThePlaceOfTheRemembered_data() {
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("tablePage");
        // The path cannot be filled in here: Qt Test calls the _data function before init(), when
        // there is no fixture to name the folder. The %1 is replaced in the test itself.
        QTest::addColumn<QString>("details");  // why it does not open; %1: the path
        QTest::addRow("one that opens") << "shop.db" << true << "";
        QTest::addRow("one that is not there")
            << "missing.db" << false << "There is no file named \"%1\".";
        QTest::addRow("one that is no database")
            << "notes.txt" << false << "file is not a database";
    }
    void aDatabaseNamedAtStartTakesThePlaceOfTheRemembered() {
        QFETCH(QString, named);
        QFETCH(bool, tablePage);
        QFETCH(QString, details);
        // The files are made for every row, so the rows differ only in the name given at the
        // start.
        m_fixture->makeDatabase(QStringLiteral("shop.db"), kShopSql);
        // The program folder lies one level below the folder that path() names, hence the "../".
        m_fixture->writeProgramFile(QStringLiteral("../notes.txt"), "just some text, no database");
        // The remembered database opens as well but holds another table. A list of customers and
        // orders therefore proves that the named one was opened, where "notes" would mean the
        // remembered one won.
        const QString remembered = m_fixture->makeDatabase(
            QStringLiteral("remembered.db"), QStringLiteral("CREATE TABLE notes(t);"));
        m_fixture->storePath(remembered);
        const QString path = m_fixture->path(named);
        QList<bool> pageShownUnderBox;
        // The hook runs while the box is up, so it catches the page's state at that moment. The
        // list also counts: the final comparison with a single true demands one box, with the page
        // already visible under it.
        m_fixture->onBox = [&](const MessageBox::Shown&) {
            pageShownUnderBox << m_wizard->form1().isVisible();
        };
        start(path);
        // Remembered like any change, and the start-up goes on as with a remembered path, to
        // the tables when it opens; when it does not, the user who named it is told why, once.
        QCOMPARE(text1()->text(), path);
        QCOMPARE(m_fixture->storedPath(), path);
        // hasForm2() comes first so that form2() is not called when the start-up stayed on the
        // connection page.
        QCOMPARE(m_wizard->hasForm2() && m_wizard->form2().isVisible(), tablePage);
        QCOMPARE(m_wizard->form1().isVisible(), !tablePage);
        if (tablePage) {
            QCOMPARE(entries(m_wizard->form2()), (QStringList{"customers", "orders"}));
            QCOMPARE(m_fixture->all(), QStringList());
            return;
        }
        QCOMPARE(m_fixture->all(), QStringList{kCouldNotConnect});
        // arg() is used only where there is a %1, since Qt warns about an argument without a place
        // marker. For missing.db the text becomes: There is no file named "<folder>/missing.db".
        QCOMPARE(m_fixture->boxes[0].details,
                 details.contains(QLatin1String("%1")) ? details.arg(path) : details);
        QCOMPARE(pageShownUnderBox, QList<bool>{true});
    }

    // The draw replaces the random number of the start-up. The third row keeps the draw that opens
    // the page in the first but takes the address away, which shows that the draw alone is not
    // enough.
    void theHomePageOpensOnSevenOnly_data() {
        QTest::addColumn<double>("draw");
        QTest::addColumn<bool>("named");  // the build names a home page
        QTest::addColumn<int>("opens");
        QTest::addRow("seven") << 0.0612 << true << 1;
        QTest::addRow("anything else") << 0.5 << true << 0;
        QTest::addRow("seven, no home page") << 0.0612 << false << 0;
    }
    void theHomePageOpensOnSevenOnly() {
        QFETCH(double, draw);
        QFETCH(bool, named);
        QFETCH(int, opens);
        m_fixture->homePageDraw = draw;
        // This has to come before start(), which takes the options from the fixture.
        if (!named) {
            m_fixture->homePage.clear();
        }
        start();
        QCOMPARE(m_fixture->homePageOpens, opens);
        if (opens > 0) {
            QCOMPARE(m_fixture->openedAddresses, QStringList{m_fixture->homePage});
        }
    }

    void theSpreadsheetCheckComesLast() {
        // Even after the start-up has gone on to the table page, and with the short title.
        m_fixture->storePath(m_fixture->makeDatabase(QStringLiteral("shop.db"), kShopSql));
        // Makes the check fail, so that its message marks the moment at which it ran.
        m_fixture->spreadsheetAvailable = false;
        bool tablePageUp = false;
        // The order is proved from inside the message: the table page must be visible and the
        // title already set when the box comes up. Looking only after start() could not tell which
        // came first.
        m_fixture->onBox = [&](const MessageBox::Shown&) {
            tablePageUp = m_wizard->hasForm2() && m_wizard->form2().isVisible() &&
                          m_wizard->form1().windowTitle() == QString::fromUtf8(build::kDisplayName);
        };
        start();
        QCOMPARE(m_fixture->boxes.size(), 1);
        QCOMPARE(m_fixture->boxes[0].kind, MessageBox::Kind::Plain);
        QCOMPARE(m_fixture->boxes[0].title, AppTitle());
        QVERIFY(m_fixture->boxes[0].text.startsWith(
            QLatin1String("Error 842001. A normal instance of Excel could not be created.\n\n"
                          "1. Please make sure")));
        QVERIFY(tablePageUp);
        // The fixture counts how often the advice came to its end. The count stays 0 when the
        // check step itself fails, as the 132 row of the next test shows.
        QCOMPARE(m_fixture->adviceEnds, 1);
    }

    void startUpReportsAFailingStepAndGoesOn_data() {
        // The number of the step inside Form_Load, as given to failSteps() and repeated after the
        // @ in the report.
        QTest::addColumn<int>("line");
        QTest::addColumn<QStringList>("reports");
        const QString injected = QStringLiteral("Injected failure.");
        QTest::addRow("home page") << 102 << QStringList{"Form1.Form_Load@102: " + injected};
        QTest::addRow("skin") << 104 << QStringList{"Form1.Form_Load@104: " + injected};
        // A failed test enters its branch: the missing cursor is then loaded, and fails.
        QTest::addRow("cursor test")
            << 122
            << QStringList{"Form1.Form_Load@122: " + injected,
                           "Form1.Form_Load@124: Cannot read the cursor file HAND-M.CUR: No "
                           "such file or directory"};
        // Three steps share the number 130, so the failure strikes three times, and each step
        // reports on its own without holding up the next.
        QTest::addRow("caption, icon and title")
            << 130
            << QStringList{"Form1.Form_Load@130: " + injected, "Form1.Form_Load@130: " + injected,
                           "Form1.Form_Load@130: " + injected};
        QTest::addRow("spreadsheet check")
            << 132 << QStringList{"Form1.Form_Load@132: " + injected};
    }
    void startUpReportsAFailingStepAndGoesOn() {
        QFETCH(int, line);
        QFETCH(QStringList, reports);
        // Nothing exists at this path, so the start-up stays on the connection page and no table
        // page comes into play.
        const QString remembered = m_fixture->path(QStringLiteral("remembered.db"));
        m_fixture->storePath(remembered);
        // This draw and the missing spreadsheet program give two otherwise quiet steps a visible
        // effect. Without them, a skipped step could not be told from one that ran.
        m_fixture->homePageDraw = 0.0612;
        m_fixture->spreadsheetAvailable = false;
        // The failure must be armed before start(), since Form_Load runs inside it.
        test::failSteps(QStringLiteral("Form1.Form_Load"), {line});
        start();
        QCOMPARE(m_fixture->reports(), reports);
        // Every other step ran.
        QCOMPARE(m_fixture->homePageOpens, line == 102 ? 0 : 1);
        QCOMPARE(text1()->text(), remembered);
        QCOMPARE(m_wizard->form1().windowTitle() == QString::fromUtf8(build::kDisplayName),
                 line != 130);
        // The advice comes to its end in every row but the last, where the step that gives it is
        // the one that fails.
        QCOMPARE(m_fixture->adviceEnds, line == 132 ? 0 : 1);
    }

    void theSkinGivesThePageButtonFaceFirst() {
        // The skin file has to be in place before start(), because step 104 of Form_Load loads it.
        m_fixture->installSkin();
        start();
        // The expected colour is read from the palette in use after the start-up, so the test
        // holds for whatever button face the platform or skin gives.
        const QColor face = QApplication::palette().color(QPalette::Active, QPalette::Button);
        Form1& page = m_wizard->form1();
        QCOMPARE(page.palette().color(QPalette::Window), face);
        QCOMPARE(
            page.findChild<QGroupBox*>(QStringLiteral("Frame1"))->palette().color(QPalette::Window),
            face);
        QCOMPARE(
            page.findChild<QLabel*>(QStringLiteral("Label7"))->palette().color(QPalette::Window),
            face);
        // Besides the colour, the frame must carry style rules for its buttons. Without a skin its
        // style sheet is empty, as the next test checks.
        QVERIFY(page.findChild<QGroupBox*>(QStringLiteral("Frame1"))
                    ->styleSheet()
                    .contains(QLatin1String("QPushButton")));
        QCOMPARE(m_fixture->all(), QStringList());
    }

    void withoutTheSkinThePageStaysWhite() {
        start();
        Form1& page = m_wizard->form1();
        QCOMPARE(page.palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(
            page.findChild<QGroupBox*>(QStringLiteral("Frame1"))->palette().color(QPalette::Window),
            QColor(Qt::white));
        QCOMPARE(page.findChild<QGroupBox*>(QStringLiteral("Frame1"))->styleSheet(), QString());
    }

    void anUnreadableSkinIsReportedAtItsLine() {
        // The file exists but holds no skin, so it is the loading that fails, not the look for the
        // file.
        m_fixture->writeProgramFile(QStringLiteral("x/o.cjs"), "PK\x03\x04 not a skin");
        start();
        QCOMPARE(m_fixture->reports(),
                 QStringList{"Form1.Form_Load@104: Cannot load the skin o.cjs: the file is not a "
                             "skin."});
        // The colours given before the failing step stay.
        const QColor face = QApplication::palette().color(QPalette::Active, QPalette::Button);
        QCOMPARE(m_wizard->form1().palette().color(QPalette::Window), face);
    }

    // A missing file is no error and gives no report, while a file that is there but cannot be
    // read is reported at the loading step, 124.
    void theHandCursorBesideTheProgram_data() {
        QTest::addColumn<QByteArray>("file");  // empty: no file
        QTest::addColumn<bool>("hand");
        QTest::addColumn<QStringList>("reports");
        QTest::addRow("missing") << QByteArray() << false << QStringList();
        QTest::addRow("unreadable")
            << QByteArray("GIF89a") << false
            << QStringList{"Form1.Form_Load@124: Invalid cursor file: the file is not a cursor."};
        QTest::addRow("ours") << QByteArray("built") << true << QStringList();
    }
    void theHandCursorBesideTheProgram() {
        QFETCH(QByteArray, file);
        QFETCH(bool, hand);
        QFETCH(QStringList, reports);
        // "built" is a mark for this test, not file content: it asks the fixture for a cursor that
        // loads. Other text that is not empty is written to the file as it stands, and empty text
        // leaves the file out.
        if (file == "built") {
            m_fixture->installHandCursor();
        } else if (!file.isEmpty()) {
            m_fixture->writeProgramFile(QStringLiteral("HAND-M.CUR"), file);
        }
        start();
        QCOMPARE(m_wizard->form1().hasHandCursor(), hand);
        QCOMPARE(m_fixture->reports(), reports);
    }

    // --- the path field ---

    void everyKeystrokeIsStored() {
        start();
        showActive();
        QLineEdit* field = text1();
        QStringList stored;
        // The stored path is read after each key, not once at the end, so a page that saved only
        // on leaving the field would fail. The middle value "a " also shows that a trailing space
        // is kept.
        for (const QChar c : QStringLiteral("a b")) {
            QTest::keyClick(field, c.toLatin1());
            stored << m_fixture->storedPath();
        }
        QCOMPARE(stored, (QStringList{"a", "a ", "a b"}));
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(m_fixture->storedPath(), QStringLiteral("a "));
        // Clearing stores an empty path; it does not remove the setting. That differs from a first
        // start, where hasStoredPath() is false.
        field->clear();
        QVERIFY(m_fixture->hasStoredPath());
        QCOMPARE(m_fixture->storedPath(), QString());
    }

    void focusSelectsTheWholePath_data() {
        QTest::addColumn<bool>("byMouse");
        QTest::addRow("tab") << false;
        QTest::addRow("click") << true;
    }
    void focusSelectsTheWholePath() {
        QFETCH(bool, byMouse);
        m_fixture->storePath(QStringLiteral("/data/old.db"));
        start();
        showActive();
        QLineEdit* field = text1();
        // The focus is first put elsewhere, because a field that already has it gets no focus
        // event and would select nothing.
        button(QStringLiteral("PushButton2"))->setFocus(Qt::OtherFocusReason);
        QVERIFY(!field->hasFocus());
        if (byMouse) {
            QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(20, field->height() / 2));
            // The press also sets the text cursor, so the selection may come only once the click
            // has been dealt with. QTRY_COMPARE keeps the event loop running until it does or time
            // runs out.
            QTRY_COMPARE(field->selectedText(), QStringLiteral("/data/old.db"));
        } else {
            // The key goes to the page and moves the focus from "Next >" to the path box, so this
            // also fixes that step of the tab order.
            QTest::keyClick(&m_wizard->form1(), Qt::Key_Tab);
            QVERIFY(field->hasFocus());
            QCOMPARE(field->selectedText(), QStringLiteral("/data/old.db"));
        }
        // Typing has to replace the selection. With the path not fully selected, part of
        // "/data/old.db" would be left in the result.
        QTest::keyClicks(field, "/new.db");
        QCOMPARE(field->text(), QStringLiteral("/new.db"));
    }

    // --- the buttons ---

    void enterPressesTheFocusedButtonElseNext_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        // True where Enter must act as "Next >", false where the focused button must get it
        // instead.
        QTest::addColumn<bool>("next");
        QTest::addRow("path box") << "Text1" << int(Qt::Key_Return) << true;
        QTest::addRow("path box, keypad") << "Text1" << int(Qt::Key_Enter) << true;
        QTest::addRow("Next > itself") << "PushButton2" << int(Qt::Key_Return) << true;
        QTest::addRow("Help, tabbed to") << "PushButton7" << int(Qt::Key_Return) << false;
        QTest::addRow("Help, keypad") << "PushButton7" << int(Qt::Key_Enter) << false;
    }
    void enterPressesTheFocusedButtonElseNext() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(bool, next);
        const QString shop = m_fixture->makeDatabase(QStringLiteral("shop.db"), kShopSql);
        start();
        showActive();
        QWidget* target = m_wizard->form1().findChild<QWidget*>(focus);
        target->setFocus(Qt::TabFocusReason);
        // Set after the focus, which setText() does not move. The missing file makes "Next >"
        // answer with a box and stay on the page, so extra presses would be seen as extra boxes.
        text1()->setText(m_fixture->path(QStringLiteral("missing.db")));
        holdKey(target, Qt::Key(key));
        // Pressed once, held or not.
        if (next) {
            QCOMPARE(m_fixture->all(), QStringList{kCouldNotConnect});
        } else {
            QCOMPARE(m_fixture->all().size(), 1);
            // These words open the Help text, so the focused button was pressed and not "Next >".
            QVERIFY(m_fixture->all()[0].startsWith(QLatin1String("I use")));
        }
        // The second round uses a path that opens, so "Next >" now leaves the page without a
        // message.
        text1()->setText(shop);
        holdKey(target, Qt::Key(key));
        QCOMPARE(m_wizard->hasForm2() && m_wizard->form2().isVisible(), next);
        QCOMPARE(m_wizard->form1().isVisible(), !next);
        // After "Next >" the count stays at the 1 of the first round, since the move to the tables
        // is silent. Help has spoken once in each round, which makes 2.
        QCOMPARE(m_fixture->all().size(), next ? 1 : 2);
    }

    void spaceStillPressesTheFocusedButton() {
        start();
        showActive();
        button(QStringLiteral("PushButton7"))->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button(QStringLiteral("PushButton7")), Qt::Key_Space);
        QCOMPARE(m_fixture->messages().size(), 1);  // Help, not "Next >"
        QVERIFY(m_fixture->messages()[0].startsWith(QLatin1String("I use")));
    }

    void aDroppedFileGoesIntoThePathBox_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("urls");
        // Refused drops must leave the stored "/kept.db" in the box, so those rows expect the kept
        // path.
        QTest::addColumn<QString>("path");  // what the box then holds
        QTest::addColumn<QString>("message");
        const QString file = QStringLiteral("file:///srv/data/dropped one.db");
        const QString taken = QStringLiteral("/srv/data/dropped one.db");
        const QString kept = QStringLiteral("/kept.db");
        const QStringList two{file, QStringLiteral("file:///srv/data/other.db")};
        const QString oneAtATime = QStringLiteral("Drop one database file at a time.");
        QTest::addRow("on the path box") << "Text1" << QStringList{file} << taken << "";
        QTest::addRow("on the frame") << "Frame1" << QStringList{file} << taken << "";
        QTest::addRow("on the page") << "Form1" << QStringList{file} << taken << "";
        QTest::addRow("two files on the page") << "Form1" << two << kept << oneAtATime;
        QTest::addRow("two files on the path box") << "Text1" << two << kept << oneAtATime;
        QTest::addRow("not a local file")
            << "Text1" << QStringList{QStringLiteral("sftp://host/data.db")} << kept
            << "Only a file on this computer can be dropped here.";
        // Cleaning the text would give "/no such folder/shop.db". Where "link" is a symbolic link
        // that is another file, because ".." then leads up from the link's target.
        QTest::addRow("a .. in the address stays for the kernel")
            << "Text1" << QStringList{QStringLiteral("file:///no such folder/link/../shop.db")}
            << "/no such folder/link/../shop.db"
            << "";
    }
    void aDroppedFileGoesIntoThePathBox() {
        QFETCH(QString, target);
        QFETCH(QStringList, urls);
        QFETCH(QString, path);
        QFETCH(QString, message);
        m_fixture->storePath(QStringLiteral("/kept.db"));
        start();
        showActive();
        Form1& page = m_wizard->form1();
        // findChild() looks among the children only, so the page itself has to be picked by hand.
        QWidget* onto = target == QLatin1String("Form1") ? &page : page.findChild<QWidget*>(target);
        // Where the drop lands: the innermost control under the point that takes drops.
        QWidget* receiver = onto == text1() ? onto : &page;
        // The events are sent straight to the receiver, so Qt does not translate the point. A
        // point 4 by 4 inside Frame1 must be given in the page's coordinates, or it would mean the
        // page's own corner.
        const QPoint at = receiver->mapFromGlobal(onto->mapToGlobal(QPoint(4, 4)));
        QMimeData data;
        QList<QUrl> list;
        for (const QString& url : urls) {
            list << QUrl(url);
        }
        data.setUrls(list);
        // A line edit inserts dropped text by itself. With the text on offer too, the path box
        // passes only if the file addresses are used in its place.
        data.setText(urls.join(QLatin1Char('\n')));  // as file managers offer it too
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &enter);
        // Drops that will be refused are accepted here as well: the user learns the reason from
        // the message, not from a drop that has no effect.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(text1()->text(), path);
        QCOMPARE(m_fixture->storedPath(), path);
        const QStringList said = message.isEmpty() ? QStringList() : QStringList{message};
        // The message may come after the drop event has returned, so the check waits for it.
        QTRY_COMPARE(m_fixture->all(), said);
        // Time for a message too many to turn up. In the rows that expect none, the check above
        // passes at once, and this wait is what would show a late one.
        QTest::qWait(20);
        QCOMPARE(m_fixture->all(), said);  // once
        QVERIFY(page.acceptDrops());
        QVERIFY(!m_wizard->hasForm2());  // only the box changes
    }

    // From the keyboard: Tab to "...", Enter, a file chosen; the next Enter is "Next >". A
    // cancelled dialog leaves the focus on "...".
    void aChosenFileTakesTheFocusToThePathBox_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addRow("a file chosen") << QStringLiteral("/srv/data/chosen.db");
        QTest::addRow("cancelled") << QString();
    }
    void aChosenFileTakesTheFocusToThePathBox() {
        QFETCH(QString, chosen);
        start();
        showActive();
        QPushButton* browse = button(QStringLiteral("PushButton5"));
        browse->setFocus(Qt::TabFocusReason);
        // Fixes the dialog's answer before the key opens it; an empty name stands for Cancel.
        CommonDialog::setNextFileName(chosen);
        QTest::keyClick(browse, Qt::Key_Return);
        // Proves that Enter pressed "..." and asked for a file, which the focus checks alone would
        // not show in the cancelled row.
        QVERIFY(CommonDialog::lastRequest());
        QCOMPARE(text1()->hasFocus(), !chosen.isEmpty());
        QCOMPARE(browse->hasFocus(), chosen.isEmpty());
        if (!chosen.isEmpty()) {
            QCOMPARE(text1()->selectedText(), chosen);  // typing replaces it, as on any focus
        }
    }

    // A drop only takes the file's path: it is a copy even where the source proposes a move
    // (Shift held), after which the source could remove the file; a move alone is refused.
    void aDroppedFileIsNeverMoved_data() {
        QTest::addColumn<int>("offered");  // Qt::DropActions
        QTest::addColumn<int>("taken");    // Qt::DropAction; 0: refused
        QTest::addRow("copy or move")
            << int(Qt::CopyAction | Qt::MoveAction) << int(Qt::CopyAction);
        // With no copy on offer a link is taken, as that leaves the file in place too.
        QTest::addRow("link or move")
            << int(Qt::LinkAction | Qt::MoveAction) << int(Qt::LinkAction);
        QTest::addRow("move only") << int(Qt::MoveAction) << 0;
    }
    void aDroppedFileIsNeverMoved() {
        QFETCH(int, offered);
        QFETCH(int, taken);
        m_fixture->storePath(QStringLiteral("/kept.db"));
        start();
        showActive();
        Form1& page = m_wizard->form1();
        QMimeData data;
        data.setUrls({QUrl(QStringLiteral("file:///srv/data/dropped.db"))});
        // With Shift held and a move among the offers, Qt proposes the move. A page that merely
        // accepted the proposal would answer with MoveAction and fail the dropAction() check
        // below.
        const auto actions = Qt::DropActions(offered);
        QDragEnterEvent enter(QPoint(4, 4), actions, &data, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(&page, &enter);
        QCOMPARE(enter.isAccepted(), taken != 0);
        // Sent even when the enter event was refused, which a real drag would not do. The drop
        // handler must therefore refuse a move by itself.
        QDropEvent drop(QPointF(4, 4), actions, &data, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(&page, &drop);
        QCOMPARE(drop.isAccepted(), taken != 0);
        if (taken != 0) {
            QCOMPARE(int(drop.dropAction()), taken);
        }
        QCOMPARE(text1()->text(),
                 taken != 0 ? QStringLiteral("/srv/data/dropped.db") : QStringLiteral("/kept.db"));
    }

    void browsingOffersTheDatabaseFilters() {
        start();
        CommonDialog::setNextFileName(QStringLiteral("/srv/data/chosen one.db3"));
        // click() needs neither focus nor an active window, so showActive() is not called here.
        button(QStringLiteral("PushButton5"))->click();
        QCOMPARE(text1()->text(), QStringLiteral("/srv/data/chosen one.db3"));
        QCOMPARE(m_fixture->storedPath(), QStringLiteral("/srv/data/chosen one.db3"));
        const auto request = CommonDialog::lastRequest();
        // Tested before it is used below, as there is no request when the dialog was not asked
        // for.
        QVERIFY(request);
        QCOMPARE(request->title, QStringLiteral("Select SQLite Database"));
        QCOMPARE(request->filters.size(), 2);
        QCOMPARE(request->filters[0].description, QStringLiteral("SQLite Database (*.db*)"));
        QCOMPARE(request->filters[0].pattern, QStringLiteral("*.db*"));
        QCOMPARE(request->filters[1].description, QStringLiteral("All Files (*.*)"));
        // The description says *.* as users know it, but taken as a pattern that would leave out
        // names without a dot.
        QCOMPARE(request->filters[1].pattern, QStringLiteral("*"));  // every file here
        QCOMPARE(request->selectedFilter, 0);
        QCOMPARE(request->fileName, QString());
        QCOMPARE(request->directory, QString());
        QVERIFY(request->readOnly);
        QCOMPARE(m_fixture->all(), QStringList());
    }

    void theFileDialogOpensInTheFolderOfThePath_data() {
        QTest::addColumn<QString>("inBox");  // "HERE" stands for the fixture's folder
        QTest::addColumn<QString>("folder");
        QTest::addRow("file in a folder that exists") << "HERE/shop.db"
                                                      << "HERE";
        QTest::addRow("file not there, folder there") << "HERE/gone.db"
                                                      << "HERE";
        QTest::addRow("the folder itself") << "HERE/sub"
                                           << "HERE/sub";
        // The folder "none" is missing although HERE exists. The dialog then gets no folder at
        // all; the page does not climb to the nearest one that exists.
        QTest::addRow("folder not there") << "HERE/none/shop.db"
                                          << "";
        // The link leads to sub/deeper, so one step up from it is sub. Cleaning the text of the
        // path would give HERE instead.
        QTest::addRow("up from a link") << "HERE/link/../shop.db"
                                        << "HERE/sub";
        QTest::addRow("empty") << ""
                               << "";
    }
    void theFileDialogOpensInTheFolderOfThePath() {
        QFETCH(QString, inBox);
        QFETCH(QString, folder);
        // An empty name gives the fixture's folder itself. cleanPath() takes off a closing slash,
        // so that the paths built from it have single slashes and compare equal.
        const QString here = QDir::cleanPath(m_fixture->path(QString()));
        QDir(here).mkpath(QStringLiteral("sub/deeper"));
        // The first argument is the target, the second the link to be made.
        QVERIFY(QFile::link(here + QStringLiteral("/sub/deeper"), here + QStringLiteral("/link")));
        m_fixture->makeDatabase(QStringLiteral("shop.db"), kShopSql);
        start();
        // replace() changes the string it is called on, so it works on a copy. "HERE/sub" becomes
        // the real folder followed by "/sub".
        text1()->setText(QString(inBox).replace(QLatin1String("HERE"), here));
        // The dialog is cancelled because only the request matters; the text in the box stays as
        // it was set.
        CommonDialog::setNextFileName(QString());
        button(QStringLiteral("PushButton5"))->click();
        QVERIFY(CommonDialog::lastRequest());
        QCOMPARE(CommonDialog::lastRequest()->directory,
                 QString(folder).replace(QLatin1String("HERE"), here));
        QCOMPARE(CommonDialog::lastRequest()->fileName, QString());
    }

    void cancellingTheFileDialogChangesNothing() {
        m_fixture->storePath(QStringLiteral("/kept.db"));
        start();
        CommonDialog::setNextFileName(QString());
        button(QStringLiteral("PushButton5"))->click();
        QCOMPARE(text1()->text(), QStringLiteral("/kept.db"));
        QCOMPARE(m_fixture->storedPath(), QStringLiteral("/kept.db"));
    }

    void theSampleButtonNamesTheSampleEvenWhenItIsMissing() {
        start();
        // The sample file is not made here. The button must write its path all the same and leave
        // it to the connection test or "Next >" to find it missing.
        button(QStringLiteral("PushButton6"))->click();
        const QString sample = m_fixture->programFolder() + QStringLiteral("/Samples/sample1.db3");
        QCOMPARE(text1()->text(), sample);
        QCOMPARE(m_fixture->storedPath(), sample);
        QCOMPARE(m_fixture->all(), QStringList());
    }

    void testingTheConnection_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("details");  // %1: the path
        // True in the two rows where the file gets as far as being read as a database. The four
        // others are refused by name or kind before the pointer turns busy.
        QTest::addColumn<bool>("busyDuringMessage");
        QTest::addRow("empty") << "" << kCouldNotConnect << "" << false;
        QTest::addRow("missing") << "missing.db" << kCouldNotConnect
                                 << "There is no file named \"%1\"." << false;
        QTest::addRow("folder") << "folder" << kCouldNotConnect
                                << "\"%1\" is a folder, not a database file." << false;
        QTest::addRow("hidden file")
            << ".hidden.db" << kCouldNotConnect
            << "\"%1\" is a hidden file; the program opens visible files only." << false;
        QTest::addRow("no database")
            << "notes.txt" << kCouldNotConnect << "file is not a database" << true;
        QTest::addRow("database") << "shop.db"
                                  << "Connection successful."
                                  << "" << true;
    }
    void testingTheConnection() {
        QFETCH(QString, target);
        QFETCH(QString, message);
        QFETCH(QString, details);
        QFETCH(bool, busyDuringMessage);
        m_fixture->makeDatabase(QStringLiteral("shop.db"), kShopSql);
        // A good database with the same content as shop.db, so only its name can be the reason for
        // the refusal.
        m_fixture->makeDatabase(QStringLiteral(".hidden.db"), kShopSql);
        QDir(m_fixture->path(QString())).mkpath(QStringLiteral("folder"));
        m_fixture->writeProgramFile(QStringLiteral("../notes.txt"), "just some text, no database");
        start();
        // The empty case is kept apart because path() with an empty name gives the fixture's
        // folder, which would test the "folder" case instead.
        text1()->setText(target.isEmpty() ? QString() : m_fixture->path(target));
        QList<PointerState> duringMessage;
        // The pointer is read while the message is up, since it is back to Default by the time
        // click() returns.
        m_fixture->onBox = [&](const MessageBox::Shown&) {
            duringMessage << m_wizard->form1().pointerState();
        };
        button(QStringLiteral("PushButton3"))->click();
        QCOMPARE(m_fixture->all(), QStringList{message});
        // The reason stands behind "Show Details...", the message keeps its words.
        QCOMPARE(m_fixture->boxes[0].details,
                 details.contains(QLatin1String("%1")) ? details.arg(text1()->text()) : details);
        // One value in the list also means one message.
        QCOMPARE(duringMessage, QList<PointerState>{busyDuringMessage ? PointerState::Busy
                                                                      : PointerState::Default});
        QCOMPARE(m_wizard->form1().pointerState(), PointerState::Default);
    }

    void helpNamesTheBrowsingTool() {
        start();
        button(QStringLiteral("PushButton7"))->click();
        // The address comes from the same build constant the page is expected to use, so a change
        // of the setting does not break the test.
        QCOMPARE(
            m_fixture->messages(),
            QStringList{QStringLiteral("I use\n\n") + QString::fromUtf8(build::kSqliteSpyPage) +
                        QStringLiteral("\n\nto interface with my SQLite database.")});
        QCOMPARE(m_fixture->boxes[0].title, AppTitle());
    }

    void nextRefusesAPathThatDoesNotOpen() {
        start();
        text1()->setText(m_fixture->path(QStringLiteral("nothing here.db")));
        button(QStringLiteral("PushButton2"))->click();
        QCOMPARE(m_fixture->all(), QStringList{kCouldNotConnect});
        QCOMPARE(m_fixture->boxes[0].details,
                 QStringLiteral("There is no file named \"%1\".").arg(text1()->text()));
        // The path is checked before the table page comes into being, so a refusal leaves no page
        // behind.
        QVERIFY(!m_wizard->hasForm2());
        QVERIFY(m_wizard->form1().isVisible());
    }

    void nextListsTheTablesAfreshEveryTime() {
        const QString shop = m_fixture->makeDatabase(QStringLiteral("shop.db"), kShopSql);
        // Its one table is in neither of the other lists, so entries left over from shop.db would
        // be seen.
        const QString other = m_fixture->makeDatabase(QStringLiteral("other.db"),
                                                      QStringLiteral("CREATE TABLE notes(t);"));
        start();
        text1()->setText(shop);
        button(QStringLiteral("PushButton2"))->click();
        // The reference is used through several trips back and forth, so the wizard has to keep
        // this one page and fill it again, not replace it.
        Form2& tables = m_wizard->form2();
        QVERIFY(tables.isVisible());
        QVERIFY(!m_wizard->form1().isVisible());
        QCOMPARE(entries(tables), (QStringList{"customers", "orders"}));

        // Ticks the whole list, so that the next visit has something to clear.
        tables.PushButton8_Click();
        tables.PushButton2_Click();  // "< Back"
        QVERIFY(m_wizard->form1().isVisible());
        QVERIFY(!tables.isVisible());
        QCOMPARE(entries(tables), (QStringList{"customers [x]", "orders [x]"}));  // kept while away

        // The path has not changed, yet the list must be read again: the ticks go even for the
        // same database.
        button(QStringLiteral("PushButton2"))->click();
        QCOMPARE(entries(tables), (QStringList{"customers", "orders"}));  // ticks gone
        tables.PushButton2_Click();
        text1()->setText(other);
        button(QStringLiteral("PushButton2"))->click();
        QCOMPARE(entries(tables), QStringList{"notes"});
        QCOMPARE(m_fixture->all(), QStringList());
    }

    void handlersReportTheirFailingStep_data() {
        // Names the button to press. The two columns after it name the procedure and the number of
        // the step that fails in it.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("text1");  // afterwards
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("tablePage");
        // Stands for the path of the database, which is known only once init() has made the
        // fixture; the test puts it in.
        const QString db = QStringLiteral("DB");
        // The dialog itself cannot be shown: nothing is chosen.
        QTest::addRow("... show") << "PushButton5"
                                  << "Form1.PushButton5_Click" << 108 << db << QStringList()
                                  << false;
        // A failed test enters its branch: the empty name of a cancelled dialog goes in.
        QTest::addRow("... test") << "PushButton5"
                                  << "Form1.PushButton5_Click" << 110 << "" << QStringList()
                                  << false;
        QTest::addRow("sample") << "PushButton6"
                                << "Form1.PushButton6_Click" << 100 << db << QStringList() << false;
        QTest::addRow("help") << "PushButton7"
                              << "Form1.PushButton7_Click" << 100 << db << QStringList() << false;
        // The failure stops only that step: the handler goes on and the table page still comes up.
        QTest::addRow("next, listing")
            << "PushButton2"
            << "Form1.PushButton2_Click" << 102 << db << QStringList() << true;
        QTest::addRow("next, hiding")
            << "PushButton2"
            << "Form1.PushButton2_Click" << 106 << db << QStringList() << true;
    }
    void handlersReportTheirFailingStep() {
        QFETCH(QString, control);
        QFETCH(QString, path);
        QFETCH(int, line);
        // This local hides the method text1(), which is why the path box is reached through this->
        // below.
        QFETCH(QString, text1);
        QFETCH(QStringList, messages);
        QFETCH(bool, tablePage);
        const QString db = m_fixture->makeDatabase(QStringLiteral("shop.db"), kShopSql);
        start();
        this->text1()->setText(db);
        // The file dialog is cancelled in both "..." rows. The box therefore keeps its path when
        // the dialog is not shown, and becomes empty when the failed test lets the empty name
        // through.
        CommonDialog::setNextFileName(QString());
        // Armed after start() and just before the click, as the steps belong to the button's
        // handler.
        test::failSteps(path, {line});
        button(control)->click();
        // For the sample button the expected line reads: Form1.PushButton6_Click@100: Injected
        // failure.
        QCOMPARE(m_fixture->reports(),
                 QStringList{QStringLiteral("%1@%2: Injected failure.").arg(path).arg(line)});
        QCOMPARE(m_fixture->messages(), messages);
        QCOMPARE(this->text1()->text(), text1 == QLatin1String("DB") ? db : text1);
        QCOMPARE(m_wizard->hasForm2() && m_wizard->form2().isVisible(), tablePage);
        if (line == 102) {
            // The table page's own load filled the list all the same.
            QCOMPARE(entries(m_wizard->form2()), (QStringList{"customers", "orders"}));
        }
    }

    void aFailedProbeTestEntersTheBranch() {
        const QString db = m_fixture->makeDatabase(QStringLiteral("shop.db"), kShopSql);
        start();
        text1()->setText(db);
        // Step 100 is the test of the path. When it fails, the handler reports it and goes on as
        // if the test had been passed, so the table page comes up and "Could not connect." is not
        // shown.
        test::failSteps(QStringLiteral("Form1.PushButton2_Click"), {100});
        button(QStringLiteral("PushButton2"))->click();
        QCOMPARE(m_fixture->reports(),
                 QStringList{QStringLiteral("Form1.PushButton2_Click@100: Injected failure.")});
        QVERIFY(m_wizard->form2().isVisible());
        QCOMPARE(m_fixture->messages(), QStringList());  // line 108 is the other branch
    }

    // --- pointer rules ---

    void thePointerFollowsTheMouse() {
        m_fixture->installHandCursor();
        start();
        showActive();
        Form1& page = m_wizard->form1();
        QWidget* frame = page.findChild<QWidget*>(QStringLiteral("Frame1"));
        // Moves the pointer and lets the waiting events run, so that the page has seen the move
        // before its state is read.
        const auto over = [&](QWidget* widget, QPoint at) {
            QTest::mouseMove(widget, at);
            QCoreApplication::processEvents();
            return page.pointerState();
        };
        const auto centre = [](QWidget* widget) { return widget->rect().center(); };
        for (const char* name :
             {"PushButton2", "PushButton3", "PushButton5", "PushButton6", "PushButton7"}) {
            // Back to the bare corner before each button. Without this, Hand could be left over
            // from the button before and the check would prove nothing.
            QCOMPARE(over(&page, QPoint(2, 2)), PointerState::Default);
            QCOMPARE(over(button(QLatin1String(name)), centre(button(QLatin1String(name)))),
                     PointerState::Hand);
        }
        QCOMPARE(page.cursor().shape(), Qt::BitmapCursor);  // our hand
        QCOMPARE(over(text1(), centre(text1())), PointerState::Hand);
        QCOMPARE(over(page.findChild<QWidget*>(QStringLiteral("Label7")), QPoint(5, 5)),
                 PointerState::Hand);
        // The lower left corner of the frame is free of controls, so being inside the frame does
        // not by itself give the hand.
        QCOMPARE(over(frame, QPoint(4, frame->height() - 4)), PointerState::Default);
        QCOMPARE(page.cursor().shape(), Qt::ArrowCursor);
        // Only the move matters here: the pointer must stand on a button so that the next line
        // leaves it straight for the page's edge.
        over(button(QStringLiteral("PushButton7")), QPoint(5, 5));
        QCOMPARE(over(&page, QPoint(page.width() - 2, page.height() - 2)), PointerState::Default);
    }

    void withoutTheHandCursorButtonsShowTheArrow() {
        start();
        showActive();
        QTest::mouseMove(button(QStringLiteral("PushButton3")), QPoint(5, 5));
        // The state and the shape are separate. The page knows it is over a button, but without a
        // cursor file it has only the arrow to show.
        QCOMPARE(m_wizard->form1().pointerState(), PointerState::Hand);
        QCOMPARE(m_wizard->form1().cursor().shape(), Qt::ArrowCursor);
    }

    void aBusyPageKeepsTheWaitPointerEverywhere() {
        m_fixture->installHandCursor();
        start();
        showActive();
        // The database must open, because the pointer is busy during the message only when the
        // file gets that far.
        text1()->setText(m_fixture->makeDatabase(QStringLiteral("shop.db"), kShopSql));
        QStringList seen;
        // Moves the mouse over a button and over the bare page while the message is up, two places
        // that would otherwise give Hand and Default.
        m_fixture->onBox = [&](const MessageBox::Shown&) {
            for (QWidget* widget : {static_cast<QWidget*>(button(QStringLiteral("PushButton7"))),
                                    static_cast<QWidget*>(&m_wizard->form1())}) {
                QTest::mouseMove(widget, QPoint(3, 3));
                seen << QString::number(int(m_wizard->form1().pointerState()));
            }
            seen << QString::number(m_wizard->form1().cursor().shape())
                 << QString::number(text1()->cursor().shape());
        };
        button(QStringLiteral("PushButton3"))->click();
        // The first two entries are the pointer state as a number, one for each move, and must be
        // equal. The last two are the cursor shapes of the page and of the path box, which has a
        // cursor of its own.
        QCOMPARE(seen, (QStringList{"11", "11", QString::number(Qt::WaitCursor),
                                    QString::number(Qt::WaitCursor)}));
        // The text field must get its own I-beam back, not keep the wait cursor or inherit the
        // page's.
        QCOMPARE(text1()->cursor().shape(), Qt::IBeamCursor);
        // The rules for the hand have to work again once the page is no longer busy.
        QTest::mouseMove(button(QStringLiteral("PushButton7")), QPoint(4, 4));
        QCOMPARE(m_wizard->form1().pointerState(), PointerState::Hand);
    }

    void closingThePageEndsTheProgram() {
        start();
        m_wizard->form1().close();
        // The fixture counts the request to end, so the test program itself goes on and the count
        // shows that it came once.
        QCOMPARE(m_fixture->programEnds, 1);
    }

private:
    // An empty name means that no database was given at the start, and the remembered path counts.
    void start(const QString& namedDatabase = {}) {
        Wizard::Options options = m_fixture->options();
        options.database = namedDatabase;
        // The wizard is stored in the member before its start() runs, because the onBox hooks
        // reach the pages through m_wizard while the start-up is still going on.
        m_wizard = std::make_unique<Wizard>(std::move(options));
        m_wizard->start();
    }
    // Call after start(). hasFocus() is true only in the active window, so the tests of keys and
    // focus have to wait until the window system has made the page active.
    void showActive() {
        Form1& page = m_wizard->form1();
        page.show();
        QApplication::setActiveWindow(&page);
        QVERIFY(QTest::qWaitForWindowActive(&page));
    }
    // Searches by object name at each call and needs a started wizard. The page owns the field, so
    // the pointer must not outlive m_wizard.
    QLineEdit* text1() { return m_wizard->form1().findChild<QLineEdit*>(QStringLiteral("Text1")); }
    // The result is null when no push button has this name, so a wrong name in a data row ends in
    // a crash at the call that uses it, not in a failed comparison.
    QPushButton* button(const QString& name) {
        return m_wizard->form1().findChild<QPushButton*>(name);
    }
    // A key held down long enough to repeat twice, then let go.
    static void holdKey(QWidget* target, Qt::Key key) {
        // Enter on the keypad arrives with the keypad modifier, as it does from a real keyboard;
        // Return has none.
        const Qt::KeyboardModifiers modifiers =
            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        // One true press, then two that are marked as repeats. The events are built by hand
        // because QTest::keyClick() sends a single press and release without repeats.
        for (bool repeat : {false, true, true}) {
            QKeyEvent press(QEvent::KeyPress, key, modifiers, QStringLiteral("\r"), repeat);
            QApplication::sendEvent(target, &press);
        }
        // One release for the three presses, as when a key is held, so a button that acts on
        // release gets one chance to do so.
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, QStringLiteral("\r"));
        QApplication::sendEvent(target, &release);
    }

    // Declared before m_wizard so that, should cleanup() not have run, the members still go in the
    // right order: the wizard first, then the fixture.
    std::unique_ptr<test::PageFixture> m_fixture;
    // Empty until start(), so the helpers that look for controls cannot be used before it.
    std::unique_ptr<Wizard> m_wizard;
};

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestForm1)
#include "TestForm1.moc"
