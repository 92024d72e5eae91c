#pragma once

#include <QString>
#include <optional>

namespace vantrope {

// A name as an SQL quoted identifier: in double quotes, each double quote in it doubled.
QString quotedIdentifier(QString name);

// The query an entry of the list is read with: its own, or for a table (or view) every column
// of every row of it, in the order the database gives them.
QString entryQuery(const QString& name, const std::optional<QString>& query);

}  // namespace vantrope
