/*
 * Opens an existing workbook package held in memory, refuses what cannot be extended, and works
 * out the parts of a new workbook with sheets added or replaced. The constructor follows the
 * package's own links: content types, then the package relationships to the workbook part, then
 * that part's relationships to styles and sheets. replaceSheets() checks the old sheets that are
 * to give way, and extend() edits its own copy of the parsed parts, so it can run more than once
 * on one object. Parts that need no change are passed on as pointers into the archive, without
 * being inflated.
 */
#include "xlsx/existing/ExistingWorkbook.h"

#include <QSet>
#include <optional>

#include "core/Error.h"
#include "xlsx/existing/PackageParts.h"
#include "xlsx/existing/StyleMerge.h"
#include "xlsx/existing/WorkbookPart.h"

namespace vantrope {

namespace {

constexpr char kContentTypesPart[] = "[Content_Types].xml";
constexpr char kStrictOfficeDocument[] =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";

// A relationship's type of the transitional kind: "worksheet", "styles" and so on.
QString relationshipType(const char* kind) {
    // The slash is added here because the namespace constant ends without one.
    return QLatin1String(kRelationshipsNamespace) + QLatin1Char('/') + QLatin1String(kind);
}

// A content type of a part of a workbook: "worksheet+xml", "styles+xml" and so on.
QString spreadsheetType(const char* kind) {
    return QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.") +
           QLatin1String(kind);
}

// The reason is worded to complete a sentence the caller begins, so it starts in lower case with
// "it" or "its".
[[noreturn]] void refuse(const QString& reason) {
    throw Error(reason);
}

// The relationships part of a part: "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
QString relationshipsOf(const QString& partName) {
    // The folder keeps its trailing slash, so mid() leaves just the file name. A part at the root
    // has an empty folder: "workbook.xml" gives "_rels/workbook.xml.rels".
    const QString folder = folderOf(partName);
    return folder + QStringLiteral("_rels/") + partName.mid(folder.size()) +
           QStringLiteral(".rels");
}

// A substring is enough to match: it finds "macroEnabled" in a workbook's main type as well as the
// types of macro sheets and VBA projects, in whatever case they are written.
bool isMacroType(const QString& type) {
    return type.contains(QLatin1String("macro"), Qt::CaseInsensitive) ||
           type.contains(QLatin1String("vbaProject"), Qt::CaseInsensitive);
}

}  // namespace

// The parts that name the sheets, read.
struct ExistingWorkbook::Located {
    ContentTypesPart types;
    RelationshipsPart relationships;
    WorkbookPart workbook;
};

ExistingWorkbook::ExistingWorkbook(QByteArray bytes) : m_archive(std::move(bytes)) {
    ContentTypesPart types(partBytes(QLatin1String(kContentTypesPart)));
    // Overrides are checked by themselves because one may name a part that is not in the archive,
    // which the loop over the members below would not meet.
    for (const QString& type : types.overriddenTypes()) {
        if (isMacroType(type)) {
            refuse(QStringLiteral("it holds macros (a part of the type %1).").arg(type));
        }
    }
    // Going through the members also covers types given by a default for the file extension, such
    // as one for "bin", which have no override.
    for (const ZipMember& member : m_archive.members()) {
        const auto type = types.typeOf(QString::fromUtf8(member.name));
        if (type && isMacroType(*type)) {
            refuse(QStringLiteral("it holds macros (a part of the type %1).").arg(*type));
        }
    }

    // The empty source part makes targets resolve from the package's root: "xl/workbook.xml" stays
    // as it is.
    const RelationshipsPart package(partBytes(QStringLiteral("_rels/.rels")),
                                    QStringLiteral("_rels/.rels"), QString());
    for (const Relationship& relationship : package.relationships()) {
        if (relationship.type == QLatin1String(kStrictOfficeDocument)) {
            refuse(QStringLiteral("it is a workbook of the strict kind, which is not supported."));
        }
        // The first relationship that resolves to a part wins. An external target resolves to an
        // empty name, so the search goes on past it.
        if (relationship.type == relationshipType("officeDocument") && m_workbookPart.isEmpty()) {
            m_workbookPart = package.targetPart(relationship);
        }
    }
    if (m_workbookPart.isEmpty()) {
        refuse(QStringLiteral("it names no workbook part."));
    }
    // Looked up before types is moved into m_located below. Ordinary workbooks and templates are
    // accepted; a part without a type is refused like one of another type.
    const auto workbookType = types.typeOf(m_workbookPart);
    if (!workbookType || (*workbookType != spreadsheetType("sheet.main+xml") &&
                          *workbookType != spreadsheetType("template.main+xml"))) {
        refuse(QStringLiteral("its main part is no workbook (it is of the type %1).")
                   .arg(workbookType.value_or(QStringLiteral("none"))));
    }
    m_workbookRelationships = relationshipsOf(m_workbookPart);

    // Kept const, as extend() starts each new workbook from this state. Both parts are parsed
    // here, so a damaged one throws from the constructor.
    m_located = std::make_unique<const Located>(
        Located{std::move(types),
                RelationshipsPart(partBytes(m_workbookRelationships), m_workbookRelationships,
                                  m_workbookPart),
                WorkbookPart(partBytes(m_workbookPart), m_workbookPart)});
    const Located& located = *m_located;
    for (const Relationship& relationship : located.relationships.relationships()) {
        if (relationship.type == relationshipType("styles") && m_stylesPart.isEmpty()) {
            m_stylesPart = located.relationships.targetPart(relationship);
        }
    }
    // Without a styles part the base stays 0. With one, the new formats are numbered after the
    // old: 12 old formats have the numbers 0 to 11, so the first new one gets 12.
    if (!m_stylesPart.isEmpty()) {
        m_styleBase = cellFormatCount(PartXml(partBytes(m_stylesPart), m_stylesPart));
    }
    // Filled in the order of sheets(), so an index in m_sheetNames is also the sheet's index
    // there; replaceSheets() relies on this.
    for (const WorkbookPart::Sheet& sheet : located.workbook.sheets()) {
        m_sheetNames << sheet.name;
    }
}

// Checks every name before storing any: if one is refused, m_replaced keeps what it held before.
void ExistingWorkbook::replaceSheets(const QStringList& names) {
    const Located& located = *m_located;
    for (const QString& replaced : names) {
        const auto position = m_sheetNames.indexOf(replaced);
        if (position < 0) {
            refuse(QStringLiteral("it has no sheet \"%1\" to replace.").arg(replaced));
        }
        const WorkbookPart::Sheet& sheet = located.workbook.sheets()[std::size_t(position)];
        QString part;
        // Both the id and the type must match. A chart sheet is listed among the sheets too, but
        // its relationship has another type, so part stays empty and the sheet is refused, as it
        // is for an external target.
        for (const Relationship& relationship : located.relationships.relationships()) {
            if (relationship.id == sheet.relationshipId &&
                relationship.type == relationshipType("worksheet")) {
                part = located.relationships.targetPart(relationship);
            }
        }
        if (part.isEmpty()) {
            refuse(QStringLiteral("its sheet \"%1\" is no worksheet, and only a worksheet can "
                                  "be replaced.")
                       .arg(replaced));
        }
        const QString sheetRelationships = relationshipsOf(part);
        // A relationships part that exists but lists nothing is no obstacle; extend() drops it
        // together with the sheet.
        if (m_archive.find(sheetRelationships.toStdString()) != nullptr &&
            !RelationshipsPart(partBytes(sheetRelationships), sheetRelationships, part)
                 .relationships()
                 .empty()) {
            refuse(QStringLiteral("its sheet \"%1\" refers to other parts (drawings, tables, "
                                  "comments, links or printer settings) that replacing it would "
                                  "leave behind.")
                       .arg(replaced));
        }
    }
    m_replaced = names;
}

// Defined here, where Located is complete: the unique_ptr in the header knows it only by its
// forward declaration and could not delete it there.
ExistingWorkbook::~ExistingWorkbook() = default;

QStringList ExistingWorkbook::sheetNames() const {
    return m_sheetNames;
}

// Inflates a part anew at each call, up to the size limit for parsed parts. Nothing is cached, so
// the styles part is read once by the constructor and again by each extend().
QByteArray ExistingWorkbook::partBytes(const QString& name) const {
    const ZipMember* member = m_archive.find(name.toStdString());
    if (member == nullptr) {
        refuse(QStringLiteral("it has no part \"%1\", which every workbook has.").arg(name));
    }
    return m_archive.inflated(*member, PartXml::kMaxPartBytes);
}

// Runs in three steps: take out what is replaced, add the new sheets and styles, then list the old
// members with their changes. The kept pointers in the result point into m_archive, so this object
// must outlive the Extension.
Extension ExistingWorkbook::extend(const std::vector<AddedSheet>& sheets,
                                   const std::string& addedStyles) const {
    // A copy to change: the parts as read stay as they were for the next workbook.
    Located located = *m_located;
    QSet<QString> dropped;  // part names by partNameKey
    // Starts with the names of all old members, including those dropped later, so a new sheet
    // never reuses the name of the part it replaces.
    QSet<QString> taken;
    for (const ZipMember& member : m_archive.members()) {
        taken.insert(partNameKey(QString::fromUtf8(member.name)));
    }
    const auto relationshipOf = [&](const QString& id) -> std::optional<Relationship> {
        for (const Relationship& relationship : located.relationships.relationships()) {
            if (relationship.id == id) {
                return relationship;
            }
        }
        return std::nullopt;
    };
    // Takes a part out everywhere it is known: its relationship, its content type override, its
    // bytes and its own relationships part. A leftover in one place would refer to something that
    // is gone.
    const auto drop = [&](const Relationship& relationship) {
        const QString part = located.relationships.targetPart(relationship);
        located.relationships.remove(relationship);
        located.types.removeOverride(part);
        dropped.insert(partNameKey(part));
        dropped.insert(partNameKey(relationshipsOf(part)));
    };

    bool replacing = false;
    for (const AddedSheet& sheet : sheets) {
        if (sheet.replaces >= 0) {
            replacing = true;
            const auto& old = located.workbook.sheets().at(std::size_t(sheet.replaces));
            drop(*relationshipOf(old.relationshipId));
            // The old sheet's filter range goes with it. Otherwise the new sheet at the same
            // position would inherit it, or have two such names if it brings its own.
            for (const WorkbookPart::DefinedName& name : located.workbook.definedNames()) {
                if (name.localSheet == sheet.replaces &&
                    name.name == QLatin1String("_xlnm._FilterDatabase")) {
                    located.workbook.removeDefinedName(name);
                }
            }
        }
    }
    if (replacing) {
        // The chain lists the formula cells of every sheet, the replaced one's among them; a
        // program that finds none makes it anew.
        for (const Relationship& relationship : located.relationships.relationships()) {
            if (relationship.type == relationshipType("calcChain")) {
                // Dropping inside the loop is possible because remove() edits only the XML text
                // and leaves the list being walked unchanged.
                drop(relationship);
            }
        }
    }

    Extension extension;
    const QString folder = folderOf(m_workbookPart);
    // Runs on across the sheets. If sheet1.xml to sheet3.xml are taken, two new sheets get
    // sheet4.xml and sheet5.xml.
    int number = 1;
    int added = 0;
    for (const AddedSheet& sheet : sheets) {
        QString target;
        // A name is also passed over if just its relationships part exists, since that old part
        // would then apply to the new sheet.
        do {
            target = QStringLiteral("worksheets/sheet%1.xml").arg(number++);
        } while (taken.contains(partNameKey(folder + target)) ||
                 taken.contains(partNameKey(relationshipsOf(folder + target))));
        taken.insert(partNameKey(folder + target));
        const QString id = located.relationships.newId();
        located.relationships.add(id, relationshipType("worksheet"), target);
        located.types.addOverride(folder + target, spreadsheetType("worksheet+xml"));
        // A replacement keeps the old sheet's position; added sheets are counted from the end of
        // the old ones. With 3 old sheets, the first added gets 3 and the second 4, whatever
        // replacements stand between them.
        int position = sheet.replaces;
        if (position >= 0) {
            located.workbook.replaceSheet(position, id);
        } else {
            located.workbook.addSheet(sheet.name, id);
            position = int(m_sheetNames.size()) + added++;
        }
        // localSheetId takes the position worked out above. The range is filled in last, because
        // it holds a sheet name, and a "%2" in that name would be taken for a placeholder by a
        // later arg().
        if (!sheet.filterRange.isEmpty()) {
            const QString& prefix = located.workbook.prefix();
            located.workbook.addDefinedName(
                QStringLiteral("<%1definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"%2\" "
                               "hidden=\"1\">%3</%1definedName>")
                    .arg(prefix)
                    .arg(position)
                    .arg(xmlEscaped(sheet.filterRange)));
        }
        // The sheet's XML is not among extension.parts; this name tells the caller which part to
        // write it to.
        extension.sheetParts.push_back((folder + target).toStdString());
        extension.sheetSelected.push_back(sheet.replaces >= 0 &&
                                          sheet.replaces == located.workbook.activeTab());
    }

    std::string styles;
    QString newStylesPart;
    if (!m_stylesPart.isEmpty()) {
        styles = mergedStyles(PartXml(partBytes(m_stylesPart), m_stylesPart), addedStyles);
    } else {
        newStylesPart = folder + QStringLiteral("styles.xml");
        // A file may hold a styles.xml that no relationship of the workbook names. It is kept, and
        // the new part becomes styles1.xml, or the next free number.
        for (int n = 1; taken.contains(partNameKey(newStylesPart)); ++n) {
            newStylesPart = folder + QStringLiteral("styles%1.xml").arg(n);
        }
        // The target is relative to the workbook's folder, so the folder is cut off again.
        located.relationships.add(located.relationships.newId(), relationshipType("styles"),
                                  newStylesPart.mid(folder.size()));
        located.types.addOverride(newStylesPart, spreadsheetType("styles+xml"));
    }

    const QString workbookKey = partNameKey(m_workbookPart);
    const QString relationshipsKey = partNameKey(m_workbookRelationships);
    const QString stylesKey = partNameKey(m_stylesPart);
    for (const ZipMember& member : m_archive.members()) {
        const QString key = partNameKey(QString::fromUtf8(member.name));
        if (dropped.contains(key)) {
            continue;
        }
        // Carries the member's name as the archive has it; the key serves for comparing only.
        // Either kept or content is then filled in, and changed parts stay at their old place in
        // the order.
        ExtendedPart part{member.name, nullptr, {}};
        if (key == partNameKey(QString::fromLatin1(kContentTypesPart))) {
            part.content = located.types.changed();
        } else if (key == workbookKey) {
            part.content = located.workbook.changed();
        } else if (key == relationshipsKey) {
            part.content = located.relationships.changed();
        } else if (!stylesKey.isEmpty() && key == stylesKey) {
            part.content = styles;
        } else {
            part.kept = &member;
        }
        extension.parts.push_back(std::move(part));
    }
    // With no old stylesheet there is nothing to merge, so the added one is written as it is,
    // which fits a style base of 0.
    if (!newStylesPart.isEmpty()) {
        extension.parts.push_back({newStylesPart.toStdString(), nullptr, addedStyles});
    }
    return extension;
}

}  // namespace vantrope
