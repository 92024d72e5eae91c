/*
 * Runs a Python script that reads a workbook with openpyxl and prints it as JSON, and hands the
 * parsed object to the tests. Both read functions go through runReader() and, when the object is
 * not empty, through archive(), which copies the workbook and a JSON record of it to the folder
 * named by VANTROPE_WORKBOOK_ARCHIVE. keepWorkbook() takes the archive step alone. One set, shared
 * by the whole process, remembers what was handled. The two functions at the end pick sheet names
 * and rows out of the object.
 */
#include "WorkbookReader.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QtTest>

#include "TestPaths.h"

namespace vantrope::test {

namespace {

QString identity(const QFileInfo& info) {
    return QStringLiteral("%1|%2|%3")
        .arg(info.absoluteFilePath())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}

// Workbooks kept by this test program: by path and time, and by content, so that a test that
// makes the same bytes many times keeps them once.
QSet<QString>& keptWorkbooks() {
    // Holds both kinds of key; they cannot be confused, as an identity contains "|" and a hash is
    // plain hex.
    static QSet<QString> kept;
    return kept;
}

QByteArray contentHash(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Hashes by streaming from the file; an unreadable one gives an empty result, and archive()
    // then skips it.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        return {};
    }
    return hash.result().toHex();
}

// book: what openpyxl read, or empty for a workbook that the LibreOffice check reads itself.
void archive(const QString& path, const QJsonObject& book, const QString& mode) {
    const QString folder = qEnvironmentVariable("VANTROPE_WORKBOOK_ARCHIVE");
    const QFileInfo info(path);
    if (folder.isEmpty() || keptWorkbooks().contains(identity(info))) {
        return;
    }
    // Recorded before hashing, so that a second call for the unchanged file returns without
    // reading it. The first call also settles the mode: a file first kept as "unread" is not
    // recorded again as "full".
    keptWorkbooks().insert(identity(info));
    const QString content = QString::fromLatin1(contentHash(path));
    if (content.isEmpty() || keptWorkbooks().contains(content)) {
        return;
    }
    keptWorkbooks().insert(content);
    static int counter = 0;
    QDir().mkpath(folder);
    // Process id and counter keep names apart between test programs running at once and within
    // one: the first workbook of process 4711 ends in "-4711-1".
    const QString base = QStringLiteral("%1/%2-%3-%4")
                             .arg(folder, QCoreApplication::applicationName())
                             .arg(QCoreApplication::applicationPid())
                             .arg(++counter);
    QFile json(base + QStringLiteral(".json"));
    // The copy comes first, so a failed copy leaves no JSON record without its workbook.
    if (!QFile::copy(path, base + QStringLiteral(".xlsx")) || !json.open(QIODevice::WriteOnly)) {
        qWarning("cannot keep %s in %s", qPrintable(path), qPrintable(folder));
        return;
    }
    QJsonObject record{{QStringLiteral("mode"), mode},
                       {QStringLiteral("source"), path},
                       {QStringLiteral("test"), QString::fromUtf8(QTest::currentTestFunction())}};
    if (!book.isEmpty()) {
        record.insert(QStringLiteral("book"), book);
    }
    json.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

QJsonObject runReader(QStringList arguments, const QString& path) {
    QProcess python;
    // The script must come before its own arguments, giving "read_workbook.py --summary path".
    arguments.prepend(QString::fromUtf8(kSourceDir) +
                      QStringLiteral("/tests/support/read_workbook.py"));
    python.start(QString::fromUtf8(kSystemPython), arguments);
    if (!python.waitForFinished(600'000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        qWarning("openpyxl could not read %s: %s", qPrintable(path),
                 python.readAllStandardError().constData());
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(python.readAllStandardOutput(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning("unreadable JSON from the workbook reader: %s", qPrintable(error.errorString()));
        return {};
    }
    return document.object();
}

}  // namespace

QJsonObject readWorkbook(const QString& path) {
    const QJsonObject book = runReader({path}, path);
    if (!book.isEmpty()) {
        archive(path, book, QStringLiteral("full"));
    }
    return book;
}

QJsonObject readWorkbookSummary(const QString& path) {
    const QJsonObject book = runReader({QStringLiteral("--summary"), path}, path);
    if (!book.isEmpty()) {
        archive(path, book, QStringLiteral("summary"));
    }
    return book;
}

void keepWorkbook(const QString& path) {
    // Plain zip files of the container tests are no workbooks.
    if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) && QFileInfo(path).isFile()) {
        archive(path, {}, QStringLiteral("unread"));
    }
}

QStringList sheetNamesOf(const QJsonObject& book) {
    QStringList names;
    for (const QJsonValue& sheet : book.value(QStringLiteral("sheets")).toArray()) {
        names << sheet.toObject().value(QStringLiteral("name")).toString();
    }
    return names;
}

QJsonArray sheetRowsOf(const QJsonObject& book, int sheetIndex) {
    // An index past the last sheet gives an empty array: at() yields an undefined value, which the
    // later steps turn into empty ones.
    return book.value(QStringLiteral("sheets"))
        .toArray()
        .at(sheetIndex)
        .toObject()
        .value(QStringLiteral("rows"))
        .toArray();
}

}  // namespace vantrope::test
