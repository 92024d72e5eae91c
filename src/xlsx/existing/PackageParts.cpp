/*
 * Reads the two kinds of part that hold a package together, relationships and content types, and
 * changes them by editing their text in place. A scan at construction records each entry with its
 * start and end in the text, and where the root element closes. Later additions are inserted at
 * that closing position and removals blank an entry's range, so everything else stays as written.
 * The recorded lists describe the part as read: edits show only in changed(), not in lookups.
 */
#include "xlsx/existing/PackageParts.h"

#include <QStringList>

#include "core/Error.h"
#include "xlsx/existing/ZipArchive.h"

namespace vantrope {

namespace {

constexpr char kPackageRelationships[] =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr char kContentTypes[] = "http://schemas.openxmlformats.org/package/2006/content-types";

// Content types name parts with a leading slash, while part names elsewhere in this code have
// none: "/xl/workbook.xml" becomes "xl/workbook.xml". addOverride() puts the slash back.
QString withoutSlash(const QString& name) {
    return name.startsWith(QLatin1Char('/')) ? name.mid(1) : name;
}

}  // namespace

// The trailing slash is kept so that a relative name can be appended directly, also to the empty
// folder of a part at the root.
QString folderOf(const QString& partName) {
    const qsizetype slash = partName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : partName.left(slash + 1);
}

// With the folder "xl/", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml",
// "../docProps/app.xml" gives "docProps/app.xml", and "/xl/styles.xml" ignores the folder.
QString resolvedPartName(const QString& folder, const QString& reference) {
    if (reference.isEmpty() || reference.contains(QLatin1Char('\\')) ||
        reference.contains(QLatin1Char(':')) || reference.contains(QLatin1Char('?')) ||
        reference.contains(QLatin1Char('#'))) {
        return {};  // a scheme, a query or a fragment: no part of this package
    }
    const QString whole =
        reference.startsWith(QLatin1Char('/')) ? reference.mid(1) : folder + reference;
    QStringList kept;
    for (const QString& segment : whole.split(QLatin1Char('/'))) {
        // Skipping empty segments makes "xl//styles.xml" the same name as "xl/styles.xml".
        if (segment.isEmpty() || segment == QLatin1String(".")) {
            continue;
        }
        if (segment == QLatin1String("..")) {
            // A step above the root makes the whole reference invalid, even if later segments
            // would lead back in: "../../xl/a.xml" from "xl/" gives an empty name.
            if (kept.isEmpty()) {
                return {};
            }
            kept.removeLast();
            continue;
        }
        kept << segment;
    }
    return kept.join(QLatin1Char('/'));
}

RelationshipsPart::RelationshipsPart(const QByteArray& bytes, const QString& partName,
                                     QString sourcePart)
    : m_xml(bytes, partName), m_sourcePart(std::move(sourcePart)) {
    int depth = 0;
    m_xml.scan([&](const QXmlStreamReader& reader, qsizetype start, qsizetype end) {
        if (reader.isEndElement()) {
            // Depth 0 after the decrement means the root's own end tag, whose start is where new
            // elements go.
            if (--depth == 0) {
                m_closeAt = start;
            }
            // Depth 1 means that a child of the root has just closed. An end of 0 marks the entry
            // still open, so the close of some other child does not overwrite the end of an entry
            // already complete.
            if (depth == 1 && !m_relationships.empty() && m_relationships.back().end == 0) {
                m_relationships.back().end = end;
            }
            return;
        }
        ++depth;
        if (depth == 1) {
            // The namespace is compared, not the prefix, so a part that writes its elements with a
            // prefix is read as well.
            if (reader.namespaceUri() != QLatin1String(kPackageRelationships) ||
                reader.name() != QLatin1String("Relationships")) {
                m_xml.refuse(QStringLiteral("it is no relationships part"));
            }
            // Inserted elements repeat this prefix; without it they would fall outside the
            // namespace in a part that declares it only under a prefix.
            m_prefix = prefixOf(reader.qualifiedName());
        } else if (depth == 2 && reader.name() == QLatin1String("Relationship")) {
            const QXmlStreamAttributes attributes = reader.attributes();
            Relationship relationship;
            relationship.id = attributes.value(QLatin1String("Id")).toString();
            relationship.type = attributes.value(QLatin1String("Type")).toString();
            relationship.target = attributes.value(QLatin1String("Target")).toString();
            relationship.external =
                attributes.value(QLatin1String("TargetMode")) == QLatin1String("External");
            // The end is not known until the element closes; until then it keeps its default of 0.
            relationship.start = start;
            m_relationships.push_back(relationship);
        }
    });
    if (m_closeAt < 0) {
        m_xml.refuse(QStringLiteral("it has no root element"));
    }
}

QString RelationshipsPart::targetPart(const Relationship& relationship) const {
    // An external target is an address outside the package, so it must not be resolved as if it
    // were a part name.
    if (relationship.external) {
        return {};
    }
    return resolvedPartName(folderOf(m_sourcePart), relationship.target);
}

// Takes the lowest free number: with rId1, rId2 and rId4 in the part, the first call gives rId3
// and the next rId5. Ids given out are remembered because add() does not extend m_relationships. A
// removed relationship stays in that list, so its id is not used again.
QString RelationshipsPart::newId() {
    for (int number = 1;; ++number) {
        const QString id = QStringLiteral("rId%1").arg(number);
        bool taken = std::find(m_givenIds.begin(), m_givenIds.end(), id) != m_givenIds.end();
        for (const Relationship& relationship : m_relationships) {
            taken = taken || relationship.id == id;
        }
        if (!taken) {
            m_givenIds.push_back(id);
            return id;
        }
    }
}

// The id should come from newId(), as nothing here checks for duplicates. Passing all values in
// one arg() call keeps a "%" sequence within one of them from being replaced.
void RelationshipsPart::add(const QString& id, const QString& type, const QString& target) {
    m_xml.insert(m_closeAt,
                 QStringLiteral("<%1Relationship Id=\"%2\" Type=\"%3\" Target=\"%4\"/>")
                     .arg(m_prefix, xmlEscaped(id), xmlEscaped(type), xmlEscaped(target)));
}

// The relationship must be one from relationships() of this part or of the object it was copied
// from, because its positions refer to that text.
void RelationshipsPart::remove(const Relationship& relationship) {
    m_xml.edit(relationship.start, relationship.end, QString());
}

ContentTypesPart::ContentTypesPart(const QByteArray& bytes)
    : m_xml(bytes, QStringLiteral("[Content_Types].xml")) {
    int depth = 0;
    m_xml.scan([&](const QXmlStreamReader& reader, qsizetype start, qsizetype end) {
        if (reader.isEndElement()) {
            if (--depth == 0) {
                m_closeAt = start;
            }
            if (depth == 1) {
                // An element opens an entry in just one of the lists, and the end of 0 shows
                // which; the other list's last entry is already closed and stays as it is.
                for (auto* entries : {&m_defaults, &m_overrides}) {
                    if (!entries->empty() && entries->back().end == 0) {
                        entries->back().end = end;
                    }
                }
            }
            return;
        }
        ++depth;
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString type = attributes.value(QLatin1String("ContentType")).toString();
        if (depth == 1) {
            if (reader.namespaceUri() != QLatin1String(kContentTypes) ||
                reader.name() != QLatin1String("Types")) {
                m_xml.refuse(QStringLiteral("it is no content types part"));
            }
            m_prefix = prefixOf(reader.qualifiedName());
        } else if (depth == 2 && reader.name() == QLatin1String("Default")) {
            // Extensions and part names are stored by the same key function that typeOf() applies
            // to the name it looks up, so both sides compare alike.
            m_defaults.push_back(
                {partNameKey(attributes.value(QLatin1String("Extension")).toString()), type, start,
                 0});
        } else if (depth == 2 && reader.name() == QLatin1String("Override")) {
            m_overrides.push_back(
                {partNameKey(withoutSlash(attributes.value(QLatin1String("PartName")).toString())),
                 type, start, 0});
        }
    });
    if (m_closeAt < 0) {
        m_xml.refuse(QStringLiteral("it has no root element"));
    }
    // Indexes are added in document order, so a part overridden twice has its first override at
    // the front. typeOf() uses that one, while removeOverride() removes them all.
    for (std::size_t i = 0; i < m_overrides.size(); ++i) {
        m_overridesByKey[m_overrides[i].key].push_back(i);
    }
}

// An override comes before the default for the extension. Without an override,
// "xl/_rels/workbook.xml.rels" is looked up by "rels", the text after the last dot; nullopt means
// that neither gives a type.
std::optional<QString> ContentTypesPart::typeOf(const QString& partName) const {
    const QString key = partNameKey(partName);
    if (const auto found = m_overridesByKey.constFind(key); found != m_overridesByKey.cend()) {
        return m_overrides[found->front()].type;
    }
    const qsizetype dot = key.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : key.mid(dot + 1);
    for (const Entry& entry : m_defaults) {
        if (entry.key == extension) {
            return entry.type;
        }
    }
    return std::nullopt;
}

std::vector<QString> ContentTypesPart::overriddenTypes() const {
    std::vector<QString> types;
    for (const Entry& entry : m_overrides) {
        types.push_back(entry.type);
    }
    return types;
}

// Leaves existing overrides alone and does not look for one of the same name, so the caller must
// pass a name that has none.
void ContentTypesPart::addOverride(const QString& partName, const QString& type) {
    m_xml.insert(m_closeAt, QStringLiteral("<%1Override PartName=\"/%2\" ContentType=\"%3\"/>")
                                .arg(m_prefix, xmlEscaped(partName), xmlEscaped(type)));
}

void ContentTypesPart::removeOverride(const QString& partName) {
    // value() gives an empty list for a part without an override, one typed by its extension
    // alone, and nothing is edited then.
    for (const std::size_t i : m_overridesByKey.value(partNameKey(partName))) {
        m_xml.edit(m_overrides[i].start, m_overrides[i].end, QString());
    }
}

}  // namespace vantrope
