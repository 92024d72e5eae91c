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

    WorkbookImpl& impl() const;
    explicit Workbook(std::unique_ptr<WorkbookImpl> impl);

private:
    std::unique_ptr<WorkbookImpl> m_impl;
};

}  // namespace vantrope
