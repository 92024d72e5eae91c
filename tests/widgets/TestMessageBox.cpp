#include <QApplication>
#include <QMessageBox>
#include <QtTest>

#include "core/ErrorReport.h"
#include "shell/AppTitle.h"
#include "widgets/MessageBox.h"

using namespace vantrope;

// The message boxes as shown: wide enough for the window manager to show their whole title,
// however short their text.
class TestMessageBox : public QObject {
    Q_OBJECT

private slots:
    void init() { SetAppTitle(); }
    void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

    void aBoxLeavesRoomForItsTitle_data() {
        QTest::addColumn<bool>("report");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("details");
        QTest::addRow("Done.") << false << "Done."
                               << "";
        QTest::addRow("Could not connect.") << false << "Could not connect."
                                            << "";
        // The details rebuild the box's layout; the room must outlast that.
        QTest::addRow("Could not connect., with its reason") << false << "Could not connect."
                                                             << "No such file.";
        QTest::addRow("an error report") << true << "Injected failure."
                                         << "";
    }
    void aBoxLeavesRoomForItsTitle() {
        QFETCH(bool, report);
        QFETCH(QString, text);
        QFETCH(QString, details);
        const QString title = report ? QString::fromLatin1(kErrorReportTitle) : AppTitle();
        const auto box = MessageBox::makeBox(
            nullptr, report ? MessageBox::Kind::ErrorReport : MessageBox::Kind::Plain, title, text,
            details);
        QCOMPARE(box->windowTitle(), title);
        QCOMPARE(box->text(), text);
        QCOMPARE(box->detailedText(), details);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QFont bold = QApplication::font();
        bold.setBold(true);
        const int titleWidth = QFontMetrics(bold).horizontalAdvance(title);
        // The room holds the title and a title bar's icon and buttons besides.
        QVERIFY(MessageBox::titleRoom(title) >= titleWidth + 6 * QFontMetrics(bold).height());
        QVERIFY2(
            box->width() >= MessageBox::titleRoom(title),
            qPrintable(
                QStringLiteral("%1 < %2").arg(box->width()).arg(MessageBox::titleRoom(title))));
        box->close();
    }
};

QTEST_MAIN(TestMessageBox)
#include "TestMessageBox.moc"
