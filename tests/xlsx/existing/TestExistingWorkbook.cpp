/*
 * Tests ExistingWorkbook, which reads the bytes of an .xlsx file and works out how sheets can be
 * added to it or replaced in it. The tests build a small workbook as a map of part names to XML,
 * alter the map or the zipped bytes, and pass the result to the constructor. The refusals are
 * checked by the text of the Error thrown. For the rest, extend() returns an Extension, whose
 * parts are either kept from the old file or given with new content, and the tests parse that
 * content. Where a sheet is replaced, replaceSheets() is called before extend().
 */
#include <QMap>
#include <QTemporaryFile>
#include <QXmlStreamReader>
#include <QtTest>
#include <functional>

#include "core/Error.h"
#include "xlsx/existing/ExistingWorkbook.h"
#include "xlsx/zip/ZipWriter.h"

using namespace vantrope;

namespace {

// The namespace that the prefixed tests expect elements to resolve to, whatever prefix the part
// uses.
constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char kRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

using Parts = QMap<QString, QByteArray>;

// A small workbook as another program would write it: one sheet with a filter, a custom number
// format, a calculation chain, and a definedNames element that closes itself.
Parts workbookParts() {
    // The numbers here are what the tests count on. The map is sorted by name, so the zip holds
    // its parts in that order, with "[Content_Types].xml" first.
    Parts parts;
    parts["[Content_Types].xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>";
    parts["_rels/.rels"] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    // The sheet's id is 7 rather than 1, so that a new id taken from the number of sheets (2) can
    // be told from one taken from the highest id (8).
    parts["xl/workbook.xml"] =
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>"
        "<sheet name=\"Old\" sheetId=\"7\" r:id=\"rId1\"/></sheets><definedNames/>"
        "<calcPr/></workbook>";
    // The targets come in both forms, relative to xl/ and absolute from the package's root, and
    // both must lead to the right part.
    parts["xl/_rels/workbook.xml.rels"] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/styles\" Target=\"/xl/styles.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/calcChain\" Target=\"calcChain.xml\"/></Relationships>";
    parts["xl/worksheets/sheet1.xml"] =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row></sheetData></worksheet>";
    parts["xl/calcChain.xml"] =
        "<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<c r=\"A1\" i=\"7\"/></calcChain>";
    // Two cell formats, one font, two fills and one border: new entries of each kind must start
    // after these. There is no cellStyles element, and the custom number format has id 170, above
    // the 164 that the added stylesheet uses.
    parts["xl/styles.xml"] =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"1\"><numFmt numFmtId=\"170\" formatCode=\"0.0%\"/></numFmts>"
        "<fonts count=\"1\"><font><sz val=\"10\"/></font></fonts>"
        "<fills count=\"2\"><fill/><fill/></fills><borders count=\"1\"><border/></borders>"
        "<cellStyleXfs count=\"1\"><xf/></cellStyleXfs>"
        "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"170\"/></cellXfs>"
        "<dxfs count=\"0\"/></styleSheet>";
    return parts;
}

// The new sheets' own stylesheet, as the writer makes one.
const std::string kAddedStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
    "<fonts count=\"2\"><font><sz val=\"11\"/></font><font><b/></font></fonts>"
    "<fills count=\"1\"><fill/></fills><borders count=\"1\"><border/></borders>"
    "<cellStyleXfs count=\"1\"><xf/></cellStyleXfs><cellXfs count=\"2\">"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "<dxfs count=\"0\"/></styleSheet>";

// Packs the parts with the program's own ZipWriter and returns the file's bytes. A test row can
// then damage a copy of them.
QByteArray zipped(const Parts& parts) {
    QTemporaryFile file;
    if (!file.open()) {
        qFatal("no temporary file");
    }
    {
        // The writer works on the bare descriptor, so it is finished and gone before the file is
        // read back from its start.
        ZipWriter zip(file.handle(), file.fileName(), nullptr);
        for (auto part = parts.cbegin(); part != parts.cend(); ++part) {
            zip.addDeflated(part.key().toStdString(), part.value().toStdString());
        }
        zip.finish();
    }
    file.seek(0);
    return file.readAll();
}

// The offset of the first central directory entry.
qsizetype centralEntry(const QByteArray& zip) {
    return zip.indexOf(QByteArray("PK\x01\x02", 4));
}

// Overwrites one byte of the first central directory entry, counted from that entry's signature.
// That entry belongs to "[Content_Types].xml", and the part's local header keeps its value. The
// zip is taken by value, so the caller's bytes stay sound.
QByteArray patched(QByteArray zip, qsizetype fromCentral, char value) {
    zip[centralEntry(zip) + fromCentral] = value;
    return zip;
}

// A sound workbook with one text of one part replaced wherever it occurs there. When the text is
// not found the workbook stays sound, and a test row that expects a refusal then fails, so these
// texts must follow workbookParts().
Parts changed(const QString& part, const QByteArray& from, const QByteArray& to) {
    Parts parts = workbookParts();
    parts[part].replace(from, to);
    return parts;
}

// The attribute values of every element of that local name, in document order.
QStringList valuesOf(const std::string& xml, const QString& element, const QString& attribute) {
    // Names are compared without their prefix. An element that lacks the attribute gives an empty
    // string, which keeps the list's places in step with the elements. XML that does not parse
    // ends the loop early, with the values found so far.
    QXmlStreamReader reader(QString::fromStdString(xml));
    QStringList values;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == element) {
            values << reader.attributes().value(attribute).toString();
        }
    }
    return values;
}

// Compares names byte for byte and gives nullptr when no part has the name. The pointer leads into
// the extension, so it is good only as long as that lives.
const ExtendedPart* partNamed(const Extension& extension, const char* name) {
    for (const ExtendedPart& part : extension.parts) {
        if (part.name == name) {
            return &part;
        }
    }
    return nullptr;
}

}  // namespace

class TestExistingWorkbook : public QObject {
    Q_OBJECT

private slots:
    // Each is refused with its reason, before anything else is done with it.
    void refusesWhatItCannotExtendSafely_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QByteArray sound = zipped(workbookParts());
        // The eight bytes are the signature of an OLE compound file, the container that both a
        // password-protected .xlsx and an old .xls use, hence the two guesses in the reason.
        QTest::addRow("encrypted: an OLE compound file")
            << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\0')
            << "encrypted (or an old .xls";
        QTest::addRow("no zip at all") << QByteArray("name,qty\nfoo,1\n") << "no zip file";
        // A zip's end record is the last thing in the file and takes 22 bytes without a comment,
        // so cutting 30 removes it and a reader has nowhere to start.
        QTest::addRow("cut short") << sound.left(sound.size() - 30) << "no zip file";
        // Offset 16 is where the entry keeps its CRC. The XOR changes the byte whatever its value
        // was, so the sum is sure to be wrong.
        QTest::addRow("a CRC that does not match")
            << patched(sound, 16, char(sound[centralEntry(sound) + 16] ^ 0x55)) << "damaged";
        // Offset 8 holds the entry's flags, whose lowest bit marks encrypted data.
        QTest::addRow("an encrypted part") << patched(sound, 8, 1) << "is encrypted";
        // Offset 6 holds the zip version needed, as ten times the version: 51 reads as 5.1.
        QTest::addRow("a later zip version needed") << patched(sound, 6, 51) << "version 5.1";
        // Offset 10 holds the compression method; ZipWriter's deflated parts have 8 there.
        QTest::addRow("another compression method") << patched(sound, 10, 12) << "method 12";
        QTest::addRow("a name that leaves the package") << zipped([] {
            Parts parts = workbookParts();
            parts["../evil.xml"] = "x";
            return parts;
        }()) << "a name no package part may have";
        // The replacement ends the workbook's own entry early and opens a second one, which the
        // rest of the original text closes. No vbaProject.bin is in the zip, so the declared type
        // alone must lead to the refusal, and macros must be the reason given although the main
        // part no longer has a workbook's type.
        QTest::addRow("macro-enabled")
            << zipped(changed("[Content_Types].xml", "spreadsheetml.sheet.main+xml",
                              "doesnotmatter\"/><Override PartName=\"/xl/vbaProject.bin\" "
                              "ContentType=\"application/vnd.ms-office.vbaProject"))
            << "holds macros";
        // Here nothing but the main part's own type tells of macros.
        QTest::addRow("macro-enabled main part")
            << zipped(changed("[Content_Types].xml",
                              "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                              "vnd.ms-excel.sheet.macroEnabled.main+xml"))
            << "holds macros";
        // Only the relationship's Type changes, since the package namespace in the same part is a
        // different text. The next row leaves this part alone and changes the namespace of the
        // workbook part instead, so each sign of the strict kind is tested by itself.
        QTest::addRow("strict")
            << zipped(changed("_rels/.rels",
                              "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
                              "http://purl.oclc.org/ooxml/officeDocument/relationships"))
            << "strict kind";
        QTest::addRow("strict workbook part")
            << zipped(changed("xl/workbook.xml",
                              "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
                              "http://purl.oclc.org/ooxml/spreadsheetml/main"))
            << "strict kind";
        // An element that is not known might have to change with the list of sheets, so it is
        // refused by name rather than copied.
        QTest::addRow("an unknown element of the workbook")
            << zipped(changed("xl/workbook.xml", "<calcPr/>", "<sheetOrder first=\"1\"/>"))
            << "\"sheetOrder\" element, which is not known here";
        QTest::addRow("a document type declaration")
            << zipped(changed("xl/workbook.xml", "<workbook ",
                              "<!DOCTYPE w [<!ENTITY a \"aaaa\">]><workbook "))
            << "document type declaration";
        // The main relationship now names a part that the zip does not hold.
        QTest::addRow("no workbook part")
            << zipped(changed("_rels/.rels", "xl/workbook.xml", "xl/book.xml"))
            << "its main part is no workbook";
        // Only the byte order mark is added and the text after it stays in single bytes, so the
        // mark alone must decide.
        QTest::addRow("UTF-16") << zipped([] {
            Parts parts = workbookParts();
            parts["xl/workbook.xml"].prepend("\xFF\xFE");
            return parts;
        }()) << "UTF-16";
        // The reason has to name the part that could not be parsed.
        QTest::addRow("XML that does not parse")
            << zipped(changed("xl/styles.xml", "</styleSheet>", "")) << "styles.xml";
    }

    void refusesWhatItCannotExtendSafely() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        try {
            // The constructor alone must refuse: no other method is called. An exception that is
            // not an Error is not caught here and fails the test.
            ExistingWorkbook workbook(bytes);
            QFAIL("not refused");
        } catch (const Error& error) {
            QVERIFY2(error.description().contains(reason), qPrintable(error.description()));
        }
    }

    void refusesToReplaceWhatItCannot_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("reason");
        // The sheet gets relationships of its own. The drawing they point to is not in the zip, so
        // the reference is enough for the refusal.
        Parts drawing = workbookParts();
        drawing["xl/worksheets/_rels/sheet1.xml.rels"] =
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
            "2006/relationships/drawing\" Target=\"../drawings/drawing1.xml\"/></Relationships>";
        QTest::addRow("a sheet with a drawing") << zipped(drawing) << "Old"
                                                << "refers to other parts";
        QTest::addRow("no such sheet") << zipped(workbookParts()) << "New"
                                       << "no sheet \"New\"";
    }

    void refusesToReplaceWhatItCannot() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, sheet);
        QFETCH(QString, reason);
        // Made outside the try block: both workbooks can be opened, and the refusal has to come
        // from replaceSheets().
        ExistingWorkbook workbook(bytes);
        try {
            workbook.replaceSheets({sheet});
            QFAIL("not refused");
        } catch (const Error& error) {
            QVERIFY2(error.description().contains(reason), qPrintable(error.description()));
        }
    }

    // New sheets go after the old, each with its own part, id and relationship; every part
    // not named here is copied, and the new cell formats start where styleBase() says.
    void addsSheetsAfterTheOldOnes() {
        const ExistingWorkbook workbook(zipped(workbookParts()));
        QCOMPARE(workbook.sheetNames(), QStringList{"Old"});
        // The old stylesheet has two cellXfs entries, numbered 0 and 1, so the new sheets' formats
        // start at 2.
        QCOMPARE(workbook.styleBase(), 2u);
        // Each new sheet is given by its name, the range of its filter (empty for none) and -1 for
        // a sheet that replaces no other. The replacing tests pass 0 there instead.
        const Extension extension = workbook.extend(
            {{"New", "'New'!$A$1:$B$3", -1}, {"Other", QString(), -1}}, kAddedStyles);

        QStringList kept;
        QStringList rewritten;
        // A part taken over unchanged points to the old one through kept; for the others that is
        // null and content holds the new XML.
        for (const ExtendedPart& part : extension.parts) {
            (part.kept != nullptr ? kept : rewritten) << QString::fromStdString(part.name);
        }
        QCOMPARE(kept,
                 (QStringList{"_rels/.rels", "xl/calcChain.xml", "xl/worksheets/sheet1.xml"}));
        QCOMPARE(rewritten, (QStringList{"[Content_Types].xml", "xl/_rels/workbook.xml.rels",
                                         "xl/styles.xml", "xl/workbook.xml"}));
        // sheet1.xml is taken, so the numbering of new parts goes on from 2.
        QCOMPARE(extension.sheetParts, (std::vector<std::string>{"xl/worksheets/sheet2.xml",
                                                                 "xl/worksheets/sheet3.xml"}));
        // The old sheet stays the active tab, so neither new sheet may be marked as selected as
        // well.
        QCOMPARE(extension.sheetSelected, (std::vector<bool>{false, false}));

        const std::string book = partNamed(extension, "xl/workbook.xml")->content;
        QCOMPARE(valuesOf(book, "sheet", "name"), (QStringList{"Old", "New", "Other"}));
        // New ids go on from the highest old one: 7, then 8 and 9.
        QCOMPARE(valuesOf(book, "sheet", "sheetId"), (QStringList{"7", "8", "9"}));
        // The self-closing definedNames now holds the filter's name, at the new sheet's place.
        QCOMPARE(valuesOf(book, "definedName", "localSheetId"), QStringList{"1"});
        // localSheetId counts sheets from 0 in their order, so Old is 0 and New is 1. Other has no
        // filter and gets no name. The names must stay ahead of calcPr, because the format fixes
        // the order of the workbook's elements.
        QVERIFY2(QByteArray::fromStdString(book).contains(
                     "<definedNames><definedName name=\"_xlnm._FilterDatabase\" "
                     "localSheetId=\"1\" hidden=\"1\">'New'!$A$1:$B$3</definedName>"
                     "</definedNames><calcPr/>"),
                 book.c_str());
        const std::string relationships =
            partNamed(extension, "xl/_rels/workbook.xml.rels")->content;
        // rId1 to rId3 are in use, so the two sheets get the next two.
        QCOMPARE(valuesOf(relationships, "Relationship", "Id"),
                 (QStringList{"rId1", "rId2", "rId3", "rId4", "rId5"}));
        // Skips the three old relationships. Targets are written relative to xl/, while the part
        // names in the content types below start from the package's root.
        QCOMPARE(valuesOf(relationships, "Relationship", "Target").mid(3),
                 (QStringList{"worksheets/sheet2.xml", "worksheets/sheet3.xml"}));
        const std::string types = partNamed(extension, "[Content_Types].xml")->content;
        // Skips the four old entries: the workbook, its sheet, the calculation chain and the
        // styles.
        QCOMPARE(valuesOf(types, "Override", "PartName").mid(4),
                 (QStringList{"/xl/worksheets/sheet2.xml", "/xl/worksheets/sheet3.xml"}));
    }

    // The old formats keep their numbers; the new ones follow, their fonts, fills, borders and
    // custom number formats moved on past the old ones (164 is free there, but not past 170).
    void mergesTheStylesAfterTheOldOnes() {
        const ExistingWorkbook workbook(zipped(workbookParts()));
        const Extension extension = workbook.extend({{"New", QString(), -1}}, kAddedStyles);
        const std::string styles = partNamed(extension, "xl/styles.xml")->content;
        // The added format 164 becomes 171, one past the highest old id of 170.
        QCOMPARE(valuesOf(styles, "numFmt", "numFmtId"), (QStringList{"170", "171"}));
        // In document order: the old cellStyleXfs entry, which has no numFmtId, the two old
        // formats, then the two new ones. Format 0 is built in and keeps its number, while 164
        // follows its format to 171. The added stylesheet's own cellStyleXfs entry is not brought
        // over, or there would be six values.
        QCOMPARE(valuesOf(styles, "xf", "numFmtId"), (QStringList{"", "0", "170", "0", "171"}));
        // With one old font, the new fontId 1 becomes 2 and 0 becomes 1.
        QCOMPARE(valuesOf(styles, "xf", "fontId"), (QStringList{"", "", "", "2", "1"}));
        // With two old fills, the new fillId 0 becomes 2 for both formats.
        QCOMPARE(valuesOf(styles, "xf", "fillId"), (QStringList{"", "", "", "2", "2"}));
        // The counts are brought up to date with the entries: 2 old and 2 new formats here, 1 old
        // and 2 new fonts below.
        QCOMPARE(valuesOf(styles, "cellXfs", "count"), QStringList{"4"});
        QCOMPARE(valuesOf(styles, "fonts", "count"), QStringList{"3"});
        QCOMPARE(valuesOf(styles, "cellStyle", "name"), QStringList{});  // the old have none
        QCOMPARE(valuesOf(styles, "dxfs", "count"), QStringList{"0"});
    }

    // A stylesheet that prefixes its namespace, and closes an empty collection in one tag,
    // takes the new entries in its own prefix, inside that collection.
    void mergesIntoAPrefixedStylesheet() {
        Parts parts = workbookParts();
        QByteArray& styles = parts["xl/styles.xml"];
        // Leaves the old stylesheet without fonts, in a collection that has no closing tag to
        // insert before.
        styles.replace("<fonts count=\"1\"><font><sz val=\"10\"/></font></fonts>",
                       "<fonts count=\"0\"/>");
        // Closing tags are set aside as a control character first; otherwise the second
        // replacement would turn "</fonts>" into "<x:/fonts>". The part has no XML declaration,
        // which this would spoil too.
        styles.replace("</", "\x01").replace("<", "<x:").replace("\x01", "</x:");
        styles.replace("xmlns=", "xmlns:x=");
        const ExistingWorkbook workbook(zipped(parts));
        const Extension extension = workbook.extend({{"New", QString(), -1}}, kAddedStyles);
        QXmlStreamReader reader(
            QString::fromStdString(partNamed(extension, "xl/styles.xml")->content));
        int fonts = 0;
        int xfs = 0;
        QStringList open;  // the elements the reader is in
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::EndElement) {
                open.removeLast();
                continue;
            }
            if (token != QXmlStreamReader::StartElement) {
                continue;
            }
            // An entry copied in without the prefix would belong to no namespace, as the part no
            // longer declares a default one.
            QCOMPARE(reader.namespaceUri(), QLatin1String(kMain));
            // Only direct children are counted, by the innermost open element: the sz or b inside
            // a font has "font" around it and does not count.
            const QString within = open.isEmpty() ? QString() : open.last();
            fonts += within == QLatin1String("fonts") ? 1 : 0;
            xfs += within == QLatin1String("cellXfs") ? 1 : 0;
            open << reader.name().toString();
        }
        // The loop also ends at a parse error, so without this check a broken stylesheet could
        // pass on the elements read before the break.
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        // No old fonts and two new ones; the formats below are two old and two new.
        QCOMPARE(fonts, 2);
        QCOMPARE(xfs, 4);
    }

    // Elements of the workbook's namespace go in with the prefix the part gives it.
    void writesInTheWorkbooksOwnPrefix() {
        Parts parts = workbookParts();
        QByteArray& book = parts["xl/workbook.xml"];
        // Both namespaces have prefixes other than the usual ones, and there is no definedNames
        // element, so one has to be made for the new filter.
        book =
            "<x:workbook xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:rel=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<x:sheets><x:sheet name=\"Old\" sheetId=\"1\" rel:id=\"rId1\"/></x:sheets>"
            "<x:calcPr/></x:workbook>";
        const ExistingWorkbook workbook(zipped(parts));
        const Extension extension = workbook.extend({{"New", "'New'!$A$1:$A$2", -1}}, kAddedStyles);
        QXmlStreamReader reader(
            QString::fromStdString(partNamed(extension, "xl/workbook.xml")->content));
        QStringList seen;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement) {
                QCOMPARE(reader.namespaceUri(), QLatin1String(kMain));
                seen << reader.name().toString();
                if (reader.name() == QLatin1String("sheet")) {
                    // Looked up by namespace, so the new sheet's id must carry the prefix this
                    // part declares, "rel", and not a fixed "r".
                    QVERIFY(!reader.attributes().value(QLatin1String(kRel), "id").isEmpty());
                }
            }
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        // The new definedNames element goes between sheets and calcPr, its place in the format's
        // order.
        QCOMPARE(seen, (QStringList{"workbook", "sheets", "sheet", "sheet", "definedNames",
                                    "definedName", "calcPr"}));
    }

    // The new sheet takes the old one's place, name and id; the old part, its filter's name
    // and the calculation chain (which lists the old sheet's formulas) go.
    void replacesASheetInItsPlace() {
        Parts parts = workbookParts();
        // Adds a filter name that belongs to the sheet at place 0 and a name of the whole
        // workbook, so the test can tell what goes with the sheet from what stays.
        parts["xl/workbook.xml"].replace(
            "<definedNames/>",
            "<definedNames><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" "
            "hidden=\"1\">Old!$A$1:$A$1</definedName><definedName name=\"Total\">Old!$A$1"
            "</definedName></definedNames>");
        ExistingWorkbook workbook(zipped(parts));
        // Has to come before extend(), which then leaves out the old sheet and writes the new one
        // in its place.
        workbook.replaceSheets({"Old"});
        const Extension extension = workbook.extend({{"Old", QString(), 0}}, kAddedStyles);
        QVERIFY(partNamed(extension, "xl/calcChain.xml") == nullptr);
        QCOMPARE(extension.sheetSelected, std::vector<bool>{true});  // it was the active tab
        const std::string book = partNamed(extension, "xl/workbook.xml")->content;
        QCOMPARE(valuesOf(book, "sheet", "name"), QStringList{"Old"});
        QCOMPARE(valuesOf(book, "sheet", "sheetId"), QStringList{"7"});
        // The filter's name goes because the new sheet has no filter. Total stays, since it
        // belongs to no sheet and the sheet name in its formula still exists.
        QCOMPARE(valuesOf(book, "definedName", "name"), QStringList{"Total"});
        // The new part gets an unused name, even though sheet1.xml is left out of the result.
        QCOMPARE(extension.sheetParts, std::vector<std::string>{"xl/worksheets/sheet2.xml"});
        QVERIFY(partNamed(extension, "xl/worksheets/sheet1.xml") == nullptr);
        const std::string types = partNamed(extension, "[Content_Types].xml")->content;
        // A content type entry for a part that is gone would leave the package inconsistent, so
        // both removed parts must vanish here as well as from the relationships.
        QVERIFY(!QByteArray::fromStdString(types).contains("sheet1.xml"));
        QVERIFY(!QByteArray::fromStdString(types).contains("calcChain"));
        const std::string relationships =
            partNamed(extension, "xl/_rels/workbook.xml.rels")->content;
        // Of the three old relationships only the one to the styles is left, its target still in
        // its absolute form, followed by the new sheet's.
        QCOMPARE(valuesOf(relationships, "Relationship", "Target"),
                 (QStringList{"/xl/styles.xml", "worksheets/sheet2.xml"}));
    }

    // Part names are one where they differ only in the case of ASCII letters: two sheets whose
    // parts differ in the case of another letter stay two, and replacing one keeps the other.
    void replacesOneOfTwoPartsOtherLettersTellApart() {
        Parts parts = workbookParts();
        // Takes the sheet out of the map and stores it twice, as \xC3\x84 (capital A with
        // diaeresis) and \xC3\xA4 (the small one), in UTF-8.
        const QByteArray sheet = parts.take("xl/worksheets/sheet1.xml");
        parts[QString::fromUtf8("xl/worksheets/\xC3\x84.xml")] = sheet;
        parts[QString::fromUtf8("xl/worksheets/\xC3\xA4.xml")] = sheet;
        const QByteArray override =
            "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
            "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        QByteArray both = override;
        both.replace("sheet1", "\xC3\x84");
        both += QByteArray(override).replace("sheet1", "\xC3\xA4");
        // Both parts get a content type entry, and below each gets a sheet and a relationship, so
        // the workbook is sound and only the comparison of names is tested.
        parts["[Content_Types].xml"].replace(override, both);
        parts["xl/workbook.xml"].replace("<sheet name=\"Old\" sheetId=\"7\" r:id=\"rId1\"/>",
                                         "<sheet name=\"Old\" sheetId=\"7\" r:id=\"rId1\"/>"
                                         "<sheet name=\"Other\" sheetId=\"8\" r:id=\"rId4\"/>");
        parts["xl/_rels/workbook.xml.rels"]
            .replace("Target=\"worksheets/sheet1.xml\"", "Target=\"worksheets/\xC3\x84.xml\"")
            .replace("</Relationships>",
                     "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/"
                     "officeDocument/2006/relationships/worksheet\" "
                     "Target=\"worksheets/\xC3\xA4.xml\"/></Relationships>");
        ExistingWorkbook workbook(zipped(parts));
        workbook.replaceSheets({"Old"});
        const Extension extension = workbook.extend({{"Old", QString(), 0}}, kAddedStyles);
        // A comparison that folded the case of these letters too would take both parts for one and
        // drop the second sheet's part, or its content type, together with the first.
        QVERIFY(partNamed(extension, "xl/worksheets/\xC3\x84.xml") == nullptr);
        QVERIFY(partNamed(extension, "xl/worksheets/\xC3\xA4.xml") != nullptr);
        const QByteArray types =
            QByteArray::fromStdString(partNamed(extension, "[Content_Types].xml")->content);
        QVERIFY(!types.contains("/xl/worksheets/\xC3\x84.xml"));
        QVERIFY(types.contains("/xl/worksheets/\xC3\xA4.xml"));
    }
};

QTEST_GUILESS_MAIN(TestExistingWorkbook)
#include "TestExistingWorkbook.moc"
