/*
 * Reads the workbook part once and then records changes against what was read. The constructor's
 * scan notes each sheet and defined name with its range in the text, the prefixes in use, and the
 * places where new elements can go. Sheets added, sheets replaced and names removed become edits
 * of the underlying part at once, while added names are gathered until changed() writes them as
 * one block. The lists of sheets and names keep showing the part as it was read, whatever has been
 * changed since.
 */
#include "xlsx/existing/WorkbookPart.h"

#include <array>

#include "core/Error.h"
#include "xlsx/existing/PackageParts.h"

namespace vantrope {

namespace {

constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The children of a workbook, in the order of its schema.
constexpr std::array<const char*, 19> kChildren = {"fileVersion",    "fileSharing",
                                                   "workbookPr",     "workbookProtection",
                                                   "bookViews",      "sheets",
                                                   "functionGroups", "externalReferences",
                                                   "definedNames",   "calcPr",
                                                   "oleSize",        "customWorkbookViews",
                                                   "pivotCaches",    "smartTagPr",
                                                   "smartTagTypes",  "webPublishing",
                                                   "fileRecoveryPr", "webPublishObjects",
                                                   "extLst"};

// Gives both whether a child is known (-1 if not) and where it stands, which decides the place of
// a new definedNames element.
int childOrder(QStringView name) {
    for (std::size_t i = 0; i < kChildren.size(); ++i) {
        if (name == QLatin1String(kChildren[i])) {
            return int(i);
        }
    }
    return -1;
}

}  // namespace

WorkbookPart::WorkbookPart(const QByteArray& bytes, const QString& partName)
    : m_xml(bytes, partName) {
    int depth = 0;
    QStringView parent;
    QString child;
    bool rooted = false;
    const int definedNamesOrder = childOrder(u"definedNames");
    m_xml.scan([&](const QXmlStreamReader& reader, qsizetype start, qsizetype end) {
        if (reader.isEndElement()) {
            // Lowered first, so below 0 stands for the end of the root, 1 for a child of it and 2
            // for an entry in such a child.
            --depth;
            if (depth == 0) {
                // No child that belongs after definedNames was met, so a new one would go just
                // before the root's end tag.
                if (m_namesPlace < 0) {
                    m_namesPlace = start;
                }
            } else if (depth == 1) {
                if (child == QLatin1String("sheets")) {
                    m_sheetsClose = start;
                } else if (child == QLatin1String("definedNames")) {
                    m_namesClose = start;
                    m_namesSelfClosed = start == end;
                }
                // Cleared so that entries of a following element that is passed over are not taken
                // for sheets or names.
                child.clear();
            } else if (depth == 2) {
                if (child == QLatin1String("sheets") && !m_sheets.empty()) {
                    // The entry was added at its start tag with an end of 0; its range is complete
                    // only here, after any content it has.
                    m_sheets.back().end = end;
                } else if (child == QLatin1String("definedNames") && !m_names.empty()) {
                    m_names.back().end = end;
                }
            }
            return;
        }
        ++depth;
        const bool own = reader.namespaceUri() == QLatin1String(kMain);
        if (depth == 1) {
            rooted = true;
            if (reader.namespaceUri() ==
                QLatin1String("http://purl.oclc.org/ooxml/spreadsheetml/main")) {
                throw Error(
                    QStringLiteral("it is a workbook of the strict kind, which is not "
                                   "supported."));
            }
            if (!own || reader.name() != QLatin1String("workbook")) {
                m_xml.refuse(QStringLiteral("it is no workbook"));
            }
            m_prefix = prefixOf(reader.qualifiedName());
            for (const QXmlStreamNamespaceDeclaration& declared : reader.namespaceDeclarations()) {
                // A default declaration has no prefix and does not apply to attributes, so it
                // cannot serve for the id attribute.
                if (declared.namespaceUri() == QLatin1String(kRelationshipsNamespace) &&
                    !declared.prefix().isEmpty()) {
                    m_relationshipsPrefix = declared.prefix().toString() + QLatin1Char(':');
                }
            }
            return;
        }
        if (depth == 2) {
            if (!own) {
                return;  // another program's addition, kept as it is
            }
            const int order = childOrder(reader.name());
            if (order < 0) {
                throw Error(QStringLiteral("its workbook part holds a \"%1\" element, which is "
                                           "not known here and might refer to sheets by their "
                                           "place.")
                                .arg(reader.name().toString()));
            }
            // The first child that comes after definedNames in the schema, such as calcPr (9
            // against 8), marks the place; later ones do not move it.
            if (order > definedNamesOrder && m_namesPlace < 0) {
                m_namesPlace = start;
            }
            child = reader.name().toString();
            if (child == QLatin1String("definedNames")) {
                m_namesTagStart = start;
                m_namesTagEnd = end;
            }
            return;
        }
        const QXmlStreamAttributes attributes = reader.attributes();
        if (depth == 3 && child == QLatin1String("sheets") &&
            reader.name() == QLatin1String("sheet")) {
            // The relationship id is looked up by namespace, so the prefix the file uses for it
            // does not matter.
            m_sheets.push_back(
                {attributes.value(QLatin1String("name")).toString(),
                 attributes.value(QLatin1String("sheetId")).toString(),
                 attributes.value(QLatin1String(kRelationshipsNamespace), QLatin1String("id"))
                     .toString(),
                 attributes.value(QLatin1String("state")).toString(), start, 0});
        } else if (depth == 3 && child == QLatin1String("definedNames")) {
            // Without a readable localSheetId the name belongs to the whole workbook, which -1
            // stands for.
            bool ok = false;
            const int local = attributes.value(QLatin1String("localSheetId")).toInt(&ok);
            m_names.push_back(
                {attributes.value(QLatin1String("name")).toString(), ok ? local : -1, start, 0});
        } else if (depth == 3 && child == QLatin1String("bookViews") && m_activeTab == 0) {
            // A view without the attribute gives 0, and the next view is then asked.
            m_activeTab = attributes.value(QLatin1String("activeTab")).toInt();
        }
    });
    if (!rooted || m_sheetsClose < 0 || m_sheets.empty()) {
        m_xml.refuse(QStringLiteral("it lists no sheets"));
    }
}

// Added sheets do not enter m_sheets, so their number is added instead: with ids 1, 2 and 5 the
// first new sheet gets 6 and the second 7. An id that is not a number counts as 0.
QString WorkbookPart::nextSheetId() const {
    long highest = 0;
    for (const Sheet& sheet : m_sheets) {
        highest = std::max(highest, sheet.sheetId.toLong());
    }
    return QString::number(highest + 1 + m_addedSheets);
}

QString WorkbookPart::sheetElement(const QString& attributes, const QString& relationshipId) const {
    if (!m_relationshipsPrefix.isEmpty()) {
        // Passing the values to one arg() call fills all places in a single pass, so a "%1" inside
        // a sheet's name is not taken for a place to fill.
        return QStringLiteral("<%1sheet %2 %3id=\"%4\"/>")
            .arg(m_prefix, attributes, m_relationshipsPrefix, xmlEscaped(relationshipId));
    }
    // The root offers no prefix for the relationships namespace, so the element declares r for
    // itself.
    return QStringLiteral("<%1sheet xmlns:r=\"%2\" %3 r:id=\"%4\"/>")
        .arg(m_prefix, QLatin1String(kRelationshipsNamespace), attributes,
             xmlEscaped(relationshipId));
}

void WorkbookPart::addSheet(const QString& name, const QString& relationshipId) {
    // Each added sheet goes in at the same offset; they keep the order of the calls because
    // PartXml sorts its edits stably.
    m_xml.insert(
        m_sheetsClose,
        sheetElement(
            QStringLiteral("name=\"%1\" sheetId=\"%2\"").arg(xmlEscaped(name), nextSheetId()),
            relationshipId));
    // Raised only after nextSheetId() has been used above, or the first new id would skip one.
    ++m_addedSheets;
}

void WorkbookPart::replaceSheet(int position, const QString& relationshipId) {
    // The position counts the sheets as read, from 0; at() throws when it is out of range.
    // Replacing the same sheet twice makes changed() throw for the overlap.
    const Sheet& sheet = m_sheets.at(std::size_t(position));
    QString attributes = QStringLiteral("name=\"%1\" sheetId=\"%2\"")
                             .arg(xmlEscaped(sheet.name), xmlEscaped(sheet.sheetId));
    // An absent state means visible, so the attribute is written only when there was one.
    if (!sheet.state.isEmpty()) {
        attributes += QStringLiteral(" state=\"%1\"").arg(xmlEscaped(sheet.state));
    }
    m_xml.edit(sheet.start, sheet.end, sheetElement(attributes, relationshipId));
}

void WorkbookPart::addDefinedName(const QString& element) {
    // Held back rather than inserted now, since all added names may need one new definedNames
    // element around them.
    m_addedNames += element;
}

// Only the range is used, so the name must be one from definedNames() of this same part.
void WorkbookPart::removeDefinedName(const DefinedName& name) {
    m_xml.edit(name.start, name.end, QString());
}

std::string WorkbookPart::changed() {
    if (!m_addedNames.isEmpty()) {
        if (m_namesSelfClosed) {
            QString open = m_xml.text().mid(m_namesTagStart, m_namesTagEnd - m_namesTagStart);
            // Takes off the "/>", so that the element can hold the names and get an end tag of its
            // own.
            open.chop(2);
            m_xml.edit(m_namesTagStart, m_namesTagEnd,
                       open + QLatin1Char('>') + m_addedNames +
                           QStringLiteral("</%1definedNames>").arg(m_prefix));
        } else if (m_namesClose >= 0) {
            m_xml.insert(m_namesClose, m_addedNames);
        } else {
            m_xml.insert(m_namesPlace, QStringLiteral("<%1definedNames>").arg(m_prefix) +
                                           m_addedNames +
                                           QStringLiteral("</%1definedNames>").arg(m_prefix));
        }
        // The names are now an edit of m_xml; left here, a second call would insert them again.
        m_addedNames.clear();
    }
    return m_xml.changed();
}

}  // namespace vantrope
