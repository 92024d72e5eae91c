#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "xlsx/values/CellContent.h"

namespace vantrope {

struct SheetRowBlockImpl;

// Rows of one worksheet that a thread of their own fills while other threads fill the rows
// around them (Worksheet::startRowBlock). Each call makes the cell the sheet's own call of that
// name would make, and throws as it would; the cells join the sheet when the thread that
// started the range joins it. The sheet takes no other cell meanwhile, and is neither renamed,
// deleted nor written.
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
