#pragma once

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <memory>
#include <optional>

#include "core/HandOff.h"

namespace vantrope {

class Workbook;
class Yielder;

class WorkbookList {
public:
    virtual ~WorkbookList() = default;
    // A new workbook of three sheets "Sheet1" to "Sheet3", the first active.
    virtual Workbook& add() = 0;
    virtual int count() const = 0;
};

struct ApplicationOptions {
    // The creation time written into every workbook file; unset: the time of writing. Fixed
    // in tests, so that files come out byte for byte the same.
    std::optional<QDateTime> creationTime;
    // Memory that the cells of all workbooks share before they spill to a temporary file; also
    // the size of the pieces in which the sheets' XML is made and compressed.
    std::size_t cellBufferBytes = std::size_t(1) << 20;
    // Threads that compress the sheets while they fill and when they are written; 0: one per
    // processor the process may use.
    int compressionThreads = 0;
};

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

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vantrope
