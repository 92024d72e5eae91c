/*
 * Turns cells and sheet settings into the XML of one worksheet, appending straight to a byte
 * buffer. The parts join only in one order: the head opens worksheet and sheetData, the cells
 * follow row by row, and the tail closes what is still open. Inside, a cursor runs through room
 * reserved beforehand: each put function writes at the pointer it gets and returns the end of what
 * it wrote, and the caller commits the difference. The row still open passes from the cell writer
 * to the tail, so that rows and sheetData are closed exactly once.
 */
#include "xlsx/sheet/SheetXml.h"

#include <array>

namespace vantrope {

namespace {

constexpr std::string_view kSheetStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
// Closes the worksheet element that kSheetStart opened, so nothing may be appended after it.
constexpr std::string_view kPageMargins =
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
    "footer=\"0.3\"/></worksheet>";
// The text and number starts begin inside the c tag: cell() leaves it open after the reference so
// that an s attribute can still go in, and these supply the closing ">".
constexpr std::string_view kTextStart = " t=\"inlineStr\"><is><t>";
constexpr std::string_view kPreservedTextStart = " t=\"inlineStr\"><is><t xml:space=\"preserve\">";
constexpr std::string_view kTextEnd = "</t></is></c>";
constexpr std::string_view kNumberStart = "><v>";
constexpr std::string_view kNumberEnd = "</v></c>";
// The longest escape of one byte: a control character as "_xHHHH_".
constexpr std::size_t kMaxEscapeBytes = 7;
// Covers all of a cell but its text. The longest case closes a row, opens another and writes a
// styled, space-preserving text: with ten-digit numbers and three column letters that is 117
// bytes. Longer markup in cell() must still fit here.
constexpr std::size_t kMaxCellOverhead = 128;

// How a byte of cell text is written: 0 as it is, 1 a markup character or CR, 2 a control
// character that XML cannot hold and goes out as "_xHHHH_" as Excel reads it. A CR that stood
// as itself would reach the reader as a line feed; as a character reference it stays a CR, which
// every reader takes back as such (the "_xHHHH_" form some show literally).
constexpr std::array<std::uint8_t, 256> kCellTextClass = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 0x20; ++c) {
        classes[c] = (c == '\t' || c == '\n') ? 0 : 2;
    }
    // Must follow the loop, which has just put CR in class 2 with the other control characters.
    classes['&'] = classes['<'] = classes['>'] = classes['\r'] = 1;
    return classes;
}();

// Checks no bounds: the caller has reserved the room.
inline char* put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// Digits come out last first and are then copied in reverse. The do loop runs once even for 0,
// which gives "0"; ten digits hold the largest 32-bit value.
inline char* putNumber(char* at, std::uint32_t value) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        *at++ = digits[--count];
    }
    return at;
}

// Letters count from 1 with no zero digit, hence the decrement before each division: 28 becomes
// 27, giving B and 1 left over, which becomes 0 and gives A, so "AB". Three letters reach column
// 18278 (ZZZ); column 0 writes nothing.
inline char* putColumn(char* at, std::uint32_t column) {
    char letters[3];
    int count = 0;
    while (column > 0) {
        --column;
        letters[count++] = char('A' + column % 26);
        column /= 26;
    }
    while (count > 0) {
        *at++ = letters[--count];
    }
    return at;
}

inline char* putCellReference(char* at, std::uint32_t row, std::uint32_t column,
                              bool absolute = false) {
    if (absolute) {
        *at++ = '$';
    }
    at = putColumn(at, column);
    if (absolute) {
        *at++ = '$';
    }
    return putNumber(at, row);
}

// At most "$XFD$1048576:$XFD$1048576".
constexpr std::size_t kMaxRangeBytes = 32;

// The extent must not be empty: row 0 and column 0 would come out as "0", which is no reference.
// The sheet's head and tail test for that first.
char* putRange(char* at, const SheetExtent& extent, bool absolute) {
    at = putCellReference(at, extent.firstRow, extent.firstColumn, absolute);
    if (extent.lastRow != extent.firstRow || extent.lastColumn != extent.firstColumn) {
        *at++ = ':';
        at = putCellReference(at, extent.lastRow, extent.lastColumn, absolute);
    }
    return at;
}

// Copies whole runs of plain bytes at once and stops only at a byte that needs another form. "a<b"
// goes out as the run "a", then "&lt;", then the run "b". The caller reserves kMaxEscapeBytes for
// each byte of text.
char* putEscapedCellText(char* at, std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* run = p;
        // The cast keeps UTF-8 bytes from 0x80 up from becoming negative indexes where char is
        // signed.
        while (p < end && kCellTextClass[static_cast<unsigned char>(*p)] == 0) {
            ++p;
        }
        std::memcpy(at, run, std::size_t(p - run));
        at += p - run;
        if (p == end) {
            break;
        }
        const auto c = static_cast<unsigned char>(*p++);
        switch (c) {
            case '&':
                at = put(at, "&amp;");
                break;
            case '<':
                at = put(at, "&lt;");
                break;
            case '>':
                at = put(at, "&gt;");
                break;
            case '\r':
                at = put(at, "&#13;");
                break;
            default:
                // Two hex digits are enough, as only bytes below 0x20 get here: 0x0B becomes
                // "_x000B_".
                at = put(at, "_x00");
                *at++ = hex[c >> 4];
                *at++ = hex[c & 0xF];
                *at++ = '_';
                break;
        }
    }
    return at;
}

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

// The column counts from 1. A row's element stays open after its last cell, and is closed by the
// first cell of another row or by appendSheetTail.
void SheetRowsXml::cell(std::uint32_t row, std::uint16_t column, CellKind kind,
                        std::string_view text, std::uint8_t style) {
    // Reserves for the worst case, every byte escaped, so that nothing below needs a check: 10
    // bytes of text reserve 198.
    char* const start = m_out.reserve(kMaxCellOverhead + kMaxEscapeBytes * text.size());
    char* at = start;
    // Kept apart from the test of m_openRow, since a writer that continues a piece may start in an
    // open row whose digits it has not made yet: with openRow 5, a first cell in row 5 makes the
    // digits but opens no row.
    if (row != m_digitsRow) {
        m_digitCount = std::uint32_t(putNumber(m_digits, row) - m_digits);
        m_digitsRow = row;
    }
    // All of m_digits is copied, a fixed size, and the rest overwritten (the room is there).
    static_assert(sizeof m_digits <= kMaxCellOverhead / 4);
    if (row != m_openRow) {
        if (m_openRow != 0) {
            at = put(at, "</row>");
        }
        at = put(at, "<row r=\"");
        std::memcpy(at, m_digits, sizeof m_digits);
        at += m_digitCount;
        at = put(at, "\">");
        m_openRow = row;
    }
    at = put(at, "<c r=\"");
    if (column <= 26) {
        *at++ = char('A' + column - 1);
    } else {
        at = putColumn(at, column);
    }
    std::memcpy(at, m_digits, sizeof m_digits);
    at += m_digitCount;
    *at++ = '"';
    // A cell without s takes format 0 of the workbook. With a styleBase of 12, even style 0 must
    // therefore be written, as s="12".
    if (style != 0 || m_styleBase != 0) {
        at = put(at, " s=\"");
        at = putNumber(at, m_styleBase + style);
        *at++ = '"';
    }
    if (kind == CellKind::Number) {
        at = put(at, kNumberStart);
        // Copied without escaping, so the text of a number must hold no markup.
        at = put(at, text);
        at = put(at, kNumberEnd);
    } else {
        // A reader strips white space at either end unless told to keep it.
        const bool keepSpace =
            !text.empty() && (isXmlSpace(text.front()) || isXmlSpace(text.back()));
        at = put(at, keepSpace ? kPreservedTextStart : kTextStart);
        at = putEscapedCellText(at, text);
        at = put(at, kTextEnd);
    }
    m_out.commit(std::size_t(at - start));
}

void appendSheetHead(ByteBuffer& out, const SheetExtent& extent, bool isActive,
                     std::uint32_t frozenRows, const std::vector<std::uint8_t>& widths) {
    out.append(kSheetStart);
    char* const start = out.reserve(64);
    char* at = put(start, "<dimension ref=\"");
    at = extent.isEmpty() ? put(at, "A1") : putRange(at, extent, false);
    at = put(at, "\"/>");
    out.commit(std::size_t(at - start));
    out.append(isActive ? "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\""
                        : "<sheetViews><sheetView workbookViewId=\"0\"");
    if (frozenRows == 0) {
        out.append("/></sheetViews>");
    } else {
        char* const paneStart = out.reserve(160);
        at = put(paneStart, "><pane ySplit=\"");
        at = putNumber(at, frozenRows);
        at = put(at, "\" topLeftCell=\"A");
        // The scrolling pane starts just below the frozen rows: one frozen row gives ySplit 1 and
        // topLeftCell A2.
        at = putNumber(at, frozenRows + 1);
        at = put(at,
                 "\" activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\"/>"
                 "</sheetView></sheetViews>");
        out.commit(std::size_t(at - paneStart));
    }
    out.append("<sheetFormatPr defaultRowHeight=\"15\"/>");
    bool anyWidth = false;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (widths[i] == 0) {
            continue;
        }
        // The cols element is opened at the first fitted width, because the format does not allow
        // an empty one.
        if (!anyWidth) {
            out.append("<cols>");
            anyWidth = true;
        }
        // A width of n characters is stored with 5 pixels of padding at 7 pixels a
        // character, in 1/256ths: n + 182/256, but never beyond the spreadsheet's maximum.
        char* const colStart = out.reserve(96);
        at = put(colStart, "<col min=\"");
        at = putNumber(at, std::uint32_t(i + 1));
        at = put(at, "\" max=\"");
        at = putNumber(at, std::uint32_t(i + 1));
        at = put(at, "\" width=\"");
        at = putNumber(at, widths[i]);
        // At index 2, a width of 10 gives column 3 the width 10.7109375.
        at = put(at, widths[i] < kMaxColumnWidth ? ".7109375\" customWidth=\"1\"/>"
                                                 : "\" customWidth=\"1\"/>");
        out.commit(std::size_t(at - colStart));
    }
    if (anyWidth) {
        out.append("</cols>");
    }
    // Must agree with the openRow later given to appendSheetTail: an empty extent closes sheetData
    // here and needs openRow 0, any other needs the row of the last cell.
    out.append(extent.isEmpty() ? "<sheetData/>" : "<sheetData>");
}

void appendSheetTail(ByteBuffer& out, std::uint32_t openRow, const SheetExtent& filter) {
    if (openRow != 0) {
        out.append("</row></sheetData>");
    }
    // The schema fixes the order of these elements: autoFilter comes after sheetData and before
    // pageMargins.
    if (!filter.isEmpty()) {
        out.append("<autoFilter ref=\"");
        appendRangeReference(out, filter, false);
        out.append("\"/>");
    }
    out.append(kPageMargins);
}

void appendRangeReference(ByteBuffer& out, const SheetExtent& extent, bool absolute) {
    char* const start = out.reserve(kMaxRangeBytes);
    out.commit(std::size_t(putRange(start, extent, absolute) - start));
}

// Works byte by byte, which leaves UTF-8 intact: no byte of a multibyte character equals one of
// these ASCII characters. Control characters and CR get no special form here, unlike in cell text.
void appendXmlEscaped(ByteBuffer& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out.append("&amp;");
                break;
            case '<':
                out.append("&lt;");
                break;
            case '>':
                out.append("&gt;");
                break;
            case '"':
                out.append("&quot;");
                break;
            default:
                *out.reserve(1) = c;
                out.commit(1);
                break;
        }
    }
}

}  // namespace vantrope
