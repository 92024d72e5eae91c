#pragma once

#include <QString>
#include <memory>

#include "spreadsheet/WorksheetList.h"
#include "xlsx/store/SpillGate.h"

namespace vantrope {

class SheetRowBlock;
class Worksheet;
struct WorkbookImpl;

class Workbook {
public:
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    WorksheetList& worksheets();
    Worksheet& activeSheet();
    // Whether a sheet in the tabs other than `except` has the name, as sheet names compare
    // (sheetNameKey); one lookup, however many sheets there are.
    bool hasSheetNamed(const QString& name, const Worksheet* except = nullptr) const;
    // Rows for another thread to fill at the same time as others, for a sheet that may be chosen
    // later (see SheetRowBlock); none of their cells reach the temporary file before firstSpill,
    // if given, opens (see SpillGate). Made on the thread that joins them. Throws Error when the
    // workbook cannot change, CellStoreError as Worksheet::setCell.
    std::unique_ptr<SheetRowBlock> startRowBlock(SpillGate* firstSpill = nullptr);

    WorkbookImpl& impl() const;
    explicit Workbook(std::unique_ptr<WorkbookImpl> impl);

private:
    std::unique_ptr<WorkbookImpl> m_impl;
};

}  // namespace vantrope
