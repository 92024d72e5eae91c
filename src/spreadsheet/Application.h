#pragma once

// The spreadsheet model the export run drives: application, workbooks, worksheets, sheet names.
// It fills the .xlsx engine and writes through the HandOff port, never knowing which hand-off.

#include <memory>

#include "core/HandOff.h"
#include "spreadsheet/ApplicationOptions.h"
#include "spreadsheet/WorkbookList.h"

namespace vantrope {

class Yielder;
struct ApplicationImpl;

// The spreadsheet application, in Excel's place: it holds workbooks while they are filled and,
// when made visible, writes each one as .xlsx and hands it over.
class Application {
public:
    // waitYield, when given, is called about every 10 ms while a workbook is written (on a
    // worker thread), so that a window stays responsive.
    explicit Application(std::unique_ptr<HandOff> handOff, Yielder* waitYield = nullptr,
                         ApplicationOptions options = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    WorkbookList& workbooks();

    // Visible = true: writes every workbook not yet handed over, in the order they were added,
    // and hands it over; throws Error when that fails (the application then stays as it was,
    // and the workbook that failed can be tried again). While a workbook is written, and once
    // it has been handed over, its sheets refuse changes (they would not reach the file).
    void setVisible(bool visible);
    bool isVisible() const;

private:
    std::unique_ptr<ApplicationImpl> m_impl;
};

}  // namespace vantrope
