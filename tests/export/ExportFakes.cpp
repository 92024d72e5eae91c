#include "ExportFakes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

#include "SqliteFixture.h"
#include "TestPaths.h"
#include "export/ExportRun.h"
#include "shell/Error.h"
#include "spreadsheet/Application.h"
#include "spreadsheet/SpreadsheetProgram.h"

namespace vantrope::test {

std::unique_ptr<Application> FileSpreadsheetFactory::createApplication() {
    if (failCreation) {
        throw Error(QStringLiteral("No spreadsheet program was found."));
    }
    const QString target = m_folder + QStringLiteral("/book%1.xlsx").arg(written.size() + 1);
    written << target;
    return std::make_unique<Application>(makeFileHandOff(target));
}

ExportFixture::ExportFixture()
    : databasePath(dir.filePath(QStringLiteral("shop.db"))),
      path(databasePath),
      spreadsheets(dir.path()),
      context{list, progress, window, sink, yielder, path, dataAccess, spreadsheets} {}

bool ExportFixture::makeDatabase(const QString& sql) {
    return createDatabase(databasePath, sql);
}

void ExportFixture::tick(const QStringList& names) {
    for (const QString& name : names) {
        list.entries.append({name, true});
    }
}

void ExportFixture::addUnticked(const QString& name) {
    list.entries.append({name, false});
}

void ExportFixture::run() {
    PushButton5_Click(context, isExporting);
}

QJsonObject ExportFixture::readBack() const {
    if (spreadsheets.written.isEmpty()) {
        qWarning("no workbook was written");
        return {};
    }
    QProcess reader;
    reader.start(QString::fromUtf8(kSystemPython),
                 {QString::fromUtf8(kSourceDir) + QStringLiteral("/tests/support/read_workbook.py"),
                  spreadsheets.written.last()});
    if (!reader.waitForFinished(600000) || reader.exitCode() != 0) {
        qWarning("reader failed: %s", reader.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

QStringList ExportFixture::sheetNames() const {
    QStringList names;
    for (const auto& sheet : readBack().value(QStringLiteral("sheets")).toArray()) {
        names << sheet.toObject().value(QStringLiteral("name")).toString();
    }
    return names;
}

}  // namespace vantrope::test
