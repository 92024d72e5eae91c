/*
 * Turns the columns named on the command line into settings on the ticked entries of a
 * TableSelection. Each given name is first parsed into its possible meanings, and each meaning is
 * looked up among the columns that the entries' queries report. A choice passes only if all its
 * meanings together lead to a single column. The kinds are written to the list in a last step,
 * after every choice has passed, so a refused command line leaves the list unchanged.
 */
#include "cli/ColumnChoices.h"

#include <QStringList>
#include <algorithm>
#include <vector>

#include "cli/TableSelection.h"
#include "core/Error.h"
#include "core/VisibleText.h"
#include "datasource/Connection.h"
#include "datasource/ConnectionString.h"
#include "datasource/QueryCheck.h"
#include "export/EntryQuery.h"

namespace vantrope::cli {

namespace {

// One way of reading a choice's name: a column of the table (none: of any entry).
struct Meaning {
    // No table and an empty one differ: "x" leaves this unset and searches every entry, while ".x"
    // also yields a reading with an empty table name.
    std::optional<QString> table;
    QString column;
};

// A quoted identifier from `at`, which holds its opening quote; moves at past the closing one.
std::optional<QString> quotedPart(const QString& text, qsizetype& at) {
    QString part;
    for (++at; at < text.size(); ++at) {
        if (text.at(at) == QLatin1Char('"')) {
            // A doubled quote stands for one and does not end the part: "say ""hi""" is read as
            // say "hi".
            if (at + 1 < text.size() && text.at(at + 1) == QLatin1Char('"')) {
                part += QLatin1Char('"');
                ++at;
                continue;
            }
            ++at;
            return part;
        }
        part += text.at(at);
    }
    return std::nullopt;  // no closing quote
}

// Without quotes, every dot may part the table from the column, or be the column's own:
// each reading is a meaning. With quotes, PART or PART.PART, each part quoted or bare.
std::vector<Meaning> meaningsOf(const QString& given) {
    std::vector<Meaning> meanings;
    if (!given.contains(QLatin1Char('"'))) {
        meanings.push_back({std::nullopt, given});
        // For a.b.c the readings are the column a.b.c of any entry, the column b.c of table a, and
        // the column c of table a.b.
        for (qsizetype dot = given.indexOf(QLatin1Char('.')); dot >= 0;
             dot = given.indexOf(QLatin1Char('.'), dot + 1)) {
            meanings.push_back({given.left(dot), given.mid(dot + 1)});
        }
        return meanings;
    }
    QStringList parts;
    qsizetype at = 0;
    for (;;) {
        if (at < given.size() && given.at(at) == QLatin1Char('"')) {
            const std::optional<QString> part = quotedPart(given, at);
            if (!part) {
                return {};
            }
            parts << *part;
        } else {
            const qsizetype end = given.indexOf(QLatin1Char('.'), at);
            const QString part = given.mid(at, end < 0 ? -1 : end - at);
            // A quote may only open a part, so a"b does not parse; the empty result tells the
            // caller so.
            if (part.contains(QLatin1Char('"'))) {
                return {};
            }
            parts << part;
            at = end < 0 ? given.size() : end;
        }
        if (at >= given.size()) {
            break;
        }
        // After a part only a dot may follow, and only once: "a"b and "a".b.c are both refused.
        if (given.at(at) != QLatin1Char('.') || parts.size() == 2) {
            return {};
        }
        ++at;
    }
    if (parts.size() == 1) {
        meanings.push_back({std::nullopt, parts.at(0)});
    } else {
        meanings.push_back({parts.at(0), parts.at(1)});
    }
    return meanings;
}

QString shown(const QString& name) {
    return QLatin1Char('"') + visibleText(name, Escape::ControlsAndBackslashes) + QLatin1Char('"');
}

QString optionOf(ColumnKind kind) {
    return kind == ColumnKind::Text ? QStringLiteral("--text") : QStringLiteral("--date");
}

struct Entry {
    int position;
    QString name;
    QStringList columns;
};

// Points into the vector of entries, which must not grow or move while matches are in use.
// Comparing addresses keeps two entries of the same name apart.
struct Match {
    const Entry* entry;
    QString column;
    bool operator==(const Match& other) const {
        return entry == other.entry && column == other.column;
    }
};

std::vector<Match> matchesOf(const std::vector<Entry>& entries, const Meaning& meaning) {
    std::vector<Match> matches;
    QStringList names;
    for (const Entry& entry : entries) {
        names << entry.name;
    }
    // All the names go in together, so that an exact name can win over one that differs only in
    // case.
    const QList<qsizetype> tables =
        meaning.table ? namesMatching(names, *meaning.table) : QList<qsizetype>();
    for (qsizetype i = 0; i < qsizetype(entries.size()); ++i) {
        if (meaning.table && !tables.contains(i)) {
            continue;
        }
        const Entry& entry = entries[std::size_t(i)];
        for (const qsizetype column : namesMatching(entry.columns, meaning.column)) {
            matches.push_back({&entry, entry.columns.at(column)});
        }
    }
    return matches;
}

// Entries without a tick are left out, so a column found only there counts as not exported.
// Positions in the list start at 1.
std::vector<Entry> tickedEntries(const Connection& connection, const TableSelection& list) {
    std::vector<Entry> entries;
    for (int position = 1; position <= list.count(); ++position) {
        if (!list.isTicked(position)) {
            continue;
        }
        const QString name = list.text(position);
        QStringList columns;
        try {
            columns = queryColumnNames(connection, entryQuery(name, list.query(position)));
        } catch (const Error&) {
            // A view that cannot be read has no columns to choose; the export reports it.
        }
        entries.push_back({position, name, columns});
    }
    return entries;
}

}  // namespace

std::optional<QString> chooseColumnKinds(const QString& databasePath,
                                         const QList<ColumnChoice>& choices, TableSelection& list) {
    // Without choices the database is not opened at all.
    if (choices.isEmpty()) {
        return std::nullopt;
    }
    std::vector<Entry> entries;
    try {
        // The connection lives only inside this block; the entries keep names and columns of their
        // own for the matching below.
        Connection connection;
        connection.Open(BuildConnectionString(databasePath));
        entries = tickedEntries(connection, list);
    } catch (const Error& error) {
        return QStringLiteral("The columns to export cannot be read.\n") + error.description();
    }
    std::vector<std::pair<Match, ColumnKind>> chosen;
    for (const ColumnChoice& choice : choices) {
        const QString option = optionOf(choice.kind) + QLatin1Char(' ') + shown(choice.given);
        const std::vector<Meaning> meanings = meaningsOf(choice.given);
        if (meanings.empty()) {
            return QStringLiteral(
                       "%1: name a column as COLUMN or TABLE.COLUMN, a name with a dot "
                       "or a quote in double quotes as in SQL (\"a.b\", \"say \"\"hi\"\"\").")
                .arg(option);
        }
        std::vector<Match> matches;
        for (const Meaning& meaning : meanings) {
            for (const Match& match : matchesOf(entries, meaning)) {
                // Different readings, or a query that returns the same column name twice, can
                // reach the same column; that is no ambiguity, so it counts once.
                if (std::find(matches.begin(), matches.end(), match) == matches.end()) {
                    matches.push_back(match);
                }
            }
        }
        if (matches.empty()) {
            return QStringLiteral("%1: no table or query exported has that column.").arg(option);
        }
        // If one entry has a column a.b and a table a has a column b, the bare a.b matches both
        // and is refused; "a"."b" picks the second.
        if (matches.size() > 1) {
            QStringList where;
            for (const Match& match : matches) {
                where << shown(match.entry->name) + QLatin1Char('.') + shown(match.column);
            }
            return QStringLiteral("%1 names more than one column: %2. Name one as TABLE.COLUMN.")
                .arg(option, where.join(QStringLiteral(", ")));
        }
        const Match& match = matches.front();
        // Repeating a column with the same kind passes. The comparison is by resolved column, so
        // --text id and --date orders.id conflict when both mean the same one.
        for (const auto& [earlier, kind] : chosen) {
            if (earlier == match && kind != choice.kind) {
                return QStringLiteral("The column %1 of %2 is given both --text and --date.")
                    .arg(shown(match.column), shown(match.entry->name));
            }
        }
        chosen.emplace_back(match, choice.kind);
    }
    for (const auto& [match, kind] : chosen) {
        list.chooseColumnKind(match.entry->position, match.column, kind);
    }
    return std::nullopt;
}

}  // namespace vantrope::cli
