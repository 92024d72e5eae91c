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

    void continuationSheetName_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("part");
        QTest::addColumn<QStringList>("others");  // names the workbook has already
        QTest::addColumn<QString>("name");
        const QString full(31, 'x');
        QTest::addRow("second piece") << "Orders" << 2 << QStringList{} << "Orders (2)";
        QTest::addRow("third piece, from the first sheet's name")
            << "Orders" << 3 << QStringList{"Orders (2)"} << "Orders (3)";
        QTest::addRow("cut to 31") << full << 2 << QStringList{} << QString(27, 'x') + " (2)";
        QTest::addRow("cut further for two digits")
            << full << 10 << QStringList{} << QString(26, 'x') + " (10)";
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
        QTest::addRow("a pair is not split") << QString(26, 'z') + QStringLiteral("😀a") << 2
                                             << QStringList{} << QString(26, 'z') + " (2)";
    }

    void continuationSheetName() {
        QFETCH(QString, first);
        QFETCH(int, part);
        QFETCH(QStringList, others);
        QFETCH(QString, name);
        QTemporaryDir dir;
        Application application(makeFileHandOff(dir.filePath(QStringLiteral("unused"))));
        Workbook& book = application.workbooks().add();
        book.activeSheet().setName(first);
        for (const QString& other : others) {
            book.worksheets().add().setName(other);
        }
        QCOMPARE(vantrope::continuationSheetName(first, part, book), name);
        QVERIFY(name.size() <= kMaxSheetNameLength);
    }
};

QTEST_GUILESS_MAIN(TestSheetNaming)
#include "TestSheetNaming.moc"
