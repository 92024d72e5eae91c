#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "datasource/TableListTarget.h"
#include "export/ExportPorts.h"

namespace vantrope::cli {

// The positions in names of the name that SQLite takes `wanted` for: the exact name, else every
// name that differs from it only in ASCII case (more than one: ambiguous).
QList<qsizetype> namesMatching(const QStringList& names, const QString& wanted);

// The exporter's table list: filled by the table listing like the wizard's list, ticked from
// the command line, followed by the command line's queries, and read by the export run.
class TableSelection final : public TableListTarget, public ExportTableList {
public:
    void clear() override;
    void addItem(const QString& text) override;

    int count() const override;
    bool isTicked(int position) const override;  // throws Error for a bad position
    QString text(int position) const override;   // throws Error for a bad position
    std::optional<QString> query(int position) const override;
    ColumnKindChoices columnKinds(int position) const override;

    const QStringList& names() const { return m_names; }
    void tickAll();
    // Ticks the entry of that name (the exact name, else the one name that differs only in
    // ASCII case, as SQLite itself matches names). False when no single entry matches.
    bool tick(const QString& name);
    // Appends a query's entry, ticked. False, adding nothing, when a ticked entry has that
    // name already, in any case, since their sheets would clash.
    bool addQuery(const QString& name, const QString& query);
    // The entry at that position (from 1) makes the column's cells of that kind.
    void chooseColumnKind(int position, const QString& column, ColumnKind kind);

private:
    void checkPosition(int position) const;

    QStringList m_names;
    std::vector<bool> m_ticked;
    std::vector<std::optional<QString>> m_queries;
    std::vector<ColumnKindChoices> m_columnKinds;
};

}  // namespace vantrope::cli
