#pragma once

// How a value set on a sheet becomes a record: checked, styled for its row and appended, the
// same for the sheet's own cells and for a range of its rows filled on another thread.
// Private to this folder.

#include <QString>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/SpreadsheetModel.h"
#include "xlsx/values/CellContent.h"
#include "xlsx/values/CellStyles.h"

namespace vantrope::cell_storing {

inline constexpr int kMaxRow = 1'048'576;
inline constexpr int kMaxColumn = 16'384;
// A filter button is about 17 pixels wide, at 7 pixels a character.
inline constexpr int kFilterButtonWidth = 3;

// Says what is wrong with the text; the caller knows which cell it was meant for.
[[noreturn]] void throwTooLong(CellContent::Status status);
// sheet: empty for rows whose sheet is not chosen yet.
[[noreturn]] void throwOutside(int row, int column, const QString& sheet);

inline void checkLimits(int row, int column, const QString& sheet) {
    if (row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn) [[unlikely]] {
        throwOutside(row, column, sheet);
    }
}

// Throws for a deleted sheet, a workbook that cannot change, or a cell outside the sheet.
inline void checkCell(const WorksheetImpl& sheet, int row, int column) {
    sheet.checkChangeable();
    checkLimits(row, column, sheet.name);
}

// content as encoded into `encoded` from utf8Text: styled for its row of sheet (null: of a
// sheet of the workbook not chosen yet, as a new sheet has them: no bold row, no filter), then
// handed to append(row, column, content, text).
template <class Append>
void store(const WorkbookImpl& workbook, const WorksheetImpl* sheet, int row, int column,
           CellContent& content, std::string_view utf8Text, const std::string& encoded,
           Append&& append) {
    if (content.status != CellContent::Status::Ok) [[unlikely]] {
        throwTooLong(content.status);
    }
    const bool bold = sheet != nullptr && std::uint32_t(row) <= sheet->lastBoldRow &&
                      std::find(sheet->boldRows.begin(), sheet->boldRows.end(),
                                std::uint32_t(row)) != sheet->boldRows.end();
    const CellStyles& styles = workbook.application.styles;
    content.style = styles.style(content.numberFormat, bold);
    if (content.numberFormat != 0 && styles.dateWidth(content.numberFormat) != 0) [[unlikely]] {
        content.width = styles.dateWidth(content.numberFormat);
    }
    if (bold && content.kind == CellKind::Text) [[unlikely]] {
        // Bold letters are wider: a header is measured in the bold font (its digits are not).
        content.width = textWidth(utf8Text.empty() ? std::string_view(encoded) : utf8Text, true);
    }
    if (row == 1 && sheet != nullptr && sheet->autoFilter) [[unlikely]] {
        // The filter button sits at the right of each header cell: fitted, it keeps clear of
        // the text, as the digits measure it and as LibreOffice draws text and button.
        int width = content.width + kFilterButtonWidth;
        if (content.kind == CellKind::Text) {
            width = std::max<int>(
                width,
                filterHeaderWidth(utf8Text.empty() ? std::string_view(encoded) : utf8Text, bold));
        }
        content.width = std::uint8_t(std::min(width, kMaxColumnWidth));
    }
    // A number is kept as it was set, unless it had to be written anew (a date, a double).
    const std::string_view text =
        content.kind == CellKind::Number && encoded.empty() ? utf8Text : std::string_view(encoded);
    append(std::uint32_t(row), std::uint16_t(column), content, text);
}

}  // namespace vantrope::cell_storing
