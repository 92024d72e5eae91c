#pragma once

namespace vantrope {

class Workbook;

// The workbooks of an application, in the order they were added.
class WorkbookList {
public:
    virtual ~WorkbookList() = default;
    // A new workbook of three sheets "Sheet1" to "Sheet3", the first active.
    virtual Workbook& add() = 0;
    virtual int count() const = 0;
};

}  // namespace vantrope
