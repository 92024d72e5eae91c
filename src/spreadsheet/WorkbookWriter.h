#pragma once

#include <QString>
#include <ctime>

#include "spreadsheet/SpreadsheetModel.h"

namespace vantrope {

// Writes a workbook to path as .xlsx with libxlsxwriter in constant-memory mode: sheets in tab
// order, the active one active and selected, numbers as numbers, texts as strings, fitted
// columns at their widths. creationTime 0: the time of writing. Safe to run on a worker thread
// while nothing changes the workbook; numbers come out with a full stop whatever the process
// locale. Throws Error with libxlsxwriter's description when a step fails; the file at path
// is then incomplete.
void writeWorkbookFile(const Workbook::Impl& workbook, const CellStore& store, const QString& path,
                       std::time_t creationTime);

}  // namespace vantrope
