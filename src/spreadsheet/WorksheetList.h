#pragma once

namespace vantrope {

class Worksheet;

// The worksheets of a workbook in tab order, positions from 1.
class WorksheetList {
public:
    virtual ~WorksheetList() = default;
    virtual int count() const = 0;
    virtual Worksheet& item(int position) = 0;  // throws Error for a bad position
    // Adds "SheetN" before the active sheet and makes it active; N counts on from the number of
    // sheets, past every number that a sheet's name already uses (in any case).
    virtual Worksheet& add() = 0;
    // Worksheets.Add(After:=sheet): the same, but placed right after sheet; throws for a sheet
    // of another workbook or a deleted one.
    virtual Worksheet& addAfter(Worksheet& sheet) = 0;
    // Worksheets(n).Delete: removes the sheet without asking; throws for a bad position or
    // for the last remaining sheet. When the active sheet goes, the next one (or, for the last,
    // the one before) becomes active. A removed sheet refuses every later use.
    virtual void remove(int position) = 0;
};

}  // namespace vantrope
