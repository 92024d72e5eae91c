/*
 * Builds an entry's SQL; a table named a"b is read from "a""b".
 */
#include "export/EntryQuery.h"

namespace vantrope {

QString quotedIdentifier(QString name) {
    name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString entryQuery(const QString& name, const std::optional<QString>& query) {
    // A query that is present but empty is still returned.
    return query.value_or(QStringLiteral("SELECT * FROM ") + quotedIdentifier(name));
}

}  // namespace vantrope
