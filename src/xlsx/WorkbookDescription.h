#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

#include "xlsx/store/CellStore.h"
#include "xlsx/values/CellStyles.h"

namespace vantrope {

class ExistingWorkbook;

// One sheet as its file is written: the cells come from the store, the rest is what the sheet
// shows around them. Bold rows are not here: a cell's style is fixed when it is stored.
struct SheetDescription {
    QString name;
    const CellStore::Sheet* cells = nullptr;
    std::uint32_t frozenRows = 0;
    // Index 0 is column 1, 0 for a column not fitted; empty when the sheet was never fitted.
    const std::vector<std::uint8_t>* fittedWidths = nullptr;
    // Filter buttons on the first row of the cells, over all of them (none for a sheet without).
    bool autoFilter = false;
    // In a workbook written from an existing one: the place of the old sheet this one takes
    // (ExistingWorkbook::replacedSheets); -1: a sheet after the old ones.
    int replaces = -1;
};

// Everything a workbook file holds besides the cells: the whole of what the writer is told, so
// that it never needs to know who made the workbook.
struct WorkbookDescription {
    std::vector<SheetDescription> sheets;  // tab order
    std::size_t activeSheet = 0;           // index into sheets
    std::time_t creationTime = 0;          // 0: the time of writing
    // The cell formats the cells' styles index; never null.
    const CellStyles* styles = nullptr;
    // The workbook the sheets are added to, whose parts the file keeps (null: a new workbook).
    // The sheets' cells give their styles from its styleBase() on; no sheet is active (the old
    // workbook's active sheet stays so), the one in the active sheet's place excepted.
    const ExistingWorkbook* extending = nullptr;
};

}  // namespace vantrope
