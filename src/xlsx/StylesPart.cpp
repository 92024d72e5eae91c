/*
 * Builds the styles XML in one pass, as text. Its lists refer to each other by position or id: a
 * cell format names a number format id, a font index and a fill index, so the order in which
 * entries are written is part of their meaning.
 */
#include "xlsx/StylesPart.h"

#include "xlsx/bytes/ByteBuffer.h"
#include "xlsx/sheet/SheetXml.h"

namespace vantrope {

std::string stylesPart(const CellStyles& styles) {
    const std::vector<QString>& codes = styles.numberFormats();
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"" +
        std::to_string(codes.size()) + "\">";
    // The code at index i gets id 164 + i, in the order numberFormats() gives; the cell formats
    // below count on that.
    for (std::size_t i = 0; i < codes.size(); ++i) {
        ByteBuffer code;
        appendXmlEscaped(code, codes[i].toStdString());
        xml += "<numFmt numFmtId=\"" + std::to_string(kFirstCustomNumberFormat + int(i)) +
               "\" formatCode=\"" + std::string(code.view()) + "\"/>";
    }
    // Font 0 is the plain one and font 1 the bold one, as the fontId below expects. The first two
    // fills are the ones spreadsheet programs reserve, so both stand here though only fill 0 is
    // used.
    xml +=
        "</numFmts><fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/>"
        "<family val=\"2\"/></font><font><b/><sz val=\"11\"/><name val=\"Calibri\"/>"
        "<family val=\"2\"/></font></fonts><fills count=\"2\"><fill><patternFill "
        "patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
        "</cellStyleXfs><cellXfs count=\"" +
        std::to_string(styles.count()) + "\">";
    for (int style = 0; style < styles.count(); ++style) {
        const int format = CellStyles::numberFormatOf(style);
        const bool bold = CellStyles::isBold(style);
        // Format 0 means no code of its own and keeps id 0, General. Others count from 1, hence
        // the - 1: format 1 gives id 164, the first code, and format 2 gives 165.
        xml += "<xf numFmtId=\"" +
               std::to_string(format == 0 ? 0 : kFirstCustomNumberFormat + format - 1) +
               "\" fontId=\"" + (bold ? "1" : "0") + "\" fillId=\"0\" borderId=\"0\" xfId=\"0\"" +
               (format != 0 ? " applyNumberFormat=\"1\"" : "") + (bold ? " applyFont=\"1\"" : "") +
               "/>";
    }
    xml +=
        "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
        "builtinId=\"0\"/></cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\" "
        "defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\"/>"
        "</styleSheet>";
    return xml;
}

}  // namespace vantrope
