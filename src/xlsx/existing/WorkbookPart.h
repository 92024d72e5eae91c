#pragma once

#include <QString>
#include <vector>

#include "xlsx/existing/PartXml.h"

namespace vantrope {

// The workbook part (xl/workbook.xml) of a workbook to add to: its sheets and defined names,
// and the part as it becomes with sheets added or replaced and names added or dropped.
class WorkbookPart {
public:
    struct Sheet {
        QString name;
        QString sheetId;
        QString relationshipId;
        QString state;  // empty: visible
        qsizetype start = 0;
        qsizetype end = 0;
    };
    struct DefinedName {
        QString name;
        int localSheet = -1;  // -1: the workbook's
        qsizetype start = 0;
        qsizetype end = 0;
    };

    // Throws Error for a part of the strict kind, one with elements of the workbook's own
    // namespace that are not known here (they might refer to sheets by their place), or one
    // without sheets.
    WorkbookPart(const QByteArray& bytes, const QString& partName);

    const std::vector<Sheet>& sheets() const { return m_sheets; }
    const std::vector<DefinedName>& definedNames() const { return m_names; }
    int activeTab() const { return m_activeTab; }

    // A sheet after the last, named `name`, its part reached by the relationship id.
    void addSheet(const QString& name, const QString& relationshipId);
    // The sheet at `position` keeps its name, id and state, and reaches its new part by id.
    void replaceSheet(int position, const QString& relationshipId);
    // A defined name, given whole as its XML (in the workbook's own namespace prefix, see
    // prefix()), after the others.
    void addDefinedName(const QString& element);
    void removeDefinedName(const DefinedName& name);
    // The prefix the part gives the workbook's own elements ("" or, say, "x:").
    const QString& prefix() const { return m_prefix; }
    // The part with every change; the names added go in one place.
    std::string changed();

private:
    QString nextSheetId() const;
    // A sheet element of the workbook's namespace with these attributes (already escaped)
    // and its relationship id.
    QString sheetElement(const QString& attributes, const QString& relationshipId) const;

    PartXml m_xml;
    QString m_prefix;
    // The root's prefix for the relationships namespace, with its colon; empty when the root
    // declares none (a new sheet element then declares its own).
    QString m_relationshipsPrefix;
    std::vector<Sheet> m_sheets;
    std::vector<DefinedName> m_names;
    int m_activeTab = 0;
    qsizetype m_sheetsClose = -1;
    qsizetype m_namesClose = -1;     // -1: the part has no definedNames
    qsizetype m_namesTagStart = -1;  // its start tag, for one that closes itself
    qsizetype m_namesTagEnd = -1;
    bool m_namesSelfClosed = false;
    qsizetype m_namesPlace = -1;  // where a definedNames element would go
    QString m_addedNames;
    int m_addedSheets = 0;
};

}  // namespace vantrope
