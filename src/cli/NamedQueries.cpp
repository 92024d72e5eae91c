/*
 * Turns query text from the command line or a file into pairs of name and query, and has them
 * checked against the database. readQueryFile hands each starting line to parseNamedQuery and
 * joins the lines that go on to the last pair. The two parsers throw Error, whereas queryRefusal
 * catches it and returns the reason as text.
 */
#include "cli/NamedQueries.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>

#include "core/Error.h"
#include "datasource/Connection.h"
#include "datasource/ConnectionString.h"
#include "datasource/QueryCheck.h"

namespace vantrope::cli {

namespace {

// 16 times 1,048,576, or 16,777,216 bytes; a file of exactly this size is still accepted.
constexpr qint64 kMaxQueryFileBytes = qint64(16) << 20;

bool startsWithBlank(const QString& line) {
    return line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'));
}

}  // namespace

NamedQuery parseNamedQuery(const QString& text) {
    // Only the first "=" divides, so "Big=SELECT * FROM t WHERE a=1" gives the name "Big" and
    // keeps "a=1" in the query. The query is not trimmed and may be empty; judging it is left to
    // checkQuery.
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0) {
        throw Error(QStringLiteral("A query is given as NAME=QUERY; \"=\" is missing in \"%1\".")
                        .arg(text));
    }
    NamedQuery named{text.left(equals).trimmed(), text.mid(equals + 1)};
    if (named.name.isEmpty()) {
        throw Error(
            QStringLiteral("The query \"%1\" has no name before its \"=\".").arg(named.query));
    }
    return named;
}

QList<NamedQuery> readQueryFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("The query file \"%1\" cannot be read: %2")
                        .arg(path, file.errorString()));
    }
    // A pipe is fine (a shell's <(...)), and is read to its end, which may take many reads; one
    // without end is not: /dev/zero stops here too.
    QByteArray bytes;
    // Each read asks for at most one byte beyond the limit in total. That extra byte is what tells
    // a file that is too large from one that just fits, without reading further.
    while (bytes.size() <= kMaxQueryFileBytes) {
        const QByteArray chunk = file.read(kMaxQueryFileBytes + 1 - bytes.size());
        if (chunk.isEmpty()) {
            break;  // the end, or a failure that the error says
        }
        bytes += chunk;
    }
    if (file.error() != QFileDevice::NoError) {
        throw Error(QStringLiteral("The query file \"%1\" cannot be read: %2")
                        .arg(path, file.errorString()));
    }
    if (bytes.size() > kMaxQueryFileBytes) {
        throw Error(QStringLiteral("The query file \"%1\" is larger than %2 MiB, more than "
                                   "queries take.")
                        .arg(path)
                        .arg(kMaxQueryFileBytes >> 20));
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The bytes are decoded in one piece, so a character split between two reads does no harm.
    // hasError() has an answer only after this call.
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        throw Error(QStringLiteral("The query file \"%1\" is not UTF-8 text.").arg(path));
    }
    QList<NamedQuery> queries;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        // Tested before the leading blank, so a line of spaces is skipped and not added to a
        // query. Such a line does not end the query either. "#" counts only in the first column:
        // after a blank it is query text.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        try {
            if (!startsWithBlank(line)) {
                queries << parseNamedQuery(line);
            } else if (!queries.isEmpty()) {
                // The line break is kept, so an SQL comment begun with "--" ends with its own line
                // and does not swallow the next one.
                queries.last().query += QLatin1Char('\n') + line;
            } else {
                throw Error(QStringLiteral(
                    "The line starts with a blank, which goes on with a query, but no "
                    "NAME=QUERY comes before it."));
            }
        } catch (const Error& error) {
            // Adds the place to errors from parseNamedQuery as well as the one thrown above; i
            // counts from 0, lines from 1.
            throw Error(
                QStringLiteral("%1, line %2: %3").arg(path).arg(i + 1).arg(error.description()));
        }
    }
    return queries;
}

// Stops at the first query that is refused, so one reason is returned even if several are bad.
// Without queries no connection is opened.
std::optional<QString> queryRefusal(const QString& databasePath, const QList<NamedQuery>& queries) {
    if (queries.isEmpty()) {
        return std::nullopt;
    }
    Connection connection;
    try {
        connection.Open(BuildConnectionString(databasePath));
    } catch (const Error& error) {
        return QStringLiteral("Could not connect.\n") + error.description();
    }
    for (const NamedQuery& named : queries) {
        try {
            checkQuery(connection, named.query);
        } catch (const Error& error) {
            return QStringLiteral("The query \"%1\" cannot be exported.\n%2")
                .arg(named.name, error.description());
        }
    }
    return std::nullopt;
}

}  // namespace vantrope::cli
