#pragma once

// The XML of a worksheet part, written straight into byte buffers: one generator for sheets
// streamed while they are filled and for sheets sorted at write time.

#include <cstdint>
#include <string_view>
#include <vector>

#include "xlsx/bytes/ByteBuffer.h"
#include "xlsx/values/CellContent.h"

namespace vantrope {

// The cells a sheet holds span these rows and columns; all 0 while it holds none.
struct SheetExtent {
    std::uint32_t firstRow = 0;
    std::uint32_t lastRow = 0;
    std::uint16_t firstColumn = 0;
    std::uint16_t lastColumn = 0;

    bool isEmpty() const { return firstRow == 0; }
    void add(std::uint32_t row, std::uint16_t column) {
        if (firstRow == 0 || row < firstRow) {
            firstRow = row;
        }
        if (row > lastRow) {
            lastRow = row;
        }
        if (firstColumn == 0 || column < firstColumn) {
            firstColumn = column;
        }
        if (column > lastColumn) {
            lastColumn = column;
        }
    }
};

// Writes the cells of sheetData, given in increasing (row, column) order. openRow is the row
// whose element the XML before this point left open (0: none), so that a sheet's cells can be
// written in pieces that join up.
class SheetRowsXml {
public:
    // styleBase: where the cell formats of the styles the cells name begin among the
    // workbook's (0 but in a workbook that had formats of its own before).
    explicit SheetRowsXml(ByteBuffer& out, std::uint32_t openRow = 0, std::uint32_t styleBase = 0)
        : m_out(out), m_openRow(openRow), m_styleBase(styleBase) {}

    // text: the number's digits (Number), or the text as encodeCellText left it (Text); style: the
    // cell's index among the cell formats from styleBase on (0 at styleBase 0: the default).
    void cell(std::uint32_t row, std::uint16_t column, CellKind kind, std::string_view text,
              std::uint8_t style = 0);
    std::uint32_t openRow() const { return m_openRow; }

private:
    ByteBuffer& m_out;
    std::uint32_t m_openRow;
    std::uint32_t m_styleBase;
    // The digits of the row of the last cell, which the next cells' references most likely share.
    std::uint32_t m_digitsRow = 0;
    std::uint32_t m_digitCount = 1;
    char m_digits[16] = {'0'};  // as for row 0, which no cell has
};

// Everything before the first row: the declaration, the used range, the sheet view (selected
// for the active sheet, with the top frozenRows rows frozen) and the fitted column widths
// (index 0 is column 1; 0: not fitted).
void appendSheetHead(ByteBuffer& out, const SheetExtent& extent, bool isActive,
                     std::uint32_t frozenRows, const std::vector<std::uint8_t>& widths);
// Everything after the last cell; openRow as left by SheetRowsXml (0 for a sheet without cells).
// A filter range that is not empty gives its first row filter buttons over the whole of it.
void appendSheetTail(ByteBuffer& out, std::uint32_t openRow, const SheetExtent& filter = {});

// The range of the extent as a reference, "A1:C3", or "$A$1:$C$3" when absolute, as formulas and
// defined names take it; one cell without the part after the colon.
void appendRangeReference(ByteBuffer& out, const SheetExtent& extent, bool absolute);

// Text for XML element content and attribute values: & < > and " escaped, valid UTF-8 assumed.
void appendXmlEscaped(ByteBuffer& out, std::string_view text);

}  // namespace vantrope
