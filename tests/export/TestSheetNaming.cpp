#include <QtTest>

#include "export/SheetNaming.h"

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
        QTest::addRow("only brackets") << "[[]]"
                                       << "";
        QTest::addRow("cut to 31") << QString(40, 'x') << QString(31, 'x');
        QTest::addRow("cut after removing brackets")
            << "[" + QString(31, 'y') + "]" << QString(31, 'y');
        // A character outside the basic plane never loses half of itself.
        QTest::addRow("no split pair")
            << QString(30, 'z') + QStringLiteral("\U0001F600") << QString(30, 'z');
    }

    void safeSheetName() {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(SafeSheetName(name), safe);
    }
};

QTEST_GUILESS_MAIN(TestSheetNaming)
#include "TestSheetNaming.moc"
