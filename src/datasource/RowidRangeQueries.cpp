/*
 * Splits the reading of one table into consecutive rowid ranges, each a query of its own. Planner
 * puts small questions to the database: how SQLite would scan the table, whether it is a table at
 * all, which name reaches its rowid, and the lowest and highest rowid. rowidRangeQueries asks them
 * in that order, cuts the span into near-equal parts and confirms the plan of the first part. Any
 * answer that does not fit ends in an empty list.
 */
#include "datasource/RowidRangeQueries.h"

#include <QStringList>
#include <optional>

#include "datasource/Connection.h"
#include "datasource/Recordset.h"

namespace vantrope {

namespace {

struct Span {
    qint64 first;
    qint64 last;
};

class Planner {
public:
    Planner(Connection& connection, const QString& table)
        : m_connection(connection), m_table(table) {}

    // Gives the detail text of the plan when it has exactly one step. A view over a join or a
    // union takes several, and such a query cannot be cut by one table's rowid.
    std::optional<QString> plan(const QString& query) {
        Recordset steps;
        open(steps, QStringLiteral("EXPLAIN QUERY PLAN ") + query);
        QStringList details;
        for (; !steps.Eof(); steps.MoveNext()) {
            details << QString::fromUtf8(steps.Fields(3).Value().bytes);
        }
        if (details.size() != 1) {
            return std::nullopt;
        }
        return details.front();
    }

    // Takes the name out of its identifier quotes and quotes it again as a string literal:
    // "a""b'c" becomes a"b'c and then 'a"b''c'. The plan alone does not settle this, since a
    // simple view can show the same plain scan as the table under it.
    bool isTable() {
        Recordset type;
        QString name = m_table.mid(1, m_table.size() - 2)
                           .replace(QStringLiteral("\"\""), QStringLiteral("\""));
        name.replace(QLatin1Char('\''), QStringLiteral("''"));
        open(type, QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE type = 'table' "
                                  "AND name = '%1' COLLATE NOCASE")
                       .arg(name));
        return type.Fields(0).Value().integer == 1;
    }

    // A name of the rowid that no column takes.
    std::optional<QString> rowidName() {
        Recordset columns;
        // LIMIT 0 yields the column names without reading a row.
        open(columns, QStringLiteral("SELECT * FROM ") + m_table + QStringLiteral(" LIMIT 0"));
        for (const QString& candidate :
             {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}) {
            bool taken = false;
            for (int k = 0; k < columns.FieldCount(); ++k) {
                taken =
                    taken || columns.Fields(k).Name().compare(candidate, Qt::CaseInsensitive) == 0;
            }
            if (!taken) {
                return candidate;
            }
        }
        return std::nullopt;
    }

    std::optional<Span> span(const QString& rowid) {
        // Both texts go into one arg call, so a "%1" inside the table's name is not taken for a
        // placeholder.
        Recordset ends;
        // Each end on its own looks up one end of the tree; min and max together would scan it.
        open(ends, QStringLiteral("SELECT (SELECT min(%1) FROM %2), (SELECT max(%1) FROM %2)")
                       .arg(rowid, m_table));
        const FieldValue first = ends.Fields(0).Value();
        const FieldValue last = ends.Fields(1).Value();
        // For an empty table min and max are NULL, so there is no span to divide.
        if (first.kind != FieldValue::Kind::Integer || last.kind != FieldValue::Kind::Integer) {
            return std::nullopt;
        }
        return Span{first.integer, last.integer};
    }

private:
    // Forward-only, so that no query is run a second time to count its rows.
    void open(Recordset& recordset, const QString& query) {
        recordset.Open(query, m_connection, CursorType::ForwardOnly, LockType::ReadOnly);
    }

    Connection& m_connection;
    const QString& m_table;
};

}  // namespace

std::vector<QString> rowidRangeQueries(Connection& connection, const QString& quotedTable,
                                       int ranges, qint64 minRowsPerRange) {
    try {
        Planner planner(connection, quotedTable);
        const QString whole = QStringLiteral("SELECT * FROM ") + quotedTable;
        const std::optional<QString> wholePlan = planner.plan(whole);
        // A plain scan of the table's own tree gives its rows in rowid order.
        if (!wholePlan || !wholePlan->startsWith(QStringLiteral("SCAN ")) ||
            wholePlan->contains(QStringLiteral("INDEX")) || !planner.isTable()) {
            return {};
        }
        const std::optional<QString> rowid = planner.rowidName();
        if (!rowid) {
            return {};
        }
        const std::optional<Span> span = planner.span(*rowid);
        if (!span) {
            return {};
        }
        // In 128 bits because rowids may span the whole signed 64-bit range, where the width, and
        // even more width * i, would overflow qint64.
        const __int128 width = __int128(span->last) - span->first + 1;
        // The width counts rowids, gaps included, not rows. Rowids 1 to 1000 with 4 ranges wanted
        // and at least 300 each give min(4, 3) = 3.
        const qint64 count =
            std::min<__int128>(ranges, width / std::max<qint64>(minRowsPerRange, 1));
        if (count < 2) {
            return {};
        }
        std::vector<QString> queries;
        // The upper bound of one range and the lower bound of the next come from the same formula,
        // so no rowid is missed or read twice. With rowids 1 to 1000 and 4 ranges the cuts are
        // 251, 501 and 751. The first range has no lower bound and the last no upper one.
        for (qint64 i = 0; i < count; ++i) {
            QStringList bounds;
            if (i > 0) {
                bounds << QStringLiteral("%1 >= %2")
                              .arg(*rowid,
                                   QString::number(qint64(span->first + width * i / count)));
            }
            if (i + 1 < count) {
                bounds << QStringLiteral("%1 < %2").arg(
                    *rowid, QString::number(qint64(span->first + width * (i + 1) / count)));
            }
            queries.push_back(whole + QStringLiteral(" WHERE ") +
                              bounds.join(QStringLiteral(" AND ")));
        }
        // Each range is found in the table's own tree, not read through an index.
        const std::optional<QString> rangePlan = planner.plan(queries.front());
        if (!rangePlan || !rangePlan->contains(QStringLiteral("USING INTEGER PRIMARY KEY"))) {
            return {};
        }
        // A table without a rowid ends up here, since the query for its span names a column it
        // does not have.
        return queries;
    } catch (...) {
        return {};
    }
}

}  // namespace vantrope
