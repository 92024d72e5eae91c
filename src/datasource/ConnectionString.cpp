/*
 * Writes connection strings and reads them back. Parsing moves one position through the text: the
 * loop skips separators, readPair takes a pair and leaves the position behind it, and the loop
 * keeps the first value of the keys it knows. Driver and database are checked only after the whole
 * text is read, so a malformed pair anywhere is reported before a missing driver. Writing and
 * reading mirror each other, so a path with semicolons or braces comes back unchanged.
 */
#include "datasource/ConnectionString.h"

#include "core/Error.h"

namespace vantrope {

namespace {

// An opening brace counts too, since readPair takes a value that starts with one as braced.
bool needsBraces(const QString& value) {
    return value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{')) ||
           value.contains(QLatin1Char('}'));
}

// Turns a}b into {a}}b}. An opening brace inside needs no doubling, because readPair treats it
// there as plain text.
QString bracedValue(QString value) {
    value.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + value + QLatin1Char('}');
}

struct Pair {
    QString key;
    QString value;
};

// Reads one "key=value" pair starting at pos and leaves pos after its ";" (or at the end).
Pair readPair(const QString& text, qsizetype& pos) {
    const qsizetype equals = text.indexOf(QLatin1Char('='), pos);
    const qsizetype semicolon = text.indexOf(QLatin1Char(';'), pos);
    // A semicolon ahead of the equals sign means that this piece has none of its own: in
    // "abc;Timeout=5" the error quotes abc.
    if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
        const qsizetype end = semicolon < 0 ? text.size() : semicolon;
        throw Error(
            QStringLiteral("The connection string is malformed: \"%1\" is no key=value pair.")
                .arg(text.mid(pos, end - pos)));
    }
    Pair pair;
    pair.key = text.mid(pos, equals - pos).trimmed();
    pos = equals + 1;

    // The semicolon found above may lie inside the braces, so this branch looks for the end of the
    // value itself.
    if (pos < text.size() && text.at(pos) == QLatin1Char('{')) {
        // A braced value runs to the first "}" that is not doubled.
        for (++pos;; ++pos) {
            if (pos >= text.size()) {
                throw Error(
                    QStringLiteral("The connection string is malformed: the value of %1 lacks "
                                   "its closing brace.")
                        .arg(pair.key));
            }
            const QChar c = text.at(pos);
            if (c == QLatin1Char('}')) {
                // Two closing braces stand for one: this step and the loop's own pass over both,
                // so {a}}b} gives a}b.
                if (pos + 1 < text.size() && text.at(pos + 1) == QLatin1Char('}')) {
                    pair.value += c;
                    ++pos;
                    continue;
                }
                ++pos;
                break;
            }
            pair.value += c;
        }
        while (pos < text.size() && text.at(pos) == QLatin1Char(' ')) {
            ++pos;
        }
        if (pos < text.size() && text.at(pos) != QLatin1Char(';')) {
            throw Error(
                QStringLiteral("The connection string is malformed: text follows the braced "
                               "value of %1.")
                    .arg(pair.key));
        }
    } else {
        const qsizetype end = semicolon < 0 ? text.size() : semicolon;
        pair.value = text.mid(pos, end - pos);  // as written: a path may begin or end in blanks
        pos = end;
    }
    // Both branches stop at a semicolon or at the end of the text.
    if (pos < text.size()) {
        ++pos;  // the ";"
    }
    return pair;
}

// Blanks around the number are allowed and 0 is valid; a number too large for int fails just as a
// word does.
int parseTimeout(const QString& value) {
    bool ok = false;
    const int timeout = value.trimmed().toInt(&ok);
    if (!ok || timeout < 0) {
        throw Error(QStringLiteral("The connection string's Timeout \"%1\" is not a number of "
                                   "milliseconds.")
                        .arg(value));
    }
    return timeout;
}

}  // namespace

// Only the path varies: a;b.db is written as Database={a;b.db}, while a plain path goes in as it
// is.
QString BuildConnectionString(const QString& databasePath) {
    return QStringLiteral("DRIVER=SQLite3 ODBC Driver;Database=") +
           (needsBraces(databasePath) ? bracedValue(databasePath) : databasePath) +
           QStringLiteral(";LongNames=0;Timeout=1000;NoTXN=0;SyncPragma=NORMAL;StepAPI=0;");
}

ConnectionOptions ParseConnectionString(const QString& connectionString) {
    ConnectionOptions options;
    bool haveDriver = false;
    bool haveDatabase = false;
    bool haveTimeout = false;
    qsizetype pos = 0;
    while (pos < connectionString.size()) {
        if (connectionString.at(pos) == QLatin1Char(';') ||
            connectionString.at(pos) == QLatin1Char(' ')) {
            ++pos;  // empty pair
            continue;
        }
        // readPair either throws or consumes at least an equals sign, so the loop is sure to end.
        Pair pair = readPair(connectionString, pos);
        // As with ODBC drivers, the first occurrence of a key counts.
        if (pair.key.compare(QLatin1String("DRIVER"), Qt::CaseInsensitive) == 0) {
            if (!haveDriver) {
                options.driver = std::move(pair.value);
                haveDriver = true;
            }
        } else if (pair.key.compare(QLatin1String("Database"), Qt::CaseInsensitive) == 0) {
            if (!haveDatabase) {
                options.database = std::move(pair.value);
                haveDatabase = true;
            }
        } else if (pair.key.compare(QLatin1String("Timeout"), Qt::CaseInsensitive) == 0) {
            // A repeated Timeout is not even parsed, so a bad second value does no harm.
            if (!haveTimeout) {
                options.timeoutMs = parseTimeout(pair.value);
                haveTimeout = true;
            }
        }
        // LongNames, NoTXN, SyncPragma, StepAPI and unknown keys change nothing for a reader.
    }

    if (!haveDriver) {
        throw Error(QStringLiteral("The connection string names no driver."));
    }
    // Case and outer blanks of the driver's name are forgiven here; the result then carries the
    // one fixed spelling.
    if (options.driver.trimmed().compare(QLatin1String(kDriverName), Qt::CaseInsensitive) != 0) {
        throw Error(QStringLiteral("The driver \"%1\" is not available; only \"%2\" is.")
                        .arg(options.driver, QLatin1String(kDriverName)));
    }
    options.driver = QLatin1String(kDriverName);
    // An empty first Database counts as the first occurrence, so a later one with a path does not
    // replace it. The name is not trimmed.
    if (options.database.isEmpty()) {
        throw Error(QStringLiteral("The connection string names no database file."));
    }
    return options;
}

}  // namespace vantrope
