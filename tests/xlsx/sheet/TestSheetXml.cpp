/*
 * Compares the bytes that the worksheet XML writers append to a ByteBuffer with the XML expected
 * of them. SheetRowsXml takes cells one by one through cell(), while the head, the tail and the
 * escaping are free functions called on their own. What ties them together is the number of the
 * open row, with 0 for none: SheetRowsXml starts from it and gives it back through openRow(), and
 * the tail needs it to close that row. All tests but the one on attribute escaping are
 * data-driven: the slot ending in _data fills the table that its namesake fetches from.
 */
#include <QtTest>
#include <string>
#include <vector>

#include "xlsx/sheet/SheetXml.h"

using namespace vantrope;

namespace {

// Rows and columns count from 1, so column 1 is A. The text is the raw value before any escaping,
// and isNumber alone decides how it is written, whatever the text looks like.
struct XmlCell {
    std::uint32_t row;
    std::uint16_t column;
    bool isNumber;
    QByteArray text;
};
using XmlCells = QList<XmlCell>;

// Writes the cells in [from, to) as a piece of its own, with a new buffer and a new SheetRowsXml.
// openRow goes both ways: it brings in the row that an earlier piece left open and takes out the
// one this piece leaves open.
QByteArray rowsOf(const XmlCells& cells, qsizetype from, qsizetype to, std::uint32_t& openRow) {
    ByteBuffer out;
    SheetRowsXml rows(out, openRow);
    for (qsizetype i = from; i < to; ++i) {
        const XmlCell& cell = cells[i];
        rows.cell(cell.row, cell.column, cell.isNumber ? CellKind::Number : CellKind::Text,
                  std::string_view(cell.text.constData(), std::size_t(cell.text.size())));
    }
    openRow = rows.openRow();
    return QByteArray(out.data(), qsizetype(out.size()));
}

QByteArray bytesOf(const ByteBuffer& buffer) {
    return QByteArray(buffer.data(), qsizetype(buffer.size()));
}

// What each expected head begins with; head() puts it in front of the XML in its table. The
// comparison is byte for byte, so the line feed after the declaration counts too.
const QByteArray kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";

}  // namespace

// addColumn and QFETCH pass values through Qt's meta-type system, which has to know these types.
// The macro must stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(XmlCells)
Q_DECLARE_METATYPE(SheetExtent)

// The worksheet XML: a cell's text, escaped as a reader takes it back; rows that join up
// across pieces written apart when the open row is handed on; the head and tail around them.
class TestSheetXml : public QObject {
    Q_OBJECT

private slots:
    // The columns sit where the letters grow: 26 is Z and 27 is AA, 702 is ZZ and 703 is AAA, and
    // 16384 is XFD (24 * 676 + 6 * 26 + 4). Style 0 writes no s attribute here.
    void cellXml_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("style");
        QTest::addColumn<QByteArray>("xml");

        QTest::addRow("number") << 1 << true << QByteArray("-12.5") << 0
                                << QByteArray("<c r=\"A7\"><v>-12.5</v></c>");
        QTest::addRow("styled") << 26 << true << QByteArray("45000") << 3
                                << QByteArray("<c r=\"Z7\" s=\"3\"><v>45000</v></c>");
        QTest::addRow("markup") << 27 << false << QByteArray("a&b <c> \"d\"") << 0
                                << QByteArray(
                                       "<c r=\"AA7\" t=\"inlineStr\"><is><t>a&amp;b &lt;c&gt; "
                                       "\"d\"</t></is></c>");
        // XML 1.0 does not allow these two control characters even as references, so they are
        // written as _x, four upper-case hex digits and _: 0x1F becomes _x001F_. 0x7F is allowed
        // and goes through as it is.
        QTest::addRow("control characters")
            << 16384 << false << QByteArray("a\x01\x1f\x7f") << 0
            << QByteArray("<c r=\"XFD7\" t=\"inlineStr\"><is><t>a_x0001__x001F_\x7f</t></is></c>");
        // An XML parser turns a literal CR LF into LF, so the CR survives only as a reference. The
        // text also ends in whitespace, its last CR, and so carries xml:space.
        QTest::addRow("CR as a character reference")
            << 3 << false << QByteArray("a\r\nb\r") << 0
            << QByteArray(
                   "<c r=\"C7\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                   "a&#13;\nb&#13;</t></is></c>");
        QTest::addRow("tab and line feed kept")
            << 702 << false << QByteArray("a\tb\nc") << 0
            << QByteArray("<c r=\"ZZ7\" t=\"inlineStr\"><is><t>a\tb\nc</t></is></c>");
        QTest::addRow("space at the start kept")
            << 703 << false << QByteArray(" a") << 0
            << QByteArray(
                   "<c r=\"AAA7\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> a</t></is></c>");
        QTest::addRow("space at the end kept")
            << 703 << false << QByteArray("a ") << 0
            << QByteArray(
                   "<c r=\"AAA7\" t=\"inlineStr\"><is><t xml:space=\"preserve\">a </t></is></c>");
        QTest::addRow("empty text")
            << 2 << false << QByteArray() << 0
            << QByteArray("<c r=\"B7\" t=\"inlineStr\"><is><t></t></is></c>");
    }

    void cellXml() {
        QFETCH(int, column);
        QFETCH(bool, isNumber);
        QFETCH(QByteArray, text);
        QFETCH(int, style);
        QFETCH(QByteArray, xml);
        ByteBuffer out;
        SheetRowsXml rows(out, 7);  // the row is open: only the cell is written
        rows.cell(7, std::uint16_t(column), isNumber ? CellKind::Number : CellKind::Text,
                  std::string_view(text.constData(), std::size_t(text.size())),
                  std::uint8_t(style));
        QCOMPARE(bytesOf(out), xml);
        QCOMPARE(rows.openRow(), 7u);
    }

    // After a workbook's own cell formats every cell names its format, the default one too:
    // the old workbook's first format need not be General.
    void stylesAfterAWorkbooksOwn_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<QByteArray>("xml");
        QTest::addRow("styled") << 3 << QByteArray("<c r=\"A7\" s=\"4003\"><v>1</v></c>");
        QTest::addRow("default") << 0 << QByteArray("<c r=\"A7\" s=\"4000\"><v>1</v></c>");
    }

    void stylesAfterAWorkbooksOwn() {
        QFETCH(int, style);
        QFETCH(QByteArray, xml);
        ByteBuffer out;
        // The third argument is added to the style: 3 becomes 4003, and 0 becomes 4000 instead of
        // leaving the attribute out.
        SheetRowsXml rows(out, 7, 4000);
        rows.cell(7, 1, CellKind::Number, "1", std::uint8_t(style));
        QCOMPARE(bytesOf(out), xml);
    }

    // Cut anywhere, with the open row handed on, the pieces join into what one go makes.
    void piecesJoinUp_data() {
        QTest::addColumn<XmlCells>("cells");
        QTest::addRow("one row") << XmlCells{
            {3, 1, true, "1"}, {3, 2, false, "a"}, {3, 9, true, "2"}};
        // A cut after one cell falls inside row 1; cuts after two, three and four cells fall
        // between rows, one of them at the gap from row 2 to row 5.
        QTest::addRow("rows with a gap") << XmlCells{{1, 1, true, "1"},
                                                     {1, 2, false, "a"},
                                                     {2, 1, true, "2"},
                                                     {5, 3, false, "b"},
                                                     {6, 1, true, "3"}};
    }

    void piecesJoinUp() {
        QFETCH(XmlCells, cells);
        std::uint32_t openRow = 0;
        const QByteArray whole = rowsOf(cells, 0, cells.size(), openRow);
        QCOMPARE(openRow, cells.last().row);
        QVERIFY(whole.startsWith("<row r=\"" + QByteArray::number(cells.first().row) + "\">"));
        // A new row closes the one before it and the last is left for the tail to close, so there
        // is one opening tag more than closing tags.
        QCOMPARE(whole.count("<row "), whole.count("</row>") + 1);
        // Both ends are included, so each piece is empty once and must then pass the open row
        // through. With the gapped rows cut after two cells, the second piece is handed row 1 and
        // has to close it before opening row 2; cut after one cell, it has to go on inside row 1
        // without a tag.
        for (qsizetype cut = 0; cut <= cells.size(); ++cut) {
            std::uint32_t handedOn = 0;
            QByteArray joined = rowsOf(cells, 0, cut, handedOn);
            joined += rowsOf(cells, cut, cells.size(), handedOn);
            QCOMPARE(joined, whole);
            QCOMPARE(handedOn, openRow);
        }
    }

    void head_data() {
        QTest::addColumn<SheetExtent>("extent");
        QTest::addColumn<bool>("isActive");
        QTest::addColumn<int>("frozenRows");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QByteArray>("xml");

        const SheetExtent none;
        SheetExtent one;
        one.add(4, 2);
        SheetExtent range = one;
        range.add(1048576, 16384);
        // Without cells the dimension falls back to A1 and sheetData is closed on the spot. With
        // cells it stays open for the rows that follow, and the tail closes it.
        QTest::addRow("empty") << none << false << 0 << QList<int>{}
                               << QByteArray(
                                      "<dimension ref=\"A1\"/><sheetViews><sheetView "
                                      "workbookViewId=\"0\"/></sheetViews><sheetFormatPr "
                                      "defaultRowHeight=\"15\"/><sheetData/>");
        QTest::addRow("one cell, active") << one << true << 0 << QList<int>{}
                                          << QByteArray(
                                                 "<dimension ref=\"B4\"/><sheetViews><sheetView "
                                                 "tabSelected=\"1\" workbookViewId=\"0\"/>"
                                                 "</sheetViews><sheetFormatPr "
                                                 "defaultRowHeight=\"15\"/><sheetData>");
        // Widths go by column from the first: 0 gives column 1 no col element, 12 becomes
        // 12.7109375, and 255 stays 255 with nothing added. One frozen row makes A2 the top left
        // cell of the pane below.
        QTest::addRow("frozen and fitted")
            << range << false << 1 << QList<int>{0, 12, 255}
            << QByteArray(
                   "<dimension ref=\"B4:XFD1048576\"/><sheetViews><sheetView "
                   "workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" "
                   "activePane=\"bottomLeft\" state=\"frozen\"/><selection "
                   "pane=\"bottomLeft\"/></sheetView></sheetViews><sheetFormatPr "
                   "defaultRowHeight=\"15\"/><cols><col min=\"2\" max=\"2\" "
                   "width=\"12.7109375\" customWidth=\"1\"/><col min=\"3\" max=\"3\" "
                   "width=\"255\" customWidth=\"1\"/></cols><sheetData>");
    }

    void head() {
        QFETCH(SheetExtent, extent);
        QFETCH(bool, isActive);
        QFETCH(int, frozenRows);
        QFETCH(QList<int>, widths);
        QFETCH(QByteArray, xml);
        std::vector<std::uint8_t> fitted;
        for (const int width : widths) {
            fitted.push_back(std::uint8_t(width));
        }
        ByteBuffer out;
        appendSheetHead(out, extent, isActive, std::uint32_t(frozenRows), fitted);
        QCOMPARE(bytesOf(out), kDeclaration + xml);
    }

    void tail_data() {
        QTest::addColumn<int>("openRow");
        QTest::addColumn<QList<int>>("filter");  // first and last row, first and last column
        QTest::addColumn<QByteArray>("start");
        const QList<int> none{0, 0, 0, 0};
        // Row 0 must close nothing, since the head of a sheet without cells has already closed
        // sheetData. The extent of four zeros asks for no filter.
        QTest::addRow("no cells") << 0 << none << QByteArray("<pageMargins ");
        QTest::addRow("a row open") << 9 << none << QByteArray("</row></sheetData><pageMargins ");
        QTest::addRow("filter")
            << 9 << QList<int>{1, 9, 1, 3}
            << QByteArray("</row></sheetData><autoFilter ref=\"A1:C9\"/><pageMargins ");
        QTest::addRow("filter on a header alone")
            << 1 << QList<int>{1, 1, 1, 1}
            << QByteArray("</row></sheetData><autoFilter ref=\"A1\"/><pageMargins ");
        QTest::addRow("filter beyond column Z")
            << 1048576 << QList<int>{1, 1048576, 1, 16384}
            << QByteArray("</row></sheetData><autoFilter ref=\"A1:XFD1048576\"/><pageMargins ");
    }

    void tail() {
        QFETCH(int, openRow);
        QFETCH(QList<int>, filter);
        QFETCH(QByteArray, start);
        ByteBuffer out;
        const SheetExtent extent{std::uint32_t(filter[0]), std::uint32_t(filter[1]),
                                 std::uint16_t(filter[2]), std::uint16_t(filter[3])};
        appendSheetTail(out, std::uint32_t(openRow), extent);
        // Only the start and the end are compared, which leaves the page margins' values open. On
        // failure the whole output is shown.
        QVERIFY2(bytesOf(out).startsWith(start), bytesOf(out).constData());
        QVERIFY(bytesOf(out).endsWith("/></worksheet>"));
    }

    // Unlike in a cell's text, where they stay, double quotes are replaced here, as one would end
    // an attribute value that is set in double quotes.
    void escapedForAttributes() {
        ByteBuffer out;
        appendXmlEscaped(out, "Tom & \"Jerry\" <3> é");
        QCOMPARE(bytesOf(out), QByteArray("Tom &amp; &quot;Jerry&quot; &lt;3&gt; é"));
    }
};

QTEST_GUILESS_MAIN(TestSheetXml)
#include "TestSheetXml.moc"
