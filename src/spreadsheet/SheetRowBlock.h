#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "xlsx/values/CellContent.h"

namespace vantrope {

struct SheetRowBlockImpl;

// Rows of a worksheet that a thread of their own fills while other threads fill the rows around
// them (Workbook::startRowBlock), perhaps before the sheet is chosen: each call makes the cell that
// a new sheet's call of that name would make (no bold row, no filter), and throws as it would (a
// cell outside the sheet's limits names no sheet). The cells join a sheet when the thread that
// started the block joins it (Worksheet::joinRowBlock). Meanwhile the workbook is not written.
// Its first cells wait to reach the temporary file until the rows above them are set, when the
// block was made with a gate for that (see SpillGate).
class SheetRowBlock {
public:
    ~SheetRowBlock();
    SheetRowBlock(const SheetRowBlock&) = delete;
    SheetRowBlock& operator=(const SheetRowBlock&) = delete;

    void setCell(int row, int column, std::string_view utf8Text, ValueKind kind);
    void setCell(int row, int column, double number);
    void setIntegerCell(int row, int column, std::int64_t integer);
    // After the last cell, on the same thread.
    void finish();

    explicit SheetRowBlock(std::unique_ptr<SheetRowBlockImpl> impl);
    SheetRowBlockImpl& impl() const { return *m_impl; }

private:
    std::unique_ptr<SheetRowBlockImpl> m_impl;
};

}  // namespace vantrope
