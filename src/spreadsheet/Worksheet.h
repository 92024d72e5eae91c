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
    // Name (set): throws Error when the name is empty, longer than 31 characters, holds any of
    // : \ / ? * [ ], begins or ends with an apostrophe, is "History", or is another sheet's
    // name without regard to case.
    void setName(const QString& name);

    // Cells(row, column) = text. Rows 1 to 1,048,576, columns 1 to 16,384, texts of at most
    // 32,767 UTF-16 code units; anything else throws Error. A text that is exactly the plain
    // decimal form of a number the spreadsheet keeps without loss is stored as a number.
    void setCell(int row, int column, std::string_view utf8Text);
    void setCell(int row, int column, const QString& text);

    // Columns.AutoFit: every column as wide as its longest text (character units, at most 255).
    void autoFitColumns();

    struct Impl;
    Impl& impl() const;
    explicit Worksheet(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vantrope
