#include <sys/resource.h>

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "SqliteFixture.h"
#include "TestPaths.h"
#include "WorkbookReader.h"

using namespace vantrope::test;

namespace {

// AddressSanitizer reserves terabytes of address space for its shadow, so a bound on it would
// end the program at its start; there the checks run without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceBoundable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSpaceBoundable = false;
#else
constexpr bool kAddressSpaceBoundable = true;
#endif
#else
constexpr bool kAddressSpaceBoundable = true;
#endif

}  // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTROPE_UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef VANTROPE_UNDER_ADDRESS_SANITIZER
#define VANTROPE_UNDER_ADDRESS_SANITIZER 0
#endif

// Values that a query makes giant on a database of a few kilobytes: the exporter runs with its
// address space bounded, so a value made in full ends the allocation that makes it, not the
// machine, and the report says which bound stopped it.
class TestExporterMemory : public QObject {
    Q_OBJECT

private slots:
    void giantValuesEndInAClearReport_data();
    void giantValuesEndInAClearReport();
};

void TestExporterMemory::giantValuesEndInAClearReport_data() {
    QTest::addColumn<QString>("select");     // of the view; a table t of one row is there
    QTest::addColumn<QString>("heapLimit");  // the setting; null: not set
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("report");   // a part of every error line
    QTest::addColumn<int>("reports");      // how many
    QTest::addColumn<QStringList>("row");  // the data row of the sheet; empty: none

    const auto view = [](int columns, const char* column, const char* from) {
        return QStringLiteral("SELECT %1, 'ok' %2")
            .arg(QStringList(columns, QLatin1String(column)).join(QLatin1Char(',')),
                 QLatin1String(from));
    };
    // Each of these would take 900 MB if it were made before its length was looked at.
    QStringList binary(6, QStringLiteral("{BINARY DATA}"));
    QTest::addRow("zeroblobs judged by their length")
        << view(6, "zeroblob(900000000)", "FROM t") << QString() << 0 << QString() << 0
        << (binary << QStringLiteral("ok"));
    // Without a table SQLite makes them in full itself; the second passes the default bound.
    QTest::addRow("zeroblobs made by SQLite past the default bound")
        << view(6, "zeroblob(900000000)", "") << QString() << 1
        << "more than the 1024 MiB of memory it may take here" << 1 << QStringList();
    QTest::addRow("randomblobs past a bound set lower")
        << view(3, "randomblob(50000000)", "FROM t") << "64M" << 1
        << "SQLite would need more than the 64 MiB of memory it may take here (the setting "
           "VANTROPE_SQLITE_HEAP_LIMIT) to read this (out of memory)."
        << 1 << QStringList();
    // 200 MB made and let go a row at a time stay within a bound of 4 MiB: what SQLite frees
    // counts no more.
    QTest::addRow("memory given back under a low bound")
        << "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000) "
           "SELECT 'bytes ' || length(randomblob(100000)), 'ok' FROM n"
        << "4M" << 0 << QString() << 0 << QStringList{"bytes 100000", "ok"};
    QTest::addRow("no bound") << view(1, "'no bound'", "") << "0" << 0 << QString() << 0
                              << QStringList{"no bound", "ok"};
    QTest::addRow("a setting that is no size")
        << view(1, "1", "") << "a lot" << 2
        << "The setting VANTROPE_SQLITE_HEAP_LIMIT is \"a lot\", which is no size" << 1
        << QStringList();
}

void TestExporterMemory::giantValuesEndInAClearReport() {
    QFETCH(QString, select);
    QFETCH(QString, heapLimit);
#if VANTROPE_UNDER_ADDRESS_SANITIZER
    if (QByteArray(QTest::currentDataTag()) == "memory given back under a low bound") {
        QSKIP(
            "under AddressSanitizer the blocks SQLite frees here stay counted (about 100 KB a "
            "row); the plain build gives them back");
    }
#endif
    QFETCH(int, code);
    QFETCH(QString, report);
    QFETCH(int, reports);
    QFETCH(QStringList, row);
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("small.db"));
    QVERIFY(createDatabase(database, QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES (1);"
                                                    "CREATE VIEW giant AS %1;")
                                         .arg(select)));
    const QString output = dir.filePath(QStringLiteral("giant.xlsx"));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("VANTROPE_SQLITE_HEAP_LIMIT"));
    if (!heapLimit.isNull()) {
        environment.insert(QStringLiteral("VANTROPE_SQLITE_HEAP_LIMIT"), heapLimit);
    }
    process.setProcessEnvironment(environment);
    // Room for the program and the default bound of SQLite's heap, not for a second gigabyte.
    if (kAddressSpaceBoundable) {
        process.setChildProcessModifier([] {
            const rlimit addressSpace{rlim_t(2) << 30, rlim_t(2) << 30};
            ::setrlimit(RLIMIT_AS, &addressSpace);
        });
    }
    process.start(
        QString::fromUtf8(kBinDir) + QStringLiteral("/vantrope-export"),
        {QStringLiteral("-t"), QStringLiteral("giant"), QStringLiteral("-o"), output, database});
    QVERIFY(process.waitForFinished(120'000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitCode() == code, qPrintable(err));
    QCOMPARE(err.count(QStringLiteral("vantrope-export: ")), reports);
    if (reports > 0) {
        QCOMPARE(err.count(report), reports);
    }
    if (code != 2) {
        const QJsonArray rows = sheetRowsOf(readWorkbook(output), 0);
        QStringList read;
        for (const QJsonValue cell : rows.at(1).toArray()) {
            read << cell.toString();
        }
        QCOMPARE(read, row);
    }
}

QTEST_GUILESS_MAIN(TestExporterMemory)
#include "TestExporterMemory.moc"
