#pragma once

#include <QString>
#include <ctime>

#include "spreadsheet/HandOff.h"
#include "spreadsheet/SpreadsheetModel.h"

namespace vantrope {

// Writes a workbook as .xlsx through the target's descriptor: sheets in tab order, the active
// one active and selected, numbers as numbers, texts as inline strings, fitted columns at their
// widths. The sheets' XML comes compressed from the store (made while they filled, or now from
// their sorted cells); here it is put together with the small parts. creationTime 0: the time of
// writing. Safe to run on a worker thread while nothing changes the workbook. Throws Error when
// a step fails; the file is then incomplete.
void writeWorkbookFile(const Workbook::Impl& workbook, CellStore& store,
                       const HandOffTarget& target, std::time_t creationTime);

}  // namespace vantrope
