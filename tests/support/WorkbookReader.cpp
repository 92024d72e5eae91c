#include "WorkbookReader.h"

#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

#include "TestPaths.h"

namespace vantrope::test {

namespace {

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
    return runReader({path}, path);
}

QJsonObject readWorkbookSummary(const QString& path) {
    return runReader({QStringLiteral("--summary"), path}, path);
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
