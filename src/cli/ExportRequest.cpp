#include "cli/ExportRequest.h"

#include "cli/CommandFailure.h"
#include "cli/ExporterOptions.h"
#include "cli/LocaleDateFormats.h"
#include "core/Error.h"
#include "xlsx/values/NumberFormatCode.h"

namespace vantrope::cli {

namespace {

using enum ExporterOption;

QString databaseNamedOnce(const ExporterOptions& options) {
    const QStringList positional = options.positionalArguments();
    if (positional.isEmpty()) {
        throw CommandFailure::usage(QStringLiteral("Name the database file to export."));
    }
    if (positional.size() > 1) {
        throw CommandFailure::usage(QStringLiteral("Name one database file only; also given: %1")
                                        .arg(positional.mid(1).join(QLatin1Char(' '))));
    }
    return positional.constFirst();
}

void checkCombinations(const ExporterOptions& options) {
    if (options.isSet(List) &&
        (options.isSet(Table) || options.isSet(Sql) || options.isSet(SqlFile) ||
         options.isSet(Output) || options.isSet(Open))) {
        throw CommandFailure::usage(QStringLiteral(
            "--list cannot be combined with --table, --sql, --sql-file, --output or --open."));
    }
    if (options.isSet(Output) && options.isSet(Open)) {
        throw CommandFailure::usage(QStringLiteral("--output and --open cannot be used together."));
    }
}

std::optional<QString> outputFileGiven(const ExporterOptions& options) {
    if (!options.isSet(Output)) {
        return std::nullopt;
    }
    const QStringList outputs = options.values(Output);
    if (outputs.size() > 1) {
        throw CommandFailure::usage(QStringLiteral("Name one output file only."));
    }
    if (outputs.constFirst().isEmpty()) {
        throw CommandFailure::usage(QStringLiteral("The output file name is empty."));
    }
    // As given: the kernel, not the text, decides where ".." and links lead.
    return outputs.constFirst();
}

// --sql and --sql-file in the order they were given, each file's queries in its own order.
QList<NamedQuery> queriesInGivenOrder(const ExporterOptions& options) {
    const QStringList texts = options.values(Sql);
    const QStringList files = options.values(SqlFile);
    qsizetype nextText = 0;
    qsizetype nextFile = 0;
    QList<NamedQuery> queries;
    try {
        for (const ExporterOption option : options.givenInOrder()) {
            if (option == Sql) {
                queries << parseNamedQuery(texts.at(nextText++));
            } else if (option == SqlFile) {
                queries << readQueryFile(files.at(nextFile++));
            }
        }
    } catch (const Error& error) {
        throw CommandFailure::usage(error.description());
    }
    return queries;
}

// --text and --date in the order given, each kept for what it names.
QList<ColumnChoice> columnChoicesGiven(const ExporterOptions& options) {
    const QStringList texts = options.values(Text);
    const QStringList dates = options.values(Date);
    qsizetype nextText = 0;
    qsizetype nextDate = 0;
    QList<ColumnChoice> choices;
    for (const ExporterOption option : options.givenInOrder()) {
        if (option == Text) {
            choices << ColumnChoice{ColumnKind::Text, texts.at(nextText++)};
        } else if (option == Date) {
            choices << ColumnChoice{ColumnKind::Date, dates.at(nextDate++)};
        }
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
    if (code == QLatin1String("locale")) {
        return localeDateFormats(localeForDates());
    }
    if (const auto problem = dateFormatCodeProblem(code)) {
        throw CommandFailure::usage(
            QStringLiteral("The date format \"%1\" would be refused by a spreadsheet program: %2")
                .arg(code, *problem));
    }
    return DateFormats::uniform(code);
}

}  // namespace

ExportRequest ExportRequest::from(const ExporterOptions& options) {
    ExportRequest request;
    request.databasePath = databaseNamedOnce(options);
    checkCombinations(options);
    request.listing = options.isSet(List);
    request.outputFile = outputFileGiven(options);
    request.queries = queriesInGivenOrder(options);
    request.tables = options.values(Table);
    request.quiet = options.isSet(Quiet);
    request.headerFilters = !options.isSet(NoFilter);
    request.columnChoices = columnChoicesGiven(options);
    request.dateFormats = dateFormatsGiven(options);
    request.querySheet = options.isSet(QuerySheet);
    return request;
}

}  // namespace vantrope::cli
