/*
 * Reads a spreadsheet for a test by running a Python script on it and parsing the JSON the script
 * prints. The root object of that JSON is then handed to the two lookups, which pick out sheet
 * names or the rows of one sheet. A failed read logs a warning and gives an empty object, from
 * which both lookups get empty results.
 */
#include "WorkbookReader.h"

#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

#include "TestPaths.h"

namespace vantrope::test {

QJsonObject readWorkbook(const QString& path) {
    QProcess python;
    python.start(
        QString::fromUtf8(kSystemPython),
        {QString::fromUtf8(kSourceDir) + QStringLiteral("/tests/support/read_workbook.py"), path});
    // waitForFinished also gives false when the process never started, so status and exit code are
    // looked at only after a real finish.
    if (!python.waitForFinished(120'000) || python.exitStatus() != QProcess::NormalExit ||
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

QStringList sheetNamesOf(const QJsonObject& book) {
    QStringList names;
    for (const QJsonValue& sheet : book.value(QStringLiteral("sheets")).toArray()) {
        names << sheet.toObject().value(QStringLiteral("name")).toString();
    }
    return names;
}

// An index out of range yields an undefined value and so an empty array.
QJsonArray sheetRowsOf(const QJsonObject& book, int sheetIndex) {
    return book.value(QStringLiteral("sheets"))
        .toArray()
        .at(sheetIndex)
        .toObject()
        .value(QStringLiteral("rows"))
        .toArray();
}

}  // namespace vantrope::test
