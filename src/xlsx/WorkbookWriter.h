#pragma once

// The .xlsx engine: cells in, a complete workbook file out through a descriptor it is given.
// It knows nothing of the spreadsheet model, the hand-offs, windows or files by name.

#include <QString>

#include "xlsx/WorkbookDescription.h"
#include "xlsx/store/CellStore.h"

namespace vantrope {

// Writes a workbook as .xlsx through fd, a descriptor open for writing at the file's first byte
// (shownName: the file as messages give it): sheets in tab order, the active one active and
// selected, numbers as numbers, texts as inline strings, fitted columns at their widths. The
// sheets' XML comes compressed from the store (made while they filled, or now from their sorted
// cells); here it is put together with the small parts. Safe to run on a worker thread while
// nothing changes the workbook. Throws Error when a step fails; the file is then incomplete.
void writeWorkbookFile(const WorkbookDescription& workbook, CellStore& store, int fd,
                       const QString& shownName);

}  // namespace vantrope
