#include <QJsonArray>
#include <QtTest>

#include "ExportFakes.h"
#include "WorkbookReader.h"

using namespace vantrope;
using namespace vantrope::test;

// A table with more records than a sheet holds goes on in further sheets.
class TestExportRunLongTables : public QObject {
    Q_OBJECT

private slots:
    void recordsBeyondASheetContinueOnNumberedSheets() {
        const QString name = QStringLiteral("abcdefghijklmnopqrstuvwxyz01234");  // 31
        const QString clash = name.left(27) + QStringLiteral(" (2)");
        const int records = 1'048'575 + 2;

        ExportFixture f;
        QVERIFY(f.makeDatabase(
            QStringLiteral(
                "CREATE TABLE \"%1\" (n INTEGER);"
                "CREATE TABLE \"%2\" (n INTEGER);"
                "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < %3)"
                " INSERT INTO \"%2\" SELECT n FROM c;")
                .arg(clash, name)
                .arg(records)));
        f.tick({clash, name});
        f.progress.textWanted = false;
        f.run();
        QCOMPARE(f.sink.all, QStringList{QStringLiteral("Done.")});

        const QJsonArray sheets = readWorkbookSummary(f.spreadsheets.written.last())
                                      .value(QStringLiteral("sheets"))
                                      .toArray();

        // Tabs: the continuation, the table's own sheet, then the clashing table's sheet.
        QCOMPARE(sheets.size(), 3);
        const QJsonObject rest = sheets.at(0).toObject();
        const QJsonObject full = sheets.at(1).toObject();
        QCOMPARE(rest.value("name").toString(), name.left(27) + QStringLiteral(" (3)"));
        QCOMPARE(full.value("name").toString(), name);
        QCOMPARE(sheets.at(2).toObject().value("name").toString(), clash);

        QCOMPARE(full.value("count").toInt(), 1'048'576);
        QCOMPARE(full.value("first").toArray(), (QJsonArray{QJsonArray{"n"}, QJsonArray{1}}));
        QCOMPARE(full.value("last").toArray(), QJsonArray{1'048'575});
        QCOMPARE(rest.value("count").toInt(), 3);
        QCOMPARE(rest.value("first").toArray(),
                 (QJsonArray{QJsonArray{"n"}, QJsonArray{1'048'576}}));
        QCOMPARE(rest.value("last").toArray(), QJsonArray{records});
    }
};

QTEST_GUILESS_MAIN(TestExportRunLongTables)
#include "TestExportRunLongTables.moc"
