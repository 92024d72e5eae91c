#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "xlsx/values/DateText.h"

namespace vantrope {

// The number format code each shape of date text (DateText.h, 1 to kDateFormatCount) shows in.
// By default each shape has the code that shows a date exactly as the text it came from.
class DateFormats {
public:
    DateFormats();
    // Every date in one code, checked already (dateFormatCodeProblem).
    static DateFormats uniform(const QString& code);

    void setCode(int shape, const QString& code);
    const QString& code(int shape) const;
    // Whether every shape shows as its text, as by default.
    bool showsAsStored() const { return m_asStored; }

private:
    std::array<QString, kDateFormatCount> m_codes;
    bool m_asStored = true;
};

// The cell formats of a workbook, the one place they are decided: General, then each distinct
// code of the date formats in the order of the shapes, each in the regular and then the bold
// font. Style 0, General in the regular font, is the default.
class CellStyles {
public:
    explicit CellStyles(const DateFormats& formats = DateFormats());

    // The style of a cell whose number format is `shape` (0: General).
    std::uint8_t style(std::uint8_t shape, bool bold) const {
        return std::uint8_t(2 * m_formatOfShape[shape] + (bold ? 1 : 0));
    }
    // The width a date of that shape shows at, in character units as CellContent::width; 0 for
    // a format that shows it as its text, whose width the cell has already.
    std::uint8_t dateWidth(std::uint8_t shape) const { return m_widthOfShape[shape]; }

    // The distinct date format codes: number format 1 + i is numberFormats()[i].
    const std::vector<QString>& numberFormats() const { return m_codes; }
    int count() const { return 2 * (int(m_codes.size()) + 1); }
    // A style's number format: 0 General, else 1 + its index in numberFormats().
    static int numberFormatOf(int style) { return style / 2; }
    static bool isBold(int style) { return style % 2 == 1; }

private:
    std::vector<QString> m_codes;
    std::array<std::uint8_t, kDateFormatCount + 1> m_formatOfShape{};
    std::array<std::uint8_t, kDateFormatCount + 1> m_widthOfShape{};
};

}  // namespace vantrope
