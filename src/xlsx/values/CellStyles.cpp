/*
 * Settles which number format code each shape of date text shows in, and merges equal codes into
 * the workbook's list of formats. DateFormats is filled first; the CellStyles constructor then
 * reads it once to fill its lookup tables.
 */
#include "xlsx/values/CellStyles.h"

#include <algorithm>

#include "xlsx/values/CellContent.h"
#include "xlsx/values/NumberFormatCode.h"

namespace vantrope {

DateFormats::DateFormats() {
    for (int shape = 1; shape <= kDateFormatCount; ++shape) {
        m_codes[std::size_t(shape - 1)] = QString::fromLatin1(dateFormatCode(shape));
    }
}

DateFormats DateFormats::uniform(const QString& code) {
    DateFormats formats;
    for (int shape = 1; shape <= kDateFormatCount; ++shape) {
        formats.setCode(shape, code);
    }
    return formats;
}

void DateFormats::setCode(int shape, const QString& code) {
    m_codes.at(std::size_t(shape - 1)) = code;
    // Once one code differs from its shape's default, the flag stays false.
    m_asStored = m_asStored && code == QString::fromLatin1(dateFormatCode(shape));
}

const QString& DateFormats::code(int shape) const {
    return m_codes.at(std::size_t(shape - 1));
}

CellStyles::CellStyles(const DateFormats& formats) {
    for (int shape = 1; shape <= kDateFormatCount; ++shape) {
        const QString& code = formats.code(shape);
        auto found = std::find(m_codes.begin(), m_codes.end(), code);
        if (found == m_codes.end()) {
            // The returned iterator points into the vector as it is after any reallocation.
            found = m_codes.insert(m_codes.end(), code);
        }
        // Shapes with equal codes share a format: a uniform set gives 1 for each shape, so four
        // styles in all.
        m_formatOfShape[std::size_t(shape)] = std::uint8_t(1 + (found - m_codes.begin()));
        if (!formats.showsAsStored()) {
            // 0 is kept to mean the width of the text itself, so a measured width is at least 1.
            m_widthOfShape[std::size_t(shape)] =
                std::max<std::uint8_t>(1, textWidth(widestDateShownBy(code).toStdString(), false));
        }
    }
}

}  // namespace vantrope
