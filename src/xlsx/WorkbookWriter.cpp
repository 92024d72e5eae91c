/*
 * Puts a workbook file together as a sequence of zip parts. The small parts are built as strings
 * and compressed whole, while a sheet's rows come as already compressed segments from the store
 * and are joined between a freshly made head and tail. Filter ranges are worked out before the
 * first part, since the workbook part names them. From there a new workbook gets all its parts
 * here, and one that extends an existing workbook takes its list of parts from that one. Both ways
 * end with the archive's finish().
 */
#include "xlsx/WorkbookWriter.h"

#include <zlib.h>
#include <QDateTime>
#include <string>

#include "core/Error.h"
#include "xlsx/StylesPart.h"
#include "xlsx/bytes/ByteBuffer.h"
#include "xlsx/existing/ExistingWorkbook.h"
#include "xlsx/sheet/SheetXml.h"
#include "xlsx/zip/ChunkDeflater.h"
#include "xlsx/zip/DeflateSegment.h"
#include "xlsx/zip/Deflater.h"
#include "xlsx/zip/ZipWriter.h"

namespace vantrope {

namespace {

constexpr std::string_view kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// For text that goes into element content or attribute values: sheet names and filter ranges pass
// through here before they are joined to the XML.
std::string escaped(const QString& text) {
    ByteBuffer out;
    appendXmlEscaped(out, text.toUtf8().toStdString());
    return std::string(out.view());
}

std::string contentTypes(std::size_t sheets) {
    std::string xml(kDeclaration);
    xml +=
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/docProps/app.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    // Part names count from 1 and must match the names writeWorkbookFile gives the sheets and the
    // targets in workbookRelationships.
    for (std::size_t i = 1; i <= sheets; ++i) {
        xml += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i) +
               ".xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    xml += "</Types>";
    return xml;
}

// The entry points of the package: a reader finds the workbook and both property parts through
// these targets, so they must equal the part names used in writeWorkbookFile.
std::string packageRelationships() {
    std::string xml(kDeclaration);
    xml +=
        "<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"";
    xml += kRelationships;
    xml +=
        "/officeDocument\" Target=\"xl/workbook.xml\"/>"
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
        "core-properties\" Target=\"docProps/core.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"";
    xml += kRelationships;
    xml += "/extended-properties\" Target=\"docProps/app.xml\"/></Relationships>";
    return xml;
}

std::string appProperties(const WorkbookDescription& workbook) {
    std::string xml(kDeclaration);
    // Used twice below, as the number of worksheets and as the size of the title list, which has
    // to agree with the names the loop writes.
    const std::string count = std::to_string(workbook.sheets.size());
    xml +=
        "<Properties "
        "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
        "<Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity>"
        "<ScaleCrop>false</ScaleCrop><HeadingPairs><vt:vector size=\"2\" baseType=\"variant\">"
        "<vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant><vt:variant><vt:i4>" +
        count +
        "</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"" +
        count + "\" baseType=\"lpstr\">";
    for (const auto& sheet : workbook.sheets) {
        xml += "<vt:lpstr>" + escaped(sheet.name) + "</vt:lpstr>";
    }
    xml +=
        "</vt:vector></TitlesOfParts><Company></Company><LinksUpToDate>false</LinksUpToDate>"
        "<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged>"
        "<AppVersion>12.0000</AppVersion></Properties>";
    return xml;
}

std::string coreProperties(std::time_t creationTime) {
    // Both branches are in UTC, which the literal Z at the end of the stamp depends on. Time 0 is
    // taken as not given, so the epoch itself cannot be stored as a creation time.
    const QDateTime created = creationTime != 0
                                  ? QDateTime::fromSecsSinceEpoch(creationTime, Qt::UTC)
                                  : QDateTime::currentDateTimeUtc();
    const std::string stamp =
        created.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toStdString();
    std::string xml(kDeclaration);
    xml +=
        "<cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:creator></dc:creator>"
        "<cp:lastModifiedBy></cp:lastModifiedBy><dcterms:created xsi:type=\"dcterms:W3CDTF\">" +
        stamp + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + stamp +
        "</dcterms:modified></cp:coreProperties>";
    return xml;
}

// The ids here are what workbookPart refers to: sheet n is rId n, and the styles take the next
// free one. With 3 sheets the sheets are rId1 to rId3 and the styles rId4.
std::string workbookRelationships(std::size_t sheets) {
    std::string xml(kDeclaration);
    xml +=
        "<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (std::size_t i = 1; i <= sheets; ++i) {
        xml += "<Relationship Id=\"rId" + std::to_string(i) + "\" Type=\"";
        xml += kRelationships;
        xml += "/worksheet\" Target=\"worksheets/sheet" + std::to_string(i) + ".xml\"/>";
    }
    xml += "<Relationship Id=\"rId" + std::to_string(sheets + 1) + "\" Type=\"";
    xml += kRelationships;
    xml += "/styles\" Target=\"styles.xml\"/></Relationships>";
    return xml;
}

// Each filtered sheet's range, as Excel names it: a sheet's _xlnm._FilterDatabase, hidden, with
// the sheet name always quoted (apostrophes doubled), which every reader takes. LibreOffice shows
// a sheet's autoFilter only with this name. Gnumeric cannot read a doubled apostrophe there: it
// warns of an invalid expression on opening and still shows the filter. No other form does for
// both: Gnumeric reads the range without a sheet, a backslash before the apostrophe or the name
// in double quotes, and LibreOffice then shows no filter; a second name in such a form beside
// this one leaves Gnumeric's warning.
// The range of a sheet's filter as that name holds it; empty for a sheet without filter.
QString filterRange(const SheetDescription& sheet, const SheetExtent& extent) {
    // A filter was asked for but the sheet has no cells: there is no range to name, and the empty
    // result makes callers leave the name out.
    if (!sheet.autoFilter || extent.isEmpty()) {
        return {};
    }
    ByteBuffer range;
    appendRangeReference(range, extent, true);
    QString quoted = sheet.name;
    // Doubling comes before the outer quotes are added, or those would be doubled too. A sheet
    // called Bob's gives 'Bob''s'! followed by the range. XML escaping is separate and left to the
    // caller, since writeExtended hands the range on unescaped.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QStringLiteral("'!") +
           QString::fromLatin1(range.view().data(), qsizetype(range.view().size()));
}

// extents must run parallel to workbook.sheets, one entry per sheet, because both are read with
// the same index.
std::string filterNames(const WorkbookDescription& workbook,
                        const std::vector<SheetExtent>& extents) {
    std::string names;
    for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
        const QString range = filterRange(workbook.sheets[i], extents[i]);
        if (range.isEmpty()) {
            continue;
        }
        // localSheetId is the sheet's position counted from 0, unlike the sheetId and rId in
        // workbookPart, which count from 1: the second sheet is localSheetId 1 but sheetId 2.
        names += "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"" + std::to_string(i) +
                 "\" hidden=\"1\">" + escaped(range) + "</definedName>";
    }
    // With no filter at all the whole element is left out instead of being written empty.
    return names.empty() ? names : "<definedNames>" + names + "</definedNames>";
}

std::string workbookPart(const WorkbookDescription& workbook,
                         const std::vector<SheetExtent>& extents) {
    std::string xml(kDeclaration);
    xml +=
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/>"
        "<workbookPr defaultThemeVersion=\"124226\"/><bookViews><workbookView xWindow=\"240\" "
        "yWindow=\"15\" windowWidth=\"16095\" windowHeight=\"9660\"";
    // Gathered apart from xml, because the workbookView tag is still open and may yet receive an
    // attribute in the loop.
    std::string sheets;
    for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
        const std::string id = std::to_string(i + 1);
        // The first tab is what a reader assumes when the attribute is missing, so it is written
        // only for a later one: active sheet 2 gives activeTab="2", the third tab.
        if (i == workbook.activeSheet && i > 0) {
            xml += " activeTab=\"" + std::to_string(i) + "\"";
        }
        sheets += "<sheet name=\"" + escaped(workbook.sheets[i].name) + "\" sheetId=\"" + id +
                  "\" r:id=\"rId" + id + "\"/>";
    }
    // Closes the workbookView tag left open above. The schema fixes the order of what follows:
    // sheets, defined names, then calculation settings.
    xml += "/></bookViews><sheets>" + sheets + "</sheets>" + filterNames(workbook, extents) +
           "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
    return xml;
}

// Head, streamed or sorted rows, tail: one deflate stream, one CRC.
void addSheet(ZipWriter& zip, CellStore& store, const SheetDescription& sheet, bool isActive,
              std::string_view partName) {
    // Comes first because the head needs the extent of the cells and the tail needs to know about
    // a row still open at the end of the body.
    const CellStore::Body body = store.writeBody(*sheet.cells);
    ByteBuffer head;
    appendSheetHead(
        head, body.extent, isActive, sheet.frozenRows,
        sheet.fittedWidths != nullptr ? *sheet.fittedWidths : std::vector<std::uint8_t>{});
    ByteBuffer tail;
    // An empty extent tells the tail that there is no filter to write.
    appendSheetTail(tail, body.openRow, sheet.autoFilter ? body.extent : SheetExtent{});

    Deflater deflater(kSheetCompressionLevel);
    ByteBuffer headCompressed;
    // The flag is false here and true for the tail, as only the tail ends the deflate stream. The
    // store's segments go between the two without being compressed again.
    deflater.compress(head.view(), false, headCompressed);
    ByteBuffer tailCompressed;
    deflater.compress(tail.view(), true, tailCompressed);

    // The pieces point into headCompressed and tailCompressed, so both buffers must stay alive and
    // unchanged until addDeflated returns.
    std::vector<ZipWriter::Piece> pieces;
    pieces.reserve(body.segments.size() + 2);
    pieces.push_back({headCompressed.data(), 0, headCompressed.size()});
    std::uint32_t crc = crc32Of(head.view());
    std::uint64_t rawSize = head.size();
    for (const DeflateSegment& segment : body.segments) {
        // No pointer means the bytes lie at this offset in the store's file, which the ZipWriter
        // was given when it was made.
        pieces.push_back({nullptr, segment.offset, segment.size});
        // The checksum covers the uncompressed XML, so the length passed is rawSize, not the
        // compressed size. Combining depends on order: segments must be taken in the order they
        // stand in the sheet.
        crc = std::uint32_t(crc32_combine64(crc, segment.crc, z_off64_t(segment.rawSize)));
        rawSize += segment.rawSize;
    }
    pieces.push_back({tailCompressed.data(), 0, tailCompressed.size()});
    crc = std::uint32_t(crc32_combine64(crc, crc32Of(tail.view()), z_off64_t(tail.size())));
    // Now the uncompressed length of the whole part: a head of 500 bytes, segments of 2000 and
    // 1000 and a tail of 100 make 3600.
    rawSize += tail.size();
    zip.addDeflated(partName, pieces, crc, rawSize);
}

// The old workbook's parts, the changed ones among them, then the new sheets.
void writeExtended(const WorkbookDescription& workbook, const std::vector<SheetExtent>& extents,
                   CellStore& store, ZipWriter& zip) {
    const ExistingWorkbook& base = *workbook.extending;
    // Filled in the order of workbook.sheets, so that sheetSelected and sheetParts, read with the
    // same index below, belong to the right sheet.
    std::vector<AddedSheet> added;
    for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
        const SheetDescription& sheet = workbook.sheets[i];
        added.push_back({sheet.name, filterRange(sheet, extents[i]), sheet.replaces});
    }
    const Extension extension = base.extend(added, stylesPart(*workbook.styles));
    for (const ExtendedPart& part : extension.parts) {
        // A part without a kept entry carries new content and is compressed here. The others are
        // copied in their compressed form with the fields they had, which spares unpacking them.
        if (part.kept == nullptr) {
            zip.addDeflated(part.name, part.content);
            continue;
        }
        zip.addCopied(part.kept->name, part.kept->fields, base.archive().compressed(*part.kept));
    }
    for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
        // The selected state and the part name come from the extension, not from activeSheet and
        // the numbering a new workbook uses.
        addSheet(zip, store, workbook.sheets[i], extension.sheetSelected[i],
                 extension.sheetParts[i]);
    }
}

}  // namespace

// Parts go out in the order of the calls, and a step that throws leaves before finish().
void writeWorkbookFile(const WorkbookDescription& workbook, CellStore& store, int fd,
                       const QString& shownName) {
    const std::size_t sheets = workbook.sheets.size();
    // The workbook part, which comes first, names each filter's range.
    std::vector<SheetExtent> extents;
    extents.reserve(sheets);
    for (const SheetDescription& sheet : workbook.sheets) {
        // The store is asked only for filtered sheets, but the others still get an empty entry to
        // keep the indexes in step with the sheets.
        extents.push_back(sheet.autoFilter ? store.extent(*sheet.cells) : SheetExtent{});
    }
    // Given the store's file as well, since the sheets' compressed rows are read from there.
    ZipWriter zip(fd, shownName, &store.file());
    if (workbook.extending != nullptr) {
        writeExtended(workbook, extents, store, zip);
        // This path has its own finish and returns: the parts below would repeat names the old
        // workbook already supplies.
        zip.finish();
        return;
    }
    // A reader that streams the archive meets the workbook, then the styles, then the sheets:
    // it knows a date cell's number format when it reads the cell. The styles hold every date
    // format the workbook may use, so nothing of the sheets is needed to write them first. The
    // document properties come last, as Excel has them.
    zip.addDeflated("[Content_Types].xml", contentTypes(sheets));
    zip.addDeflated("_rels/.rels", packageRelationships());
    zip.addDeflated("xl/workbook.xml", workbookPart(workbook, extents));
    zip.addDeflated("xl/_rels/workbook.xml.rels", workbookRelationships(sheets));
    zip.addDeflated("xl/styles.xml", stylesPart(*workbook.styles));
    for (std::size_t i = 0; i < sheets; ++i) {
        // The name must match the override in contentTypes and the target in
        // workbookRelationships: index 0 is sheet1.xml in all three.
        addSheet(zip, store, workbook.sheets[i], i == workbook.activeSheet,
                 "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml");
    }
    zip.addDeflated("docProps/core.xml", coreProperties(workbook.creationTime));
    zip.addDeflated("docProps/app.xml", appProperties(workbook));
    zip.finish();
}

}  // namespace vantrope
