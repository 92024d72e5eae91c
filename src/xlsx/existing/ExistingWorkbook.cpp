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
    return QLatin1String(kRelationshipsNamespace) + QLatin1Char('/') + QLatin1String(kind);
}

// A content type of a part of a workbook: "worksheet+xml", "styles+xml" and so on.
QString spreadsheetType(const char* kind) {
    return QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.") +
           QLatin1String(kind);
}

[[noreturn]] void refuse(const QString& reason) {
    throw Error(reason);
}

// The relationships part of a part: "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
QString relationshipsOf(const QString& partName) {
    const QString folder = folderOf(partName);
    return folder + QStringLiteral("_rels/") + partName.mid(folder.size()) +
           QStringLiteral(".rels");
}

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
    const ContentTypesPart types(partBytes(QLatin1String(kContentTypesPart)));
    for (const QString& type : types.overriddenTypes()) {
        if (isMacroType(type)) {
            refuse(QStringLiteral("it holds macros (a part of the type %1).").arg(type));
        }
    }
    for (const ZipMember& member : m_archive.members()) {
        const auto type = types.typeOf(QString::fromUtf8(member.name));
        if (type && isMacroType(*type)) {
            refuse(QStringLiteral("it holds macros (a part of the type %1).").arg(*type));
        }
    }

    const RelationshipsPart package(partBytes(QStringLiteral("_rels/.rels")),
                                    QStringLiteral("_rels/.rels"), QString());
    for (const Relationship& relationship : package.relationships()) {
        if (relationship.type == QLatin1String(kStrictOfficeDocument)) {
            refuse(QStringLiteral("it is a workbook of the strict kind, which is not supported."));
        }
        if (relationship.type == relationshipType("officeDocument") && m_workbookPart.isEmpty()) {
            m_workbookPart = package.targetPart(relationship);
        }
    }
    if (m_workbookPart.isEmpty()) {
        refuse(QStringLiteral("it names no workbook part."));
    }
    const auto workbookType = types.typeOf(m_workbookPart);
    if (!workbookType || (*workbookType != spreadsheetType("sheet.main+xml") &&
                          *workbookType != spreadsheetType("template.main+xml"))) {
        refuse(QStringLiteral("its main part is no workbook (it is of the type %1).")
                   .arg(workbookType.value_or(QStringLiteral("none"))));
    }
    m_workbookRelationships = relationshipsOf(m_workbookPart);

    const Located located = this->located();
    for (const Relationship& relationship : located.relationships.relationships()) {
        if (relationship.type == relationshipType("styles") && m_stylesPart.isEmpty()) {
            m_stylesPart = located.relationships.targetPart(relationship);
        }
    }
    if (!m_stylesPart.isEmpty()) {
        m_styleBase = cellFormatCount(PartXml(partBytes(m_stylesPart), m_stylesPart));
    }
    for (const WorkbookPart::Sheet& sheet : located.workbook.sheets()) {
        m_sheetNames << sheet.name;
    }
}

ExistingWorkbook::Located ExistingWorkbook::located() const {
    return {ContentTypesPart(partBytes(QLatin1String(kContentTypesPart))),
            RelationshipsPart(partBytes(m_workbookRelationships), m_workbookRelationships,
                              m_workbookPart),
            WorkbookPart(partBytes(m_workbookPart), m_workbookPart)};
}

void ExistingWorkbook::replaceSheets(const QStringList& names) {
    const Located located = this->located();
    for (const QString& replaced : names) {
        const auto position = m_sheetNames.indexOf(replaced);
        if (position < 0) {
            refuse(QStringLiteral("it has no sheet \"%1\" to replace.").arg(replaced));
        }
        const WorkbookPart::Sheet& sheet = located.workbook.sheets()[std::size_t(position)];
        QString part;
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

ExistingWorkbook::~ExistingWorkbook() = default;

QStringList ExistingWorkbook::sheetNames() const {
    return m_sheetNames;
}

QByteArray ExistingWorkbook::partBytes(const QString& name) const {
    const ZipMember* member = m_archive.find(name.toStdString());
    if (member == nullptr) {
        refuse(QStringLiteral("it has no part \"%1\", which every workbook has.").arg(name));
    }
    return m_archive.inflated(*member, PartXml::kMaxPartBytes);
}

Extension ExistingWorkbook::extend(const std::vector<AddedSheet>& sheets,
                                   const std::string& addedStyles) const {
    Located located = this->located();
    QSet<QString> dropped;  // part names in lower case
    QSet<QString> taken;
    for (const ZipMember& member : m_archive.members()) {
        taken.insert(QString::fromUtf8(member.name).toLower());
    }
    const auto relationshipOf = [&](const QString& id) -> std::optional<Relationship> {
        for (const Relationship& relationship : located.relationships.relationships()) {
            if (relationship.id == id) {
                return relationship;
            }
        }
        return std::nullopt;
    };
    const auto drop = [&](const Relationship& relationship) {
        const QString part = located.relationships.targetPart(relationship);
        located.relationships.remove(relationship);
        located.types.removeOverride(part);
        dropped.insert(part.toLower());
        dropped.insert(relationshipsOf(part).toLower());
    };

    bool replacing = false;
    for (const AddedSheet& sheet : sheets) {
        if (sheet.replaces >= 0) {
            replacing = true;
            const auto& old = located.workbook.sheets().at(std::size_t(sheet.replaces));
            drop(*relationshipOf(old.relationshipId));
            for (const WorkbookPart::DefinedName& name : located.workbook.definedNames()) {
                if (name.localSheet == sheet.replaces &&
                    name.name == QLatin1String("_xlnm._FilterDatabase")) {
                    located.workbook.removeDefinedName(name);
                }
            }
        } else if (m_sheetNames.contains(sheet.name, Qt::CaseInsensitive)) {
            throw Error(QStringLiteral("The new sheet \"%1\" has the name of a sheet the "
                                       "workbook has.")
                            .arg(sheet.name));
        }
    }
    if (replacing) {
        // The chain lists the formula cells of every sheet, the replaced one's among them; a
        // program that finds none makes it anew.
        for (const Relationship& relationship : located.relationships.relationships()) {
            if (relationship.type == relationshipType("calcChain")) {
                drop(relationship);
            }
        }
    }

    Extension extension;
    const QString folder = folderOf(m_workbookPart);
    int number = 1;
    int added = 0;
    for (const AddedSheet& sheet : sheets) {
        QString target;
        do {
            target = QStringLiteral("worksheets/sheet%1.xml").arg(number++);
        } while (taken.contains((folder + target).toLower()) ||
                 taken.contains(relationshipsOf(folder + target).toLower()));
        taken.insert((folder + target).toLower());
        const QString id = located.relationships.newId();
        located.relationships.add(id, relationshipType("worksheet"), target);
        located.types.addOverride(folder + target, spreadsheetType("worksheet+xml"));
        int position = sheet.replaces;
        if (position >= 0) {
            located.workbook.replaceSheet(position, id);
        } else {
            located.workbook.addSheet(sheet.name, id);
            position = int(m_sheetNames.size()) + added++;
        }
        if (!sheet.filterRange.isEmpty()) {
            const QString& prefix = located.workbook.prefix();
            located.workbook.addDefinedName(
                QStringLiteral("<%1definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"%2\" "
                               "hidden=\"1\">%3</%1definedName>")
                    .arg(prefix)
                    .arg(position)
                    .arg(xmlEscaped(sheet.filterRange)));
        }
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
        for (int n = 1; taken.contains(newStylesPart.toLower()); ++n) {
            newStylesPart = folder + QStringLiteral("styles%1.xml").arg(n);
        }
        located.relationships.add(located.relationships.newId(), relationshipType("styles"),
                                  newStylesPart.mid(folder.size()));
        located.types.addOverride(newStylesPart, spreadsheetType("styles+xml"));
    }

    const QString workbookKey = m_workbookPart.toLower();
    const QString relationshipsKey = m_workbookRelationships.toLower();
    const QString stylesKey = m_stylesPart.toLower();
    for (const ZipMember& member : m_archive.members()) {
        const QString key = QString::fromUtf8(member.name).toLower();
        if (dropped.contains(key)) {
            continue;
        }
        ExtendedPart part{member.name, nullptr, {}};
        if (key == QString::fromLatin1(kContentTypesPart).toLower()) {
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
    if (!newStylesPart.isEmpty()) {
        extension.parts.push_back({newStylesPart.toStdString(), nullptr, addedStyles});
    }
    return extension;
}

}  // namespace vantrope
