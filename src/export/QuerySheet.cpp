/*
 * Appends the sheet that tells where the run's other sheets came from. One step adds and names it,
 * a second writes a header row and then a row for each entry of sheets.listed, so the tables must
 * have been entered there before. The database path and the moment read are worked out once and
 * repeated in every row.
 */
#include "export/QuerySheet.h"

#include <QDir>
#include <QStringList>

#include "export/ExportProcedure.h"
#include "export/RunSheets.h"
#include "export/SheetNaming.h"
#include "spreadsheet/Workbook.h"
#include "spreadsheet/Worksheet.h"

namespace vantrope {

namespace {

// Said with its offset from UTC, so that the moment reads the same wherever it is opened.
QString momentText(const QDateTime& moment) {
    // Qt writes no offset for a plain local time, so the moment is first converted to its own
    // offset: half past two, two hours ahead of UTC, ends in T14:30:00+02:00.
    return moment.toOffsetFromUtc(moment.offsetFromUtc()).toString(Qt::ISODate);
}

QString absolutePath(const QString& path) {
    return QDir::isRelativePath(path) ? QDir::currentPath() + QLatin1Char('/') + path : path;
}

}  // namespace

void addQuerySheet(ExportProcedure& steps, RunSheets& sheets, Workbook& workbook,
                   const RunSource& source, bool headerFilter) {
    // Set as soon as the sheet is added: if only the naming fails, the sheet is still filled.
    Worksheet* sheet = nullptr;
    steps.step(ExportStep::AddQuerySheet, [&] {
        Worksheet& active = workbook.activeSheet();
        WorksheetList& tabs = workbook.worksheets();
        sheet = &tabs.addAfter(tabs.item(tabs.count()));
        // Adding may change the active sheet, so the one noted before is activated again.
        active.activate();
        const QString base = QString::fromLatin1(kQuerySheetName);
        QString name = base;
        for (int n = 1; sheets.isTaken(name, true, workbook, sheet); ++n) {
            name = numberedSheetName(base, n);
        }
        sheet->setName(name);
    });
    if (sheet == nullptr) {
        return;  // reported; nowhere to list the sources
    }
    // Entered before the cells are written, so that the run's end fits the columns even if the
    // writing stops halfway.
    sheets.written.push_back(sheet);
    steps.step(ExportStep::WriteQuerySheet, [&] {
        sheet->setRowBold(1);
        sheet->freezePanes(1);
        if (headerFilter) {
            sheet->autoFilter();
        }
        const QStringList header{QStringLiteral("Sheet"), QStringLiteral("Table or query"),
                                 QStringLiteral("SQL"), QStringLiteral("Database"),
                                 QStringLiteral("Read at")};
        for (int column = 1; column <= int(header.size()); ++column) {
            sheet->setCell(1, column, header.at(column - 1), ValueKind::Name);
        }
        const QString path = absolutePath(source.databasePath);
        const QString readAt = momentText(source.readAt);
        // Row 1 holds the header, so three entries fill rows 2 to 4.
        int row = 2;
        for (const RunSheets::Listed& listed : sheets.listed) {
            const QStringList cells{listed.sheet->name(), listed.name, listed.query, path, readAt};
            for (int column = 1; column <= int(cells.size()); ++column) {
                // As they are: a table named 2021 is no number.
                sheet->setCell(row, column, cells.at(column - 1), ValueKind::Name);
            }
            ++row;
        }
    });
}

}  // namespace vantrope
