#pragma once

#include <QHash>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "xlsx/existing/PartXml.h"

namespace vantrope {

inline constexpr char kRelationshipsNamespace[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

struct Relationship {
    QString id;
    QString type;
    QString target;  // as written
    bool external = false;
    qsizetype start = 0;  // of its element in the part's text
    qsizetype end = 0;
};

// A relationships part (…/_rels/NAME.rels) of a package: read, and changed by adding and
// removing relationships.
class RelationshipsPart {
public:
    // sourcePart: the part whose relationships these are, without a leading slash ("" for the
    // package). Throws Error.
    RelationshipsPart(const QByteArray& bytes, const QString& partName, QString sourcePart);

    const std::vector<Relationship>& relationships() const { return m_relationships; }
    // The part a relationship's target names, without a leading slash; empty for an external
    // target or one that leaves the package. Never a file path: only compared with part names.
    QString targetPart(const Relationship& relationship) const;
    // An id no relationship of the part has, and none given before.
    QString newId();
    // target: relative to the source part's folder.
    void add(const QString& id, const QString& type, const QString& target);
    void remove(const Relationship& relationship);
    std::string changed() const { return m_xml.changed(); }

private:
    PartXml m_xml;
    QString m_sourcePart;
    std::vector<Relationship> m_relationships;
    std::vector<QString> m_givenIds;
    qsizetype m_closeAt = -1;  // where the root element's end tag starts
    QString m_prefix;          // of the root element
};

// The package's [Content_Types].xml: read, and changed by overriding parts' types.
class ContentTypesPart {
public:
    explicit ContentTypesPart(const QByteArray& bytes);

    // The content type of a part (no leading slash), by its override or its extension's default.
    std::optional<QString> typeOf(const QString& partName) const;
    // Every override's content type, for the package-wide checks.
    std::vector<QString> overriddenTypes() const;
    void addOverride(const QString& partName, const QString& type);
    void removeOverride(const QString& partName);
    std::string changed() const { return m_xml.changed(); }

private:
    struct Entry {
        QString key;  // the part name (no slash) or the extension, by partNameKey
        QString type;
        qsizetype start;
        qsizetype end;
    };

    PartXml m_xml;
    std::vector<Entry> m_defaults;
    std::vector<Entry> m_overrides;
    // The overrides' places in m_overrides by their keys: a package of thousands of parts looks
    // each one's type up without going through them all.
    QHash<QString, std::vector<std::size_t>> m_overridesByKey;
    qsizetype m_closeAt = -1;
    QString m_prefix;
};

// A part name made from a folder and a relative or absolute reference, ".." and "." resolved;
// empty when it would leave the package.
QString resolvedPartName(const QString& folder, const QString& reference);
// The folder of a part ("xl/" for "xl/workbook.xml", "" for a part at the root).
QString folderOf(const QString& partName);

}  // namespace vantrope
