#pragma once

class QTextStream;

namespace vantrope::cli {

struct ExportRequest;

// Carries out a checked request: prints the database's tables (--list), or exports the tables
// and queries asked for, as the wizard's "Finish" does, to the output file or the spreadsheet
// program. Listings go to out; progress, messages and reports to err. Returns the exit status.
// Throws CommandFailure for what ends the program before the export: an output file that cannot
// be written, a database that does not open, a table it lacks, a sheet name given twice, a
// query refused, nothing to export, or no spreadsheet program to open the workbook.
int runRequest(const ExportRequest& request, QTextStream& out, QTextStream& err);

}  // namespace vantrope::cli
