#include "WorkbookReader.h"

#include <QCoreApplication>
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

// Beyond this size a kept workbook is described by its summary; the whole JSON would be huge.
constexpr qint64 kSummaryFromBytes = 4 * 1024 * 1024;

QString identity(const QFileInfo& info) {
    return QStringLiteral("%1|%2|%3")
        .arg(info.absoluteFilePath())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}

QSet<QString>& keptWorkbooks() {
    static QSet<QString> kept;
    return kept;
}

void archive(const QString& path, const QJsonObject& book, bool summary) {
    const QString folder = qEnvironmentVariable("VANTROPE_WORKBOOK_ARCHIVE");
    if (folder.isEmpty()) {
        return;
    }
    const QFileInfo info(path);
    if (keptWorkbooks().contains(identity(info))) {
        return;
    }
    static int counter = 0;
    QDir().mkpath(folder);
    const QString base = QStringLiteral("%1/%2-%3-%4")
                             .arg(folder, QCoreApplication::applicationName())
                             .arg(QCoreApplication::applicationPid())
                             .arg(++counter);
    QFile json(base + QStringLiteral(".json"));
    if (!QFile::copy(path, base + QStringLiteral(".xlsx")) || !json.open(QIODevice::WriteOnly)) {
        qWarning("cannot keep %s in %s", qPrintable(path), qPrintable(folder));
        return;
    }
    QJsonObject record{{QStringLiteral("mode"), summary ? "summary" : "full"},
                       {QStringLiteral("source"), path},
                       {QStringLiteral("test"), QString::fromUtf8(QTest::currentTestFunction())},
                       {QStringLiteral("book"), book}};
    json.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
    keptWorkbooks().insert(identity(info));
}

QJsonObject runReader(QStringList arguments, const QString& path) {
    QProcess python;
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
        archive(path, book, false);
    }
    return book;
}

QJsonObject readWorkbookSummary(const QString& path) {
    const QJsonObject book = runReader({QStringLiteral("--summary"), path}, path);
    if (!book.isEmpty()) {
        archive(path, book, true);
    }
    return book;
}

void keepWorkbook(const QString& path) {
    const QFileInfo info(path);
    if (qEnvironmentVariableIsEmpty("VANTROPE_WORKBOOK_ARCHIVE") || !info.isFile() ||
        keptWorkbooks().contains(identity(info))) {
        return;
    }
    if (info.size() >= kSummaryFromBytes) {
        readWorkbookSummary(path);
    } else {
        readWorkbook(path);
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
    return book.value(QStringLiteral("sheets"))
        .toArray()
        .at(sheetIndex)
        .toObject()
        .value(QStringLiteral("rows"))
        .toArray();
}

}  // namespace vantrope::test
