#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace vantrope::test {

// What openpyxl reads from a workbook (tests/support/read_workbook.py), or an empty object
// when it cannot read it (the reason goes to the test log).
QJsonObject readWorkbook(const QString& path);

// The summary form, for workbooks too large to read whole: per sheet "name", "count" (rows),
// "first" (the first two rows) and "last" (the last row).
QJsonObject readWorkbookSummary(const QString& path);

// Every workbook read here is also kept, with what openpyxl read, in the folder that
// VANTROPE_WORKBOOK_ARCHIVE names (when set), so that a last test can open them all in another
// spreadsheet program. A test that makes a workbook without reading it calls this instead, so
// that it is kept too (read there later); a workbook kept already (the same file at the same
// size and time, or the same bytes) is kept once.
void keepWorkbook(const QString& path);

QStringList sheetNamesOf(const QJsonObject& book);
QJsonArray sheetRowsOf(const QJsonObject& book, int sheetIndex);

}  // namespace vantrope::test
