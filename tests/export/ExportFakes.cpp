/*
 * Stands in for the table list and the spreadsheet factory around runExport, so that a test can
 * run an export and read the workbook back. A test makes the database, adds entries and then calls
 * run(). Each application created gets its own target file, and the list of these targets leads
 * readBack() to the result.
 */
#include "ExportFakes.h"

#include <QtTest>

#include "SqliteFixture.h"
#include "WorkbookReader.h"
#include "core/Error.h"
#include "export/ExportRun.h"
#include "handoff/SpreadsheetProgram.h"
#include "spreadsheet/Application.h"

namespace vantrope::test {

// Positions count from 1: position 1 is entries.at(0), and both 0 and size + 1 throw.
const ListEntry& FakeTableList::entry(int position) const {
    if (position < 1 || position > entries.size()) {
        throw Error(QStringLiteral("Index out of bounds."));
    }
    return entries.at(position - 1);
}

std::unique_ptr<Application> FileSpreadsheetFactory::createApplication() {
    if (failCreation) {
        throw Error(QStringLiteral("No spreadsheet program was found."));
    }
    // Numbered by the targets handed out so far: the first is book1.xlsx, the next book2.xlsx.
    const QString target = m_folder + QStringLiteral("/book%1.xlsx").arg(written.size() + 1);
    written << target;
    return std::make_unique<Application>(makeFileHandOff(target));
}

ExportFixture::ExportFixture()
    : databasePath(dir.filePath(QStringLiteral("shop.db"))),
      path(databasePath),
      spreadsheets(dir.path()),
      context{list, progress, window, sink, yielder, path, dataAccess, spreadsheets} {}

ExportFixture::~ExportFixture() {
    for (const QString& workbook : spreadsheets.written) {
        keepWorkbook(workbook);
    }
    VERIFY_DATABASES_UNCHANGED(databases);
}

bool ExportFixture::makeDatabase(const QString& sql) {
    return databases.create(databasePath, sql);
}

void ExportFixture::tick(const QStringList& names) {
    for (const QString& name : names) {
        list.entries.append({name, true, std::nullopt, {}});
    }
}

void ExportFixture::addUnticked(const QString& name) {
    list.entries.append({name, false, std::nullopt, {}});
}

void ExportFixture::run() {
    runExport(context, isExporting);
}

// Reads the latest workbook only; with none written it warns and returns an empty object.
QJsonObject ExportFixture::readBack() const {
    if (spreadsheets.written.isEmpty()) {
        qWarning("no workbook was written");
        return {};
    }
    return readWorkbook(spreadsheets.written.last());
}

QStringList ExportFixture::sheetNames() const {
    return sheetNamesOf(readBack());
}

}  // namespace vantrope::test
