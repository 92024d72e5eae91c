#include <QJsonArray>
#include <QtTest>

#include "ExportFakes.h"
#include "WorkbookReadBack.h"
#include "WorkbookReader.h"

using namespace vantrope;
using namespace vantrope::test;

// A table with more records than a sheet holds goes on in further sheets.
class TestExportRunLongTables : public QObject {
    Q_OBJECT

private slots:
    // A view is read on the run's connection; a table of its own, one that would be read in
    // ranges were it not longer than a sheet, too.
    void recordsBeyondASheetContinueOnNumberedSheets_data() {
        QTest::addColumn<bool>("table");
        QTest::addRow("a view") << false;
        QTest::addRow("a table") << true;
    }

    // The pieces are numbered from the table's first sheet name, past a name in use and past a
    // later table's name, and read left to right after that sheet; the next table's sheet goes
    // before the table, and the run ends on the last table's first sheet.
    void recordsBeyondASheetContinueOnNumberedSheets() {
        QFETCH(bool, table);
        const QString name = QStringLiteral("abcdefghijklmnopqrstuvwxyz01234");  // 31
        const QString clash = name.left(27) + QStringLiteral(" (2)");
        const QString later = name.left(27) + QStringLiteral(" (3)");
        const int perSheet = 1'048'575;
        const int records = 2 * perSheet + 2;

        ExportFixture f;
        f.context.rangeReading = {4, 4096};
        const QString rows =
            QStringLiteral(
                "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < %1) "
                "SELECT n FROM c")
                .arg(records);
        QVERIFY(f.makeDatabase(QStringLiteral("CREATE TABLE \"%1\" (n INTEGER);"
                                              "CREATE TABLE \"%2\" (n INTEGER);"
                                              "CREATE TABLE small (n INTEGER);"
                                              "INSERT INTO small VALUES (7);")
                                   .arg(clash, later) +
                               (table ? QStringLiteral("CREATE TABLE \"%1\" (n INTEGER);"
                                                       "INSERT INTO \"%1\" %2;")
                                      : QStringLiteral("CREATE VIEW \"%1\" AS %2;"))
                                   .arg(name, rows)));
        f.tick({clash, name, later, QStringLiteral("small")});
        f.progress.textWanted = false;
        f.run();
        QCOMPARE(f.sink.all, QStringList{QStringLiteral("Done.")});

        const QJsonObject book = readWorkbookSummary(f.spreadsheets.written.last());
        const QJsonArray sheets = book.value(QStringLiteral("sheets")).toArray();
        QStringList names;
        for (const QJsonValue& sheet : sheets) {
            names << sheet.toObject().value("name").toString();
        }
        const QString second = name.left(27) + QStringLiteral(" (4)");
        const QString third = name.left(27) + QStringLiteral(" (5)");
        QCOMPARE(names, (QStringList{"small", later, name, second, third, clash}));
        QCOMPARE(book.value(QStringLiteral("active")).toInt(), 0);

        const QJsonObject full = sheets.at(2).toObject();
        QCOMPARE(full.value("count").toInt(), perSheet + 1);
        QCOMPARE(full.value("first").toArray(), (QJsonArray{QJsonArray{"n"}, QJsonArray{1}}));
        QCOMPARE(full.value("last").toArray(), QJsonArray{perSheet});
        const QJsonObject middle = sheets.at(3).toObject();
        QCOMPARE(middle.value("count").toInt(), perSheet + 1);
        QCOMPARE(middle.value("first").toArray(),
                 (QJsonArray{QJsonArray{"n"}, QJsonArray{perSheet + 1}}));
        QCOMPARE(middle.value("last").toArray(), QJsonArray{2 * perSheet});
        const QJsonObject rest = sheets.at(4).toObject();
        QCOMPARE(rest.value("count").toInt(), 3);
        QCOMPARE(rest.value("first").toArray(),
                 (QJsonArray{QJsonArray{"n"}, QJsonArray{2 * perSheet + 1}}));
        QCOMPARE(rest.value("last").toArray(), QJsonArray{records});

        // Every piece filters its own rows, as the workbook names each sheet's filter range.
        const QString workbookXml =
            QString::fromUtf8(zipMember(f.spreadsheets.written.last(), "xl/workbook.xml"));
        const QString filterName = QStringLiteral(
            "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"%1\" hidden=\"1\">'%2'!"
            "$A$1:$A$%3</definedName>");
        const QList<std::pair<QString, int>> pieces{
            {name, perSheet + 1}, {second, perSheet + 1}, {third, 3}};
        for (const auto& [piece, rows] : pieces) {
            QVERIFY2(
                workbookXml.contains(filterName.arg(names.indexOf(piece)).arg(piece).arg(rows)),
                qPrintable(workbookXml));
        }
    }
};

QTEST_GUILESS_MAIN(TestExportRunLongTables)
#include "TestExportRunLongTables.moc"
