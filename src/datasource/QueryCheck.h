#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct sqlite3_stmt;

namespace vantrope {

class Connection;

// A query whose rows are read is one statement that only reads (sqlite3_stmt_readonly), returns
// columns and has no parameters, since nothing binds them. Prepares sql on the open connection
// into *statement, refusing anything else with an Error that says why (after finalizing it);
// returns the length of the statement's own text, without what follows it.
qsizetype prepareQuery(const Connection& connection, const QByteArray& sql,
                       sqlite3_stmt** statement);

// The same check without running anything: throws Error when the query could not be read.
void checkQuery(const Connection& connection, const QString& query);

// The names of the columns a query returns, as its record set names its fields; checked as
// checkQuery checks it, nothing run.
QStringList queryColumnNames(const Connection& connection, const QString& query);

}  // namespace vantrope
