#pragma once

#include <QString>
#include <memory>

namespace vantrope {

class HandOff;
class Workbook;
class Yielder;

class WorkbookList {
public:
    virtual ~WorkbookList() = default;
    // A new workbook of three sheets "Sheet1" to "Sheet3", the first active.
    virtual Workbook& add() = 0;
    virtual int count() const = 0;
};

// The spreadsheet application, in Excel's place: it holds workbooks while they are filled and,
// when made visible, writes each one as .xlsx and hands it over.
class Application {
public:
    // waitYield, when given, runs while a workbook is written, so a window stays responsive.
    explicit Application(std::unique_ptr<HandOff> handOff, Yielder* waitYield = nullptr);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    WorkbookList& workbooks();

    // Visible = true: writes and hands over every workbook (throws Error when that fails).
    void setVisible(bool visible);
    bool isVisible() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vantrope
