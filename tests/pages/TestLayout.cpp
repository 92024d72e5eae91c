/*
 * Checks the finished geometry and looks of the wizard's two pages against fixed tables of
 * expected values. Before each row a fresh fixture and Wizard are built over a small database, so
 * that both pages exist, and afterwards they are torn down again. Most tests come as a pair: the
 * _data method fills in the rows, and the method of the same name fetches one row, gets the window
 * through page() and looks up the control by its object name. Places are given in twips and turned
 * into pixels before the comparison.
 */
#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QProgressBar>
#include <QScreen>
#include <QtTest>

#include "PageFixture.h"
#include "pages/Form1.h"
#include "pages/Form2.h"
#include "pages/Wizard.h"

using namespace vantrope;

namespace {

// Converts at 15 twips to the pixel, which is 1440 twips to the inch at 96 pixels to the inch.
// Each of the four numbers is rounded by itself, so a right edge is the rounded left plus the
// rounded width: (6840, 300, 700, 345) gives x 456, y 20, width 47 (from 46.67) and height 23.
QRect fromTwips(int left, int top, int width, int height) {
    return QRect(qRound(left / 15.0), qRound(top / 15.0), qRound(width / 15.0),
                 qRound(height / 15.0));
}

}  // namespace

// Both pages as laid out: places, sizes, fonts, borders, tab order and first focus.
class TestLayout : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before every data row, not just once per test method, so no row sees a
    // window that an earlier one has shown, hidden or moved.
    void init() {
        m_fixture = std::make_unique<test::PageFixture>();
        const QString db = m_fixture->makeDatabase(QStringLiteral("shop.db"),
                                                   QStringLiteral("CREATE TABLE t(a);"));
        // The path has to be stored before start(), because it is what lets the wizard pass Form1
        // and create Form2, which page() relies on.
        m_fixture->storePath(db);
        m_wizard = std::make_unique<Wizard>(m_fixture->options());
        m_wizard->start();  // goes straight on to Form2
        QVERIFY(m_wizard->hasForm2());
        QCOMPARE(m_fixture->all(), QStringList());
    }
    void cleanup() {
        // The wizard was built from the fixture's options, so it goes first, while the fixture is
        // still there.
        m_wizard.reset();
        m_fixture.reset();
        // A window that outlives its wizard fails the row that left it behind, before it can take
        // focus or activation in a later one.
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // The container column names the expected parent, either the page or Frame1, and the place is
    // relative to that parent. PushButton2 and PushButton5 exist on both pages, hence the page
    // column and the page name in their row titles.
    void controlsStandWhereTheLayoutPutsThem_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("container");
        QTest::addColumn<QRect>("place");
        const QString f1 = QStringLiteral("Form1");
        const QString f2 = QStringLiteral("Form2");
        QTest::addRow("Frame1") << f1 << "Frame1" << f1 << fromTwips(120, 120, 7800, 1875);
        QTest::addRow("Label7") << f1 << "Label7"
                                << "Frame1" << fromTwips(240, 345, 975, 255);
        QTest::addRow("Text1") << f1 << "Text1"
                               << "Frame1" << fromTwips(1320, 300, 5415, 345);
        QTest::addRow("Form1 PushButton5") << f1 << "PushButton5"
                                           << "Frame1" << fromTwips(6840, 300, 700, 345);
        QTest::addRow("PushButton3") << f1 << "PushButton3"
                                     << "Frame1" << fromTwips(255, 780, 7305, 405);
        QTest::addRow("PushButton7") << f1 << "PushButton7"
                                     << "Frame1" << fromTwips(240, 1290, 3600, 405);
        QTest::addRow("PushButton6") << f1 << "PushButton6"
                                     << "Frame1" << fromTwips(3960, 1290, 3600, 405);
        QTest::addRow("Form1 PushButton2")
            << f1 << "PushButton2" << f1 << fromTwips(120, 2130, 7800, 405);
        QTest::addRow("PushButton8") << f2 << "PushButton8" << f2 << fromTwips(120, 120, 3840, 405);
        QTest::addRow("PushButton9")
            << f2 << "PushButton9" << f2 << fromTwips(4080, 120, 3840, 405);
        QTest::addRow("ListView1") << f2 << "ListView1" << f2 << fromTwips(120, 630, 7800, 2955);
        QTest::addRow("Form2 PushButton2")
            << f2 << "PushButton2" << f2 << fromTwips(120, 3680, 3840, 405);
        QTest::addRow("Form2 PushButton5")
            << f2 << "PushButton5" << f2 << fromTwips(4080, 3680, 3840, 405);
        QTest::addRow("ProgressBar1")
            << f2 << "ProgressBar1" << f2 << fromTwips(120, 4185, 7785, 405);
    }
    void controlsStandWhereTheLayoutPutsThem() {
        QFETCH(QString, page);
        QFETCH(QString, control);
        QFETCH(QString, container);
        QFETCH(QRect, place);
        QWidget* window = this->page(page);
        auto* widget = window->findChild<QWidget*>(control);
        QVERIFY(widget);
        // findChild searches at any depth, so it finds a control inside Frame1 as well. The parent
        // is compared first because geometry() counts from the parent's corner, and the same
        // numbers under another parent would be another place on the page.
        QCOMPARE(widget->parentWidget()->objectName(), container);
        QCOMPARE(widget->geometry(), place);
    }

    void pagesHaveTheirFixedClientSize_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QSize>("size");
        // The sizes follow from the layout plus a margin of 8 pixels. The width is 8 + 520 + 8 =
        // 536; the height of Form1 is its last button's top 142 + 27 + 8 = 177, and that of Form2
        // the progress bar's top 279 + 27 + 8 = 314.
        QTest::addRow("Form1") << "Form1" << QSize(536, 177);
        QTest::addRow("Form2") << "Form2" << QSize(536, 314);
    }
    void pagesHaveTheirFixedClientSize() {
        QFETCH(QString, page);
        QFETCH(QSize, size);
        QWidget* window = this->page(page);
        // The window must be on screen before its place is read, since frameGeometry() knows the
        // window manager's frame only after that.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->size(), size);
        // Equal minimum and maximum sizes are what keep the user from resizing the page.
        QCOMPARE(window->minimumSize(), size);
        QCOMPARE(window->maximumSize(), size);
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        const QPoint screenCentre = window->screen()->availableGeometry().center();
        const QPoint centre = window->frameGeometry().center();
        // Two pixels of slack, taken over both axes together, allow for centres being whole
        // numbers: a width of 536 starting at 0 has its centre at 267, not at 267.5.
        QVERIFY2((centre - screenCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2 on a screen centred at %3,%4")
                                .arg(centre.x())
                                .arg(centre.y())
                                .arg(screenCentre.x())
                                .arg(screenCentre.y())));
        const QList<QSize> icons = window->windowIcon().availableSizes();
        for (const int edge : {32, 48, 128, 256}) {
            QVERIFY2(icons.contains(QSize(edge, edge)), qPrintable(QString::number(edge)));
            // The image drawn at that size itself, not a smaller one scaled up. Compared
            // premultiplied, as a pixmap holds it: going back to straight alpha rounds
            // differently with the processor's instruction set.
            const QImage image = window->windowIcon()
                                     .pixmap(QSize(edge, edge))
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // The picture is read straight from the resources, so the icon is compared with the
            // file for exactly this edge length.
            const QImage drawn = QImage(QStringLiteral(":/icons/vantrope-%1.png").arg(edge))
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // A missing resource loads as a null image, and two null images compare equal, so null
            // has to be ruled out separately.
            QVERIFY2(!drawn.isNull() && image == drawn, qPrintable(QString::number(edge)));
        }
    }

    void tableSelectionPageKeepsItsMargins() {
        // 120 twips all round; the progress bar's right end stays 135 twips from the edge.
        const QWidget* form2 = page(QStringLiteral("Form2"));
        // Only direct children are measured, because the inner parts of the list have coordinates
        // relative to the list and not to the page.
        for (const QWidget* control : form2->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QRect place = control->geometry();
            QVERIFY2(place.left() >= 8 && place.top() >= 8, qPrintable(control->objectName()));
            // The right edge is x + width, since QRect::right() is one pixel less. For ListView1
            // this is 536 - (8 + 520) = 8, just enough.
            QVERIFY2(form2->width() - (place.x() + place.width()) >= 8,
                     qPrintable(control->objectName()));
            QVERIFY2(form2->height() - (place.y() + place.height()) >= 8,
                     qPrintable(control->objectName()));
        }
        const QRect bar = form2->findChild<QWidget*>(QStringLiteral("ProgressBar1"))->geometry();
        // The bar starts at 8 and is 7785 / 15 = 519 wide, which leaves 536 - 527 = 9.
        QCOMPARE(form2->width() - (bar.x() + bar.width()), 9);
    }

    // An empty control name stands for the page itself. Form1's own font is not bold while its
    // listed controls are, so those cannot merely inherit it; on Form2 the page is bold too.
    void fontsAreArial_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("control");
        QTest::addColumn<qreal>("points");
        QTest::addColumn<bool>("bold");
        QTest::addRow("Form1") << "Form1"
                               << "" << 9.0 << false;
        QTest::addRow("Frame1") << "Form1"
                                << "Frame1" << 9.0 << true;
        QTest::addRow("Label7") << "Form1"
                                << "Label7" << 9.0 << true;
        QTest::addRow("Text1") << "Form1"
                               << "Text1" << 9.0 << true;
        for (const char* button :
             {"PushButton2", "PushButton3", "PushButton5", "PushButton6", "PushButton7"}) {
            QTest::addRow("Form1 %s", button) << "Form1" << button << 11.25 << true;
        }
        QTest::addRow("Form2") << "Form2"
                               << "" << 9.0 << true;
        QTest::addRow("ListView1") << "Form2"
                                   << "ListView1" << 9.0 << true;
        for (const char* button : {"PushButton2", "PushButton5", "PushButton8", "PushButton9"}) {
            QTest::addRow("Form2 %s", button) << "Form2" << button << 11.25 << true;
        }
    }
    void fontsAreArial() {
        QFETCH(QString, page);
        QFETCH(QString, control);
        QFETCH(qreal, points);
        QFETCH(bool, bold);
        QWidget* window = this->page(page);
        QWidget* widget = control.isEmpty() ? window : window->findChild<QWidget*>(control);
        QVERIFY(widget);
        const QFont font = widget->font();
        // font() tells what was asked for and does not depend on the fonts installed. What the
        // system really found for it is checked separately through QFontInfo below.
        QCOMPARE(font.family(), QStringLiteral("Arial"));
        QCOMPARE(font.pointSizeF(), points);
        QCOMPARE(font.bold(), bold);
        QVERIFY(!font.italic() && !font.underline() && !font.strikeOut());
        // Arial itself or its metric-compatible stand-in.
        const QString resolved = QFontInfo(font).family();
        QVERIFY2(resolved == QLatin1String("Arial") || resolved == QLatin1String("Liberation Sans"),
                 qPrintable(resolved));
    }

    void captionsOfTheLayout_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("caption");
        QTest::addRow("Frame1") << "Form1"
                                << "Frame1"
                                << "SQLite File";
        // The blank before the word belongs to the caption, as the comparison is exact.
        QTest::addRow("Label7") << "Form1"
                                << "Label7"
                                << " Database:";
        QTest::addRow("...") << "Form1"
                             << "PushButton5"
                             << "...";
        QTest::addRow("Test Connection") << "Form1"
                                         << "PushButton3"
                                         << "Test Connection";
        QTest::addRow("Help") << "Form1"
                              << "PushButton7"
                              << "Help";
        QTest::addRow("Sample") << "Form1"
                                << "PushButton6"
                                << "Load Sample/Example Database";
        QTest::addRow("Next") << "Form1"
                              << "PushButton2"
                              << "Next >";
        QTest::addRow("Select All") << "Form2"
                                    << "PushButton8"
                                    << "Select All";
        QTest::addRow("Deselect All") << "Form2"
                                      << "PushButton9"
                                      << "Deselect All";
        QTest::addRow("Back") << "Form2"
                              << "PushButton2"
                              << "< Back";
        QTest::addRow("Finish") << "Form2"
                                << "PushButton5"
                                << "Finish";
        QTest::addRow("ProgressBar1") << "Form2"
                                      << "ProgressBar1"
                                      << "Progress Bar";
    }
    void captionsOfTheLayout() {
        QFETCH(QString, page);
        QFETCH(QString, control);
        QFETCH(QString, caption);
        QObject* widget = this->page(page)->findChild<QObject*>(control);
        QVERIFY(widget);
        // QProgressBar returns an empty text while its value lies below its minimum, as it does in
        // a bar that was never set, so the caption can only match once the value is in range.
        if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
            QCOMPARE(bar->text(), caption);
            QCOMPARE(bar->minimum(), 0);
            QCOMPARE(bar->maximum(), 100);
            QCOMPARE(bar->value(), 0);
        } else if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
            QCOMPARE(frame->title(), caption);
        } else {
            // Labels and buttons share the Qt property "text", which avoids a cast for each class.
            // A widget without that property yields an empty string and fails, which is why the
            // group box with its title has a branch of its own.
            QCOMPARE(widget->property("text").toString(), caption);
        }
    }

    // The first name is the control that has the focus when the page appears. It is repeated at
    // the end to show that Tab comes round to the start again.
    void tabOrderAndFirstFocus_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("order");
        QTest::addRow("Form1") << "Form1"
                               << QStringList{"Text1",       "PushButton5", "PushButton3",
                                              "PushButton7", "PushButton6", "PushButton2",
                                              "Text1"};
        QTest::addRow("Form2") << "Form2"
                               << QStringList{"ListView1",   "PushButton2", "PushButton5",
                                              "PushButton8", "PushButton9", "ListView1"};
    }
    void tabOrderAndFirstFocus() {
        QFETCH(QString, page);
        QFETCH(QStringList, order);
        // init() has left the wizard on Form2. Hiding it keeps it from competing with Form1 for
        // activation, and in the Form2 row makes the page appear anew, so its first focus is
        // tested too.
        m_wizard->form2().hide();
        QWidget* window = this->page(page);
        window->show();
        QApplication::setActiveWindow(window);
        // focusWidget() is null until one of the program's windows is active, so the first name
        // could not be read before this.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QStringList seen;
        // The name is noted before Tab is pressed, so entry 0 is the first focus and entry i the
        // control reached after i presses.
        for (int i = 0; i < order.size(); ++i) {
            QWidget* focus = QApplication::focusWidget();
            // A lost focus is written into the list instead of ending the loop, so the failure
            // message shows at which step it went.
            seen << (focus ? focus->objectName() : QStringLiteral("(none)"));
            QTest::keyClick(focus ? focus : window, Qt::Key_Tab);
        }
        QCOMPARE(seen, order);
    }

private:
    // Any name other than "Form1" yields Form2, so a misspelt page in a row is not reported here.
    // The wizard keeps ownership of the page.
    QWidget* page(const QString& name) {
        if (name == QLatin1String("Form1")) {
            return &m_wizard->form1();
        }
        return &m_wizard->form2();
    }

    // Declared before the wizard so that, should cleanup() not have emptied them, the wizard is
    // still destroyed first.
    std::unique_ptr<test::PageFixture> m_fixture;
    std::unique_ptr<Wizard> m_wizard;
};

QTEST_MAIN(TestLayout)
#include "TestLayout.moc"
