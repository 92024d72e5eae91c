/*
 * Checks the wizard's two pages as a screen reader meets them, by asking Qt's accessibility
 * interfaces and not the widgets. Before each test a new wizard is led past the connection page
 * with a database of two tables, so both pages are filled in. The tests then read roles, names,
 * states and descriptions, and in places change a widget to see that the interface follows.
 */
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QtTest>

#include "PageFixture.h"
#include "pages/Form1.h"
#include "pages/Form2.h"
#include "pages/ProgressBar.h"
#include "pages/Wizard.h"
#include "shell/AppTitle.h"

using namespace vantrope;

// Lets the role travel through QTest's data table, whose columns are stored as QVariant and
// fetched by type.
Q_DECLARE_METATYPE(QAccessible::Role)

// What a screen reader finds on the pages, through Qt's accessibility interface: a name and a
// role for every control, the tick of every table, the progress bar's text.
class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    // The fixture comes first because the wizard's options are taken from it. This runs for each
    // data row, so ticks and texts changed in one row do not reach the next.
    void init() {
        m_fixture = std::make_unique<test::PageFixture>();
        QVERIFY(m_fixture->isValid());
        SetAppTitle();
        m_wizard = std::make_unique<Wizard>(m_fixture->options());
        m_wizard->start();
        // The path is typed into the box and the handler of the Next button is called directly,
        // which loads the tables "customers" and "orders" into the second page without simulating
        // a mouse.
        m_wizard->form1()
            .findChild<QLineEdit*>(QStringLiteral("Text1"))
            ->setText(m_fixture->makeDatabase(
                QStringLiteral("shop.db"),
                QStringLiteral("CREATE TABLE customers(id); CREATE TABLE orders(id);")));
        m_wizard->form1().PushButton2_Click();
    }
    // The wizard goes before the fixture that supplied its options; the fixture's destructor then
    // checks that the database was left unchanged. The last check catches a window that outlived
    // its wizard and would disturb the next test.
    void cleanup() {
        m_wizard.reset();
        m_fixture.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void everyControlHasANameAndARole_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("control");  // empty: the window itself
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        QTest::addRow("connection page") << "Form1"
                                         << "" << QAccessible::Dialog << "Vantrope";
        QTest::addRow("frame") << "Form1"
                               << "Frame1" << QAccessible::Grouping << "SQLite File";
        QTest::addRow("label") << "Form1"
                               << "Label7" << QAccessible::StaticText << " Database:";
        QTest::addRow("path box") << "Form1"
                                  << "Text1" << QAccessible::EditableText << "Database file";
        // The spoken name is deliberately compared apart from the caption: "..." says nothing
        // aloud, so the button must be called "Browse", just as "Next >" is read as "Next".
        QTest::addRow("...") << "Form1"
                             << "PushButton5" << QAccessible::Button << "Browse";
        QTest::addRow("Test Connection")
            << "Form1"
            << "PushButton3" << QAccessible::Button << "Test Connection";
        QTest::addRow("Help") << "Form1"
                              << "PushButton7" << QAccessible::Button << "Help";
        QTest::addRow("Load Sample")
            << "Form1"
            << "PushButton6" << QAccessible::Button << "Load Sample/Example Database";
        QTest::addRow("Next >") << "Form1"
                                << "PushButton2" << QAccessible::Button << "Next";
        QTest::addRow("table page") << "Form2"
                                    << "" << QAccessible::Dialog << "Vantrope";
        QTest::addRow("Select All") << "Form2"
                                    << "PushButton8" << QAccessible::Button << "Select All";
        QTest::addRow("Deselect All") << "Form2"
                                      << "PushButton9" << QAccessible::Button << "Deselect All";
        QTest::addRow("table list") << "Form2"
                                    << "ListView1" << QAccessible::List << "Tables";
        QTest::addRow("< Back") << "Form2"
                                << "PushButton2" << QAccessible::Button << "Back";
        QTest::addRow("Finish") << "Form2"
                                << "PushButton5" << QAccessible::Button << "Finish";
        QTest::addRow("progress bar")
            << "Form2"
            << "ProgressBar1" << QAccessible::ProgressBar << "Export progress";
    }
    void everyControlHasANameAndARole() {
        QFETCH(QString, page);
        QFETCH(QString, control);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        // The cast gives both branches a common type, without which the conditional would not
        // compile. Any page name other than "Form1" selects the second page.
        QWidget* window = page == QLatin1String("Form1") ? static_cast<QWidget*>(&m_wizard->form1())
                                                         : &m_wizard->form2();
        QObject* target = control.isEmpty() ? window : window->findChild<QWidget*>(control);
        QVERIFY(target);
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(target);
        QVERIFY(spoken && spoken->isValid());
        QCOMPARE(spoken->role(), role);
        QCOMPARE(spoken->text(QAccessible::Name), name);
        if (control.isEmpty()) {  // the page says what it is for
            QVERIFY(!spoken->text(QAccessible::Description).isEmpty());
        }
    }

    // The name of the box alone does not prove this: the relation is what lets a reader connect
    // the box with the label beside it. The leading space belongs to the label's text and has to
    // match.
    void thePathBoxIsLabelledByItsLabel() {
        QWidget& page = m_wizard->form1();
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(
            page.findChild<QWidget*>(QStringLiteral("Text1")));
        QStringList labels;
        for (const auto& [label, relation] : box->relations(QAccessible::Label)) {
            labels << label->text(QAccessible::Name);
        }
        QVERIFY2(labels.contains(QStringLiteral(" Database:")), qPrintable(labels.join(", ")));
    }

    void everyTableTellsItsTick_data() {
        QTest::addColumn<bool>("ticked");
        QTest::addRow("unticked") << false;
        QTest::addRow("ticked") << true;
    }
    void everyTableTellsItsTick() {
        QFETCH(bool, ticked);
        TableListView& list = m_wizard->form2().ListView1();
        // Rows count from 1, so 2 is "orders", the second of the two tables.
        list.setTicked(2, ticked);
        QAccessibleInterface* tables = QAccessible::queryAccessibleInterface(&list);
        QAccessibleInterface* entry = nullptr;
        // The entry is found by its name, so the test does not depend on how the interface orders
        // its children or on whether it has others besides the tables.
        for (int i = 0; i < tables->childCount(); ++i) {
            if (tables->child(i)->text(QAccessible::Name) == QLatin1String("orders")) {
                entry = tables->child(i);
            }
        }
        QVERIFY(entry);
        // A check box: "not checked" is said of an unticked one too.
        QCOMPARE(entry->role(), QAccessible::CheckBox);
        QVERIFY(entry->state().checkable);
        QCOMPARE(bool(entry->state().checked), ticked);
        // The same interface object is asked again after the change, so it must report the current
        // state and not one remembered from when it was obtained.
        list.setTicked(2, !ticked);
        QCOMPARE(bool(entry->state().checked), !ticked);
        // Its action ticks, as Space does.
        QVERIFY(entry->actionInterface());
        // The list stands at the opposite of "ticked" by now, so one toggle brings it back. In the
        // "ticked" row the sequence is on, off, on.
        entry->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(list.isTicked(2), ticked);
    }

    void theProgressBarTellsItsText() {
        auto* bar =
            m_wizard->form2().findChild<LiteralProgressBar*>(QStringLiteral("ProgressBar1"));
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(bar);
        QCOMPARE(spoken->text(QAccessible::Description), QStringLiteral("Progress Bar"));
        // QProgressBar treats a percent sign followed by certain letters as a placeholder. This
        // text contains a bare one and must be read out unchanged.
        bar->setLiteralText(QStringLiteral("orders: 100% done"));
        bar->setValue(40);
        QCOMPARE(spoken->text(QAccessible::Description), QStringLiteral("orders: 100% done"));
        // The value comes from the bar's number, 40, and not from the text, which speaks of 100%;
        // the two are independent.
        QCOMPARE(spoken->text(QAccessible::Value), QStringLiteral("40%"));
        // Read-only: a value to set would bring Increase and Decrease actions that do nothing.
        QVERIFY(spoken->state().readOnly);
        QVERIFY(!spoken->valueInterface());
    }

private:
    // Members are destroyed in reverse order, so even without cleanup the wizard would go before
    // the fixture it depends on. Keep the fixture declared first.
    std::unique_ptr<test::PageFixture> m_fixture;
    std::unique_ptr<Wizard> m_wizard;
};

// The pages are widgets, so a full QApplication is needed here.
QTEST_MAIN(TestAccessibility)
#include "TestAccessibility.moc"
