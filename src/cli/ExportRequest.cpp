/*
 * Turns parsed command-line options into one ExportRequest, or throws a usage error at the first
 * thing that does not fit. ExportRequest::from() drives the helpers: the database name and the
 * option combinations are checked first, and the later steps rely on that. Options that may be
 * mixed, such as --sql with --sql-file, are merged back into the order in which they were typed.
 * The database itself is not opened, so whether tables and columns exist is left to the export.
 */
#include "cli/ExportRequest.h"

#include <QSet>
#include <utility>

#include "cli/CommandFailure.h"
#include "cli/ExporterOptions.h"
#include "cli/LocaleDateFormats.h"
#include "core/Error.h"
#include "core/VisibleText.h"
#include "spreadsheet/SheetNameRules.h"
#include "xlsx/values/NumberFormatCode.h"

namespace vantrope::cli {

namespace {

using enum ExporterOption;

QString databaseNamedOnce(const ExporterOptions& options) {
    const QStringList positional = options.positionalArguments();
    if (positional.isEmpty()) {
        throw CommandFailure::usage(QStringLiteral("Name the database file to export."));
    }
    // Given "a.db b.db c.db", the message lists what follows the first name: "also given: b.db
    // c.db".
    if (positional.size() > 1) {
        throw CommandFailure::usage(QStringLiteral("Name one database file only; also given: %1")
                                        .arg(positional.mid(1).join(QLatin1Char(' '))));
    }
    return positional.constFirst();
}

// The first broken rule is the one reported, so the order of the checks decides the message. For
// --add-to, --output and --open together, the user is told about --output and --open.
void checkCombinations(const ExporterOptions& options) {
    if (options.isSet(List) &&
        (options.isSet(Table) || options.isSet(Sql) || options.isSet(SqlFile) ||
         options.isSet(Output) || options.isSet(Open))) {
        throw CommandFailure::usage(QStringLiteral(
            "--list cannot be combined with --table, --sql, --sql-file, --output or --open."));
    }
    if ((options.isSet(Output) || options.isSet(AddTo)) && options.isSet(Open)) {
        throw CommandFailure::usage(QStringLiteral("%1 and --open cannot be used together.")
                                        .arg(options.isSet(Output) ? "--output" : "--add-to"));
    }
    if (options.isSet(List) && (options.isSet(AddTo) || options.isSet(Append))) {
        throw CommandFailure::usage(
            QStringLiteral("--list cannot be combined with --add-to or --append."));
    }
    if (options.isSet(AddTo) && options.isSet(Output)) {
        throw CommandFailure::usage(QStringLiteral(
            "--add-to names the output file itself; give either it or --output with --append."));
    }
    if (options.isSet(Append) && !options.isSet(Output)) {
        throw CommandFailure::usage(
            QStringLiteral("--append adds to the workbook that --output names; name it."));
    }
    // By now --append implies --output, so sheets to replace always come with an output file that
    // is to be extended.
    if (options.isSet(ReplaceSheet) && !options.isSet(AddTo) && !options.isSet(Append)) {
        throw CommandFailure::usage(QStringLiteral(
            "--replace-sheet replaces a sheet of the workbook that --add-to names; name it."));
    }
}

std::optional<QString> outputFileGiven(const ExporterOptions& options) {
    // checkCombinations() has refused --add-to together with --output, so choosing one here cannot
    // hide the other.
    const ExporterOption given = options.isSet(AddTo) ? AddTo : Output;
    if (!options.isSet(given)) {
        return std::nullopt;
    }
    const QStringList outputs = options.values(given);
    if (outputs.size() > 1) {
        throw CommandFailure::usage(QStringLiteral("Name one output file only."));
    }
    if (outputs.constFirst().isEmpty()) {
        throw CommandFailure::usage(QStringLiteral("The output file name is empty."));
    }
    // As given: the kernel, not the text, decides where ".." and links lead.
    return outputs.constFirst();
}

// The values of two options, each with its option, in the order they were given on the line.
QList<std::pair<ExporterOption, QString>> valuesInGivenOrder(const ExporterOptions& options,
                                                             ExporterOption first,
                                                             ExporterOption second) {
    const QStringList firstValues = options.values(first);
    const QStringList secondValues = options.values(second);
    // Each option has its own cursor into its values. For --sql A --sql-file F --sql B the lists
    // are [A, B] and [F], and the order Sql, SqlFile, Sql yields A, F, B. givenInOrder() must name
    // an option once for each of its values: fewer would drop the last values, more would read
    // past the list.
    qsizetype nextFirst = 0;
    qsizetype nextSecond = 0;
    QList<std::pair<ExporterOption, QString>> values;
    for (const ExporterOption option : options.givenInOrder()) {
        if (option == first) {
            values.append({option, firstValues.at(nextFirst++)});
        } else if (option == second) {
            values.append({option, secondValues.at(nextSecond++)});
        }
    }
    return values;
}

// --sql and --sql-file in the order they were given, each file's queries in its own order.
QList<NamedQuery> queriesInGivenOrder(const ExporterOptions& options) {
    QList<NamedQuery> queries;
    // A query that does not parse and a file that cannot be read both arrive as Error; rethrown as
    // a usage error, they also point the user to --help.
    try {
        for (const auto& [option, value] : valuesInGivenOrder(options, Sql, SqlFile)) {
            queries << (option == Sql ? QList<NamedQuery>{parseNamedQuery(value)}
                                      : readQueryFile(value));
        }
    } catch (const Error& error) {
        throw CommandFailure::usage(error.description());
    }
    return queries;
}

// --text and --date in the order given, each kept for what it names.
QList<ColumnChoice> columnChoicesGiven(const ExporterOptions& options) {
    // Nothing is checked against the database here; chooseColumnKinds() does that once the sheets
    // are selected.
    QList<ColumnChoice> choices;
    for (const auto& [option, value] : valuesInGivenOrder(options, Text, Date)) {
        choices << ColumnChoice{option == Text ? ColumnKind::Text : ColumnKind::Date, value};
    }
    return choices;
}

DateFormats dateFormatsGiven(const ExporterOptions& options) {
    if (!options.isSet(DateFormat)) {
        return DateFormats();
    }
    const QStringList codes = options.values(DateFormat);
    if (codes.size() > 1) {
        throw CommandFailure::usage(QStringLiteral("Give one date format only."));
    }
    const QString& code = codes.constFirst();
    // The word is matched exactly, in lower case, and before the format check, so it is never
    // judged as a format code.
    if (code == QLatin1String("locale")) {
        return localeDateFormats(localeForDates());
    }
    if (const auto problem = dateFormatCodeProblem(code)) {
        throw CommandFailure::usage(
            QStringLiteral("The date format \"%1\" would be refused by a spreadsheet program: %2")
                .arg(visibleText(code), *problem));
    }
    return DateFormats::uniform(code);
}

}  // namespace

ExportRequest ExportRequest::from(const ExporterOptions& options) {
    ExportRequest request;
    request.databasePath = databaseNamedOnce(options);
    // Must come before outputFileGiven() and the extending flag, which both take the combination
    // as already checked.
    checkCombinations(options);
    request.listing = options.isSet(List);
    request.outputFile = outputFileGiven(options);
    request.extending = options.isSet(AddTo) || options.isSet(Append);
    request.replacedSheets = options.values(ReplaceSheet);
    // Twice, as sheet names compare: "Data" and "data" are one sheet.
    QSet<QString> replaced;
    for (const QString& sheet : request.replacedSheets) {
        // Only the comparison uses the key; the request and the message keep the name as the user
        // typed it.
        const QString key = sheetNameKey(sheet);
        if (replaced.contains(key)) {
            throw CommandFailure::usage(
                QStringLiteral("--replace-sheet names \"%1\" twice.")
                    .arg(visibleText(sheet, Escape::ControlsAndBackslashes)));
        }
        replaced.insert(key);
    }
    // Query files are read only now, so conflicting options are refused without opening one.
    request.queries = queriesInGivenOrder(options);
    request.tables = options.values(Table);
    request.quiet = options.isSet(Quiet);
    // The option is negative and the field positive: filters stay on unless --no-filter is given.
    request.headerFilters = !options.isSet(NoFilter);
    request.columnChoices = columnChoicesGiven(options);
    request.dateFormats = dateFormatsGiven(options);
    request.querySheet = options.isSet(QuerySheet);
    return request;
}

}  // namespace vantrope::cli
