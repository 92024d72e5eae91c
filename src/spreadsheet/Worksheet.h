#pragma once

#include <QString>
#include <memory>
#include <string_view>

namespace vantrope {

class Workbook;

// One worksheet of a workbook. Cells are kept in a compact store that spills to a private
// temporary file, so a sheet of millions of cells does not live in memory.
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
    // case, or is another sheet's name without regard to case (accented letters included). A
    // sheet may take its own name in other case.
    void setName(const QString& name);

    // Cells(row, column) = text. Rows 1 to 1,048,576, columns 1 to 16,384, texts of at most
    // 32,767 UTF-16 code units; anything else throws Error (so does a near-limit text whose
    // NULs, non-characters and escape-like underscores, written out as "_xHHHH_", take it past
    // what libxlsxwriter accepts). A text that is exactly the plain decimal form of a number
    // the spreadsheet keeps without loss is stored as a number, every other text as text (never
    // a formula); an empty text empties the cell. Bad UTF-8 becomes U+FFFD. The last value set
    // for a cell wins; cells may come in any order.
    void setCell(int row, int column, std::string_view utf8Text);
    void setCell(int row, int column, const QString& text);

    // Columns.AutoFit: every column as wide as its longest value as shown (display width in
    // character units, the longest line of a text, at most 255), for the cells as they are
    // now; later changes do not refit.
    void autoFitColumns();

    struct Impl;
    Impl& impl() const;
    explicit Worksheet(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vantrope
