#pragma once

#include <QString>
#include <memory>

#include "spreadsheet/WorksheetList.h"

namespace vantrope {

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

    WorkbookImpl& impl() const;
    explicit Workbook(std::unique_ptr<WorkbookImpl> impl);

private:
    std::unique_ptr<WorkbookImpl> m_impl;
};

}  // namespace vantrope
