#include <QApplication>
#include <QGroupBox>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QtTest>
#include <cmath>
#include <memory>

#include "PageFixture.h"
#include "pages/Form1.h"
#include "pages/Form2.h"
#include "pages/Wizard.h"
#include "shell/AppTitle.h"
#include "widgets/Contrast.h"

using namespace vantrope;

namespace {

// A dark desktop scheme as Plasma and GNOME give it: light texts on dark faces.
QPalette darkPalette() {
    // setColor() without a colour group sets the active, inactive and disabled colours alike, so
    // disabled controls get the same light text here.
    QPalette palette;
    const QColor text(0xfc, 0xfc, 0xfc);
    palette.setColor(QPalette::Window, QColor(0x2a, 0x2e, 0x32));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(0x1b, 0x1e, 0x20));
    palette.setColor(QPalette::AlternateBase, QColor(0x23, 0x26, 0x29));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x31, 0x36, 0x3b));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0xa1, 0xa9, 0xb1));
    return palette;
}

double contrast(const QColor& a, const QColor& b) {
    return contrastRatio(a, b);
}

// How many pixels of the picture stand out from its most common colour, the background, at
// least as far as text must to be read (3:1).
int readablePixels(const QImage& picture) {
    // Counting by colour first means that the contrast is worked out once for each colour and not
    // for each pixel. An empty picture has no colours and gives 0.
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            ++counts[picture.pixel(x, y)];
        }
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    int readable = 0;
    // The background has a contrast of 1 with itself and is never counted. Nor are the faint edge
    // pixels of smoothed letters that stay below 3:1.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (contrast(QColor(it.key()), QColor(background)) >= 3.0) {
            readable += it.value();
        }
    }
    return readable;
}

// How many pixels of `focused` stand out by 3:1 from the same pixel of `unfocused`, for each
// pixel of the picture's edge: about 2 for a frame two pixels wide all round, 0 for none.
double framePixelsPerEdgePixel(const QImage& focused, const QImage& unfocused) {
    int standingOut = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            if (contrast(QColor(focused.pixel(x, y)), QColor(unfocused.pixel(x, y))) >= 3.0) {
                ++standingOut;
            }
        }
    }
    return double(standingOut) / (2 * (focused.width() + focused.height()));
}

// Both pages of a wizard on a light or dark desktop palette, with the skin or without it, the
// table page listing two tables.
struct PalettePages {
    PalettePages(bool dark, bool skin) {
        if (dark) {
            QApplication::setPalette(darkPalette());
        }
        SetAppTitle();
        if (skin) {
            fixture.installSkin();
        }
        wizard = std::make_unique<Wizard>(fixture.options());
        wizard->start();
        wizard->form1()
            .findChild<QLineEdit*>(QStringLiteral("Text1"))
            ->setText(fixture.makeDatabase(
                QStringLiteral("shop.db"),
                QStringLiteral("CREATE TABLE customers(id); CREATE TABLE orders(id);")));
        wizard->form1().PushButton2_Click();
    }
    QListWidget& list() {
        return *wizard->form2().findChild<QListWidget*>(QStringLiteral("ListView1"));
    }

    test::PageFixture fixture;
    std::unique_ptr<Wizard> wizard;
};

void addPaletteRows() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("skin");
    for (const bool dark : {false, true}) {
        for (const bool skin : {true, false}) {
            QTest::addRow("%s palette, %s", dark ? "dark" : "light", skin ? "skin" : "no skin")
                << dark << skin;
        }
    }
}

}  // namespace

// Every text of the pages stands out from what lies under it, on a light and on a dark desktop
// palette, with the skin and without it.
class TestPalettes : public QObject {
    Q_OBJECT

private slots:
    void init() { m_lightPalette = QApplication::palette(); }
    void cleanup() {
        // QtTest runs this even after a failed check, so a dark palette cannot leak into the next
        // row.
        QApplication::setPalette(m_lightPalette);
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void everyTextCanBeRead_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("skin");
        QTest::addColumn<QString>("control");
        // Together with two palettes and two skin settings these nine controls make 36 rows.
        const QStringList controls{"Label7",       "Frame1",      "Text1",
                                   "PushButton3",  "PushButton2", "ListView1",
                                   "ProgressBar1", "PushButton8", "PushButton5"};
        for (const bool dark : {false, true}) {
            for (const bool skin : {true, false}) {
                for (const QString& control : controls) {
                    QTest::addRow("%s palette, %s, %s", dark ? "dark" : "light",
                                  skin ? "skin" : "no skin", qPrintable(control))
                        << dark << skin << control;
                }
            }
        }
    }
    void everyTextCanBeRead() {
        QFETCH(bool, dark);
        QFETCH(bool, skin);
        QFETCH(QString, control);
        if (dark) {
            // Done before the skin and the pages exist, so that whatever they derive from the
            // palette when created comes from the dark one.
            QApplication::setPalette(darkPalette());
        }
        test::PageFixture fixture;
        QVERIFY(fixture.isValid());
        SetAppTitle();
        if (skin) {
            fixture.installSkin();
        }
        Wizard wizard(fixture.options());
        wizard.start();
        Form1& form1 = wizard.form1();
        // The database holds one table so that the list on Form2 has an entry to take a picture
        // of; list->item(0) below needs it.
        form1.findChild<QLineEdit*>(QStringLiteral("Text1"))
            ->setText(fixture.makeDatabase(QStringLiteral("shop.db"),
                                           QStringLiteral("CREATE TABLE customers(id);")));
        form1.PushButton2_Click();
        // Form1 is searched first, so PushButton2 and PushButton5, which both pages have, are
        // tested there. ListView1, ProgressBar1 and PushButton8 lead to Form2.
        const bool onForm1 = form1.findChild<QWidget*>(control) != nullptr;
        QWidget& page = onForm1 ? static_cast<QWidget&>(form1) : wizard.form2();
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QWidget* widget = page.findChild<QWidget*>(control);
        QVERIFY(widget);
        QRect text = widget->rect().adjusted(6, 4, -6, -4);  // inside any frame
        if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
            // grab() paints the children too, so a picture of the whole box would also count the
            // texts of the controls within it. The style is asked for the title's place, as that
            // differs between styles and skins.
            QStyleOptionGroupBox option;
            option.initFrom(frame);
            option.text = frame->title();
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            text = frame->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                  QStyle::SC_GroupBoxLabel, frame);
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            // The first entry's name, right of its check box.
            const QRect entry = list->visualItemRect(list->item(0));
            // The entry's place is relative to the viewport, while grab() expects coordinates of
            // the list itself. The 24 pixels on the left are skipped because a check box would
            // count as readable even beside an invisible name.
            text = QRect(list->viewport()->mapTo(list, entry.topLeft()) + QPoint(24, 0),
                         QSize(entry.width() - 24, entry.height()));
        } else if (control == QLatin1String("Label7")) {
            text = widget->rect();
        }
        const QImage picture = widget->grab(text).toImage();
        // A text that is missing, or nearly the colour of its background, leaves close to no such
        // pixels.
        QVERIFY2(readablePixels(picture) >= 10,
                 qPrintable(QStringLiteral("%1 pixels stand out").arg(readablePixels(picture))));
    }

    // An unticked table's box can be told from the list around it: its border stands out from
    // the list's background by 3:1.
    void uncheckedBoxesStandOut_data() { addPaletteRows(); }
    void uncheckedBoxesStandOut() {
        QFETCH(bool, dark);
        QFETCH(bool, skin);
        PalettePages pages(dark, skin);
        QWidget& page = pages.wizard->form2();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QListWidget& list = pages.list();
        list.clearFocus();
        // The box, left of the name, on the list's own background.
        const QRect entry = list.visualItemRect(list.item(0));
        const QImage box =
            list.viewport()->grab(QRect(entry.topLeft(), QSize(22, entry.height()))).toImage();
        const QColor background = list.palette().color(QPalette::Base);
        int border = 0;
        for (int y = 0; y < box.height(); ++y) {
            for (int x = 0; x < box.width(); ++x) {
                border += contrast(QColor(box.pixel(x, y)), background) >= 3.0 ? 1 : 0;
            }
        }
        // A box of 12 pixels a side has 44 on its edge.
        QVERIFY2(border >= 30, qPrintable(QStringLiteral("%1 pixels of the box stand out from %2")
                                              .arg(border)
                                              .arg(background.name())));
    }

    // The focus frame of the current table is as plain as a button's: as many pixels for its
    // size that stand out by 3:1 from the entry without the focus, two for each of its edge.
    void theCurrentTableIsFramedAsPlainlyAsAButton_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("skin");
        QTest::addColumn<bool>("selected");
        for (const bool dark : {false, true}) {
            for (const bool skin : {true, false}) {
                for (const bool selected : {false, true}) {
                    QTest::addRow("%s palette, %s, %s", dark ? "dark" : "light",
                                  skin ? "skin" : "no skin",
                                  selected ? "selected" : "as the page opens")
                        << dark << skin << selected;
                }
            }
        }
    }
    void theCurrentTableIsFramedAsPlainlyAsAButton() {
        QFETCH(bool, dark);
        QFETCH(bool, skin);
        QFETCH(bool, selected);
        PalettePages pages(dark, skin);
        QWidget& page = pages.wizard->form2();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QListWidget& list = pages.list();
        if (selected) {
            list.setCurrentRow(1);
        }
        const int current = selected ? 1 : 0;
        const QRect entry = list.visualItemRect(list.item(current));
        list.setFocus(Qt::TabFocusReason);
        QVERIFY(list.hasFocus());
        QCOMPARE(list.currentRow(), current);
        const QImage focusedEntry = list.viewport()->grab(entry).toImage();
        auto* button = page.findChild<QPushButton*>(QStringLiteral("PushButton8"));
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->hasFocus());
        const QImage focusedButton = button->grab().toImage();
        const QImage unfocusedEntry = list.viewport()->grab(entry).toImage();
        page.findChild<QPushButton*>(QStringLiteral("PushButton9"))->setFocus(Qt::TabFocusReason);
        const QImage unfocusedButton = button->grab().toImage();

        const double entryFrame = framePixelsPerEdgePixel(focusedEntry, unfocusedEntry);
        const double buttonFrame = framePixelsPerEdgePixel(focusedButton, unfocusedButton);
        const QString figures = QStringLiteral("entry %1, button %2")
                                    .arg(entryFrame, 0, 'f', 2)
                                    .arg(buttonFrame, 0, 'f', 2);
        QVERIFY2(entryFrame >= 1.5, qPrintable(figures));
        QVERIFY2(entryFrame >= 0.8 * buttonFrame, qPrintable(figures));
    }

private:
    QPalette m_lightPalette;
};

QTEST_MAIN(TestPalettes)
#include "TestPalettes.moc"
