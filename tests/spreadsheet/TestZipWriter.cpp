/*
 * Writes archives with ZipWriter through an open file handle and checks them with two readers:
 * zipMembers(), and the unzip program where it is installed. The limit handed to the writer
 * decides when ZIP64 records are used, so low limits exercise them with a few kilobytes of data. A
 * second test sends the output to a device that refuses writes and checks the resulting Error.
 */
#include <QProcess>
#include <QtTest>

#include "SqliteFixture.h"
#include "TestPaths.h"
#include "WorkbookReadBack.h"
#include "shell/Error.h"
#include "spreadsheet/ZipWriter.h"

using namespace vantrope;
using namespace vantrope::test;

namespace {

// Makes repeatable XML-like bytes: the seed is fixed and the unsigned arithmetic wraps, so each
// run gives the same data. The shift leaves numbers from 0 to 4095, and the last element may be
// cut off by left().
QByteArray varied(int size) {
    QByteArray bytes;
    quint32 state = 12345;
    while (bytes.size() < size) {
        state = state * 1103515245u + 12345u;
        bytes += "<c r=\"" + QByteArray::number(state >> 20) + "\"/>";
    }
    return bytes.left(size);
}

}  // namespace

// The container: readers take what it writes, with and without ZIP64 records.
class TestZipWriter : public QObject {
    Q_OBJECT

private slots:
    void readersTakeTheContainer_data() {
        QTest::addColumn<qulonglong>("limit");
        QTest::addColumn<bool>("zip64End");
        QTest::addRow("no ZIP64 needed") << qulonglong(0xFFFFFFFFu) << false;
        // Later members lie past the limit, and the large one's sizes pass it.
        QTest::addRow("offsets and one member's sizes") << qulonglong(300) << true;
        QTest::addRow("every value") << qulonglong(0) << true;
    }

    void readersTakeTheContainer() {
        QFETCH(qulonglong, limit);
        QFETCH(bool, zip64End);
        const QString path = m_dir.filePath(QStringLiteral("test.zip"));
        const QMap<QString, QByteArray> members{{"[Content_Types].xml", "<Types/>"},
                                                {"xl/big.xml", varied(20000)},
                                                {"xl/empty.xml", ""},
                                                {"z.xml", "<last/>"}};
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The writer works on the handle of the QFile, which therefore has to stay open until
            // finish() is done; the enclosing block then closes it before the archive is read.
            ZipWriter zip(file.handle(), path, nullptr, limit);
            for (auto it = members.begin(); it != members.end(); ++it) {
                zip.addDeflated(it.key().toStdString(), it.value().toStdString());
            }
            zip.finish();
        }
        QCOMPARE(zipMembers(path), members);
        // These four bytes are the signature of the ZIP64 end of central directory record, so
        // their presence shows whether the writer chose that form.
        QCOMPARE(fileBytes(path).contains(QByteArray("PK\x06\x06", 4)), zip64End);
        if (!QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty()) {
            QProcess unzip;
            unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), path});
            QVERIFY(unzip.waitForFinished(30000));
            QVERIFY2(unzip.exitCode() == 0, unzip.readAllStandardOutput().constData());
        }
    }

    // A write that fails names the file as it was given.
    void failedWriteIsAnError() {
        QFile full(QStringLiteral("/dev/full"));
        // Opening /dev/full succeeds and only writing fails, with "no space left", so the error
        // has to come from the writer.
        QVERIFY(full.open(QIODevice::WriteOnly));
        try {
            ZipWriter zip(full.handle(), QStringLiteral("shown.xlsx"), nullptr);
            zip.addDeflated("a.xml", "<a/>");
            zip.finish();
            QFAIL("no error");
        } catch (const Error& error) {
            QVERIFY2(error.description().startsWith(
                         QStringLiteral("Could not write the workbook file \"shown.xlsx\"")),
                     qPrintable(error.description()));
        }
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestZipWriter)
#include "TestZipWriter.moc"
