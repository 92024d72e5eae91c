#pragma once

#include <QString>
#include <memory>
#include <string_view>

#include "core/Error.h"
#include "xlsx/bytes/CellStoreError.h"
#include "xlsx/values/CellContent.h"

namespace vantrope {

class SheetRowBlock;
struct WorksheetImpl;

// One worksheet of a workbook. Cells are kept in a compact store that spills to a private
// temporary file, so a sheet of millions of cells does not live in memory. Once that file can
// take no more, setCell throws CellStoreError, and so does every later setCell of the same
// application and writing its workbooks, so a caller filling a sheet can stop at the first one.
class Worksheet {
public:
    ~Worksheet();
    Worksheet(const Worksheet&) = delete;
    Worksheet& operator=(const Worksheet&) = delete;

    // Name (read).
    QString name() const;
    // Name (set): throws Error when the name is empty, longer than 31 characters (UTF-16 code
    // units), holds any of : \ / ? * [ ] or a character a workbook file cannot hold (control
    // characters, unpaired surrogates), begins or ends with an apostrophe, is "History" in any
    // case, or is another sheet's name as sheet names compare (sheetNameKey: without regard to
    // case, folded fully). A sheet may take its own name in other case.
    void setName(const QString& name);
    // Activate: makes this the workbook's active sheet, the one shown when it opens. Throws
    // Error for a deleted sheet or a workbook that can no longer change.
    void activate();

    // Cells(row, column) = text. Rows 1 to 1,048,576, columns 1 to 16,384, texts of at most
    // 32,767 UTF-16 code units; anything else throws Error (so does a near-limit text whose
    // NULs, non-characters and escape-like underscores, written out as "_xHHHH_", take it past
    // 32,767 characters; control characters are escaped too but do not count against it). A text
    // that is exactly the plain decimal form of a number the spreadsheet keeps without loss is
    // stored as a number, every other text as text (never a formula); an empty text empties the
    // cell. Bad UTF-8 becomes U+FFFD. The last value set for a cell wins; cells may come in any
    // order (in increasing row and column order the sheet's file is made while it fills, so writing
    // it at the end is quicker). Throws CellStoreError when the cells can no longer be kept (see
    // there).
    void setCell(int row, int column, std::string_view utf8Text);
    void setCell(int row, int column, const QString& text);
    // The same for a value whose kind the caller knows (see ValueKind): a field's name stays
    // text, an integer of more than 15 digits too, and a stored ISO date or date-time becomes a
    // date cell that shows exactly that text.
    void setCell(int row, int column, std::string_view utf8Text, ValueKind kind);
    void setCell(int row, int column, const QString& text, ValueKind kind);
    // A number cell holding exactly this double, written as its shortest digits; a double the
    // spreadsheet cannot hold (denormals, magnitudes above 9.99999999999999E+307, infinities,
    // NaN) becomes the text of those digits ("Infinity", "-Infinity", "NaN").
    void setCell(int row, int column, double number);
    // An integer: the cell the decimal digits would give as ValueKind::Integer (a number up to
    // 15 digits, else their text), made without a text to read.
    void setIntegerCell(int row, int column, std::int64_t integer);

    // The cells of rows of this workbook's that another thread filled (Workbook::startRowBlock)
    // follow the sheet's, once that thread has finished them, in the order they are joined.
    // Throws Error as setCell, and for rows of another workbook or rows that the sheet would
    // have made bold or given filter buttons; CellStoreError as setCell.
    void joinRowBlock(SheetRowBlock& range);

    // Rows(row).Font.Bold = True for the cells of the row set from now on (a header row is
    // styled before it is filled; cells set earlier keep their font).
    void setRowBold(int row);
    // The top `rows` rows stay in view while the rest scrolls (the window's SplitRow and
    // FreezePanes); 0 unfreezes. Throws Error for a count outside the sheet.
    void freezePanes(int rows);

    // UsedRange.AutoFilter: filter buttons on the first row of the cells, over all of them as
    // they are when the workbook is written (a sheet without cells gets none). Cells of row 1
    // set from now on are fitted with room for their button.
    void autoFilter();

    // Columns.AutoFit: every column as wide as its longest value as shown (display width in
    // character units, the longest line of a text, at most 11 for a number as General shows
    // it, a date's text; at most 255), for the cells as they are now; later changes do not
    // refit.
    void autoFitColumns();

    WorksheetImpl& impl() const;
    explicit Worksheet(std::unique_ptr<WorksheetImpl> impl);

private:
    void store(int row, int column, CellContent& content, std::string_view utf8Text);

    std::unique_ptr<WorksheetImpl> m_impl;
};

}  // namespace vantrope
