#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "cli/ColumnChoices.h"
#include "cli/NamedQueries.h"
#include "xlsx/values/CellStyles.h"

namespace vantrope::cli {

class ExporterOptions;

// What a command line asks of the exporter, its options checked against each other.
struct ExportRequest {
    QString databasePath;
    bool listing = false;               // --list: print the tables and stop
    QStringList tables;                 // --table, in the order given; empty: every table
    QList<NamedQuery> queries;          // --sql and --sql-file, in the order given
    std::optional<QString> outputFile;  // --output or --add-to, as given; without it the workbook
                                        // is opened
    bool extending = false;             // --add-to, or --output with --append
    QStringList replacedSheets;         // --replace-sheet, in the order given
    bool quiet = false;
    bool headerFilters = true;
    QList<ColumnChoice> columnChoices;  // --text and --date, in the order given
    DateFormats dateFormats;            // --date-format; by default each date as stored
    bool querySheet = false;            // --query-sheet

    // Throws CommandFailure, a usage error, for options that do not go together, a database
    // not named once, an output name that is empty or given twice, a query that does not
    // parse, a query file that cannot be read, or a date format a spreadsheet program would
    // refuse. Reads the query files and nothing else.
    static ExportRequest from(const ExporterOptions& options);
};

}  // namespace vantrope::cli
