/*
 * Compiles a query without running it and refuses what is not a single, reading, parameterless
 * statement with result columns. prepareQuery does the work and hands the compiled statement to
 * its caller; queryColumnNames reads the column names from it and frees it, and checkQuery is the
 * same call with the names dropped. Refusals are thrown as Error.
 */
#include "datasource/QueryCheck.h"

#include <sqlite3.h>

#include <QStringList>
#include <memory>

#include "core/Error.h"
#include "datasource/Connection.h"
#include "datasource/ConnectionImpl.h"

namespace vantrope {

namespace {

// A second statement would run unseen, so only comments and blanks may follow the first.
bool onlyOneStatement(sqlite3* db, const char* tail, const char* end) {
    // SQLite compiles a comment or blanks to a null statement without an error, so anything else,
    // even text that does not parse, counts as a second statement.
    while (tail != nullptr && tail < end) {
        sqlite3_stmt* extra = nullptr;
        const char* next = nullptr;
        const int rc = sqlite3_prepare_v2(db, tail, int(end - tail), &extra, &next);
        sqlite3_finalize(extra);
        if (rc != SQLITE_OK || extra != nullptr) {
            return false;
        }
        // No progress means nothing is left to compile; without this the loop would not end.
        if (next == tail) {
            break;
        }
        tail = next;
    }
    return true;
}

QString parameterNames(sqlite3_stmt* statement) {
    QStringList names;
    // Parameters count from 1, and the count is the highest index: a query with only ?5 lists "?,
    // ?, ?, ?, ?5".
    for (int i = 1; i <= sqlite3_bind_parameter_count(statement); ++i) {
        const char* const name = sqlite3_bind_parameter_name(statement, i);
        names << (name != nullptr ? QString::fromUtf8(name) : QStringLiteral("?"));
    }
    return names.join(QStringLiteral(", "));
}

void checkStatement(sqlite3_stmt* statement) {
    if (sqlite3_stmt_readonly(statement) == 0) {
        throw Error(
            QStringLiteral("The statement would write to the database; a query may only read it."));
    }
    // This also stops BEGIN, which SQLite reports as read-only but which has no columns.
    if (sqlite3_column_count(statement) == 0) {
        throw Error(QStringLiteral("The statement returns no records."));
    }
    if (sqlite3_bind_parameter_count(statement) > 0) {
        throw Error(QStringLiteral("The query has parameters (%1), which nothing gives a value; "
                                   "write the values into the query.")
                        .arg(parameterNames(statement)));
    }
}

}  // namespace

// On success the caller owns *statement and must finalize it; on a throw there is nothing to free.
// The result is the offset in bytes just past the first statement: 9 for "SELECT 1; -- x".
qsizetype prepareQuery(const Connection& connection, const QByteArray& sql,
                       sqlite3_stmt** statement) {
    const ConnectionImpl& database = connection.impl();
    if (database.db == nullptr) {
        throw Error(QStringLiteral("The connection is not open."));
    }
    if (sql.contains('\0')) {
        // SQLite reads a statement up to a NUL only: what follows would go unseen.
        throw Error(QStringLiteral("The query holds a NUL character."));
    }
    const char* const end = sql.constData() + sql.size();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(database.db, sql.constData(), int(sql.size()), statement, &tail) !=
        SQLITE_OK) {
        database.throwLastError();
    }
    try {
        // Blanks or comments alone compile to null, which must be caught before checkStatement
        // uses the statement.
        if (*statement == nullptr) {
            throw Error(QStringLiteral("The query is empty."));
        }
        if (!onlyOneStatement(database.db, tail, end)) {
            throw Error(QStringLiteral("The query holds more than one statement."));
        }
        checkStatement(*statement);
    } catch (...) {
        // Finalizing null does nothing, so the empty query may pass through here too.
        sqlite3_finalize(*statement);
        *statement = nullptr;
        throw;
    }
    return tail - sql.constData();
}

void checkQuery(const Connection& connection, const QString& query) {
    queryColumnNames(connection, query);
}

QStringList queryColumnNames(const Connection& connection, const QString& query) {
    sqlite3_stmt* prepared = nullptr;
    prepareQuery(connection, query.toUtf8(), &prepared);
    // Takes over the statement at once, so that it is freed even if building the list throws.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(prepared,
                                                                          sqlite3_finalize);
    QStringList names;
    for (int i = 0; i < sqlite3_column_count(prepared); ++i) {
        names << QString::fromUtf8(sqlite3_column_name(prepared, i));
    }
    return names;
}

}  // namespace vantrope
