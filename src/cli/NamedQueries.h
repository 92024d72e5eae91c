#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace vantrope::cli {

// A query of the command line and the name of its sheet.
struct NamedQuery {
    QString name;
    QString query;
};

// "NAME=QUERY": the name is what comes before the first "=", without the blanks around it.
// Throws Error when there is no "=" or no name.
NamedQuery parseNamedQuery(const QString& text);

// A file of queries, read as UTF-8: each starts on a line of its own as NAME=QUERY, and a line
// that starts with a blank (a space or a tab) goes on with the query above it, so a long query
// can be laid out over many lines. Empty lines and lines that start with "#" are skipped.
// Throws Error naming the file (and the line) when it cannot be read or a line is neither.
QList<NamedQuery> readQueryFile(const QString& path);

// Why one of the queries cannot be exported from the database, or nullopt when each is one
// statement that only reads, returns columns and has no parameters. Prepares them on a
// read-only connection of its own and runs none.
std::optional<QString> queryRefusal(const QString& databasePath, const QList<NamedQuery>& queries);

}  // namespace vantrope::cli
