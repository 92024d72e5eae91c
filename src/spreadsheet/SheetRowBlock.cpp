/*
 * Turns each value set on a row block into a styled record at the end of the block's own cells,
 * without touching any sheet. Each setter checks the limits first, encodes into the block's
 * scratch string, then stores. The next value reuses that string, so a record has to be appended
 * before another is encoded.
 */
#include "spreadsheet/SheetRowBlock.h"

#include <algorithm>

#include "spreadsheet/CellStoring.h"

namespace vantrope {

namespace {

// Inline: asked for every cell. The sheet is not known yet.
inline void checkCell(const SheetRowBlockImpl& rows, int row, int column) {
    rows.workbook.checkChangeable();
    cell_storing::checkLimits(row, column, QString());
}

}  // namespace

SheetRowBlock::SheetRowBlock(std::unique_ptr<SheetRowBlockImpl> impl) : m_impl(std::move(impl)) {}

SheetRowBlock::~SheetRowBlock() = default;

void SheetRowBlock::setCell(int row, int column, std::string_view utf8Text, ValueKind kind) {
    checkCell(*m_impl, row, column);
    CellContent content = encodeCellValue(utf8Text, kind, m_impl->encoded);
    m_impl->store(row, column, content, utf8Text);
}

void SheetRowBlock::setCell(int row, int column, double number) {
    checkCell(*m_impl, row, column);
    CellContent content = encodeCellNumber(number, m_impl->encoded);
    // No source text is passed, so the text appended is whatever the encoder left in the scratch
    // string.
    m_impl->store(row, column, content, {});
}

void SheetRowBlock::setIntegerCell(int row, int column, std::int64_t integer) {
    checkCell(*m_impl, row, column);
    CellContent content = encodeCellInteger(integer, m_impl->encoded);
    m_impl->store(row, column, content, {});
}

void SheetRowBlock::finish() {
    m_impl->cells->finish();
}

void SheetRowBlockImpl::store(int row, int column, CellContent& content,
                              std::string_view utf8Text) {
    // Starts at the largest value, so the first cell always lowers it: rows 7, 5, 9 leave 5.
    lowestRow = std::min(lowestRow, std::uint32_t(row));
    cell_storing::store(workbook, nullptr, row, column, content, utf8Text, encoded,
                        [&](std::uint32_t r, std::uint16_t c, const CellContent& stored,
                            std::string_view text) { cells->append(r, c, stored, text); });
}

}  // namespace vantrope
