/*
 * Keeps the list of tables and queries to export in four parallel lists, in which one index
 * describes one entry. Callers use positions from 1, which checkPosition() tests before an access,
 * while namesMatching() and the lists count from 0. Tables arrive unticked through addItem() and
 * are ticked by name or all at once; queries are appended already ticked.
 */
#include "cli/TableSelection.h"

#include "core/Error.h"

namespace vantrope::cli {

namespace {
bool equalsIgnoringAsciiCase(const QString& a, const QString& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a.at(i);
        QChar y = b.at(i);
        // Both characters must be ASCII before they are folded, so "Ä" and "ä" stay different, and
        // a character beyond ASCII whose lower case is an ASCII letter does not match that letter.
        if (x.unicode() < 128 && y.unicode() < 128) {
            x = x.toLower();
            y = y.toLower();
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}
}  // namespace

// With the names "Items" and "items", wanted "items" gives index 1 alone, "ITEMS" gives 0 and 1,
// and an unknown name gives an empty list.
QList<qsizetype> namesMatching(const QStringList& names, const QString& wanted) {
    const qsizetype exact = names.indexOf(wanted);
    if (exact >= 0) {
        return {exact};
    }
    QList<qsizetype> found;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (equalsIgnoringAsciiCase(names.at(i), wanted)) {
            found << i;
        }
    }
    return found;
}

void TableSelection::clear() {
    m_names.clear();
    m_ticked.clear();
    m_queries.clear();
    m_columnKinds.clear();
}

// All four lists grow together here and in addQuery(), which keeps their indexes in step. The
// empty query marks the entry as a table.
void TableSelection::addItem(const QString& text) {
    m_names << text;
    m_ticked.push_back(false);
    m_queries.emplace_back();
    m_columnKinds.emplace_back();
}

int TableSelection::count() const {
    return int(m_names.size());
}

void TableSelection::checkPosition(int position) const {
    if (position < 1 || position > count()) {
        throw Error(QStringLiteral("There is no table at list position %1.").arg(position));
    }
}

bool TableSelection::isTicked(int position) const {
    checkPosition(position);
    return m_ticked[std::size_t(position - 1)];
}

QString TableSelection::text(int position) const {
    checkPosition(position);
    return m_names.at(position - 1);
}

std::optional<QString> TableSelection::query(int position) const {
    checkPosition(position);
    return m_queries[std::size_t(position - 1)];
}

void TableSelection::tickAll() {
    m_ticked.assign(m_ticked.size(), true);
}

// On false no tick has changed. The index found counts from 0, so it is used without subtracting
// 1.
bool TableSelection::tick(const QString& name) {
    const QList<qsizetype> found = namesMatching(m_names, name);
    if (found.size() != 1) {
        return false;  // none, or ambiguous
    }
    m_ticked[std::size_t(found.constFirst())] = true;
    return true;
}

// Only ticked entries are compared, so a table that is not exported does not block its name;
// tables therefore have to be ticked before queries are added. The comparison ignores case beyond
// ASCII as well, unlike tick().
bool TableSelection::addQuery(const QString& name, const QString& query) {
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        if (m_ticked[std::size_t(i)] && m_names.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            return false;
        }
    }
    m_names << name;
    m_ticked.push_back(true);
    m_queries.emplace_back(query);
    m_columnKinds.emplace_back();
    return true;
}

ColumnKindChoices TableSelection::columnKinds(int position) const {
    checkPosition(position);
    return m_columnKinds[std::size_t(position - 1)];
}

// The column name is stored as given, without a check that the entry has such a column.
void TableSelection::chooseColumnKind(int position, const QString& column, ColumnKind kind) {
    checkPosition(position);
    m_columnKinds[std::size_t(position - 1)].insert(column, kind);
}

}  // namespace vantrope::cli
