#pragma once

#include <QStringList>

class QTextStream;

namespace vantrope::cli {

// The name every error line starts with.
inline constexpr char kProgramName[] = "vantrope-export";

// Exit codes of vantrope-export.
inline constexpr int kExitDone = 0;
inline constexpr int kExitReported = 1;    // a step failed and was reported; the run went on
inline constexpr int kExitUsage = 2;       // a usage error, the database does not open, or the
                                           // output file cannot be written; nothing was read
inline constexpr int kExitNoWorkbook = 3;  // the run ended without a workbook in place

// vantrope-export [-l|--list] [-t|--table NAME]... [--sql NAME=QUERY]... [--sql-file FILE]...
//                 [--no-filter] [-o|--output FILE.xlsx | --open] [-q|--quiet] DATABASE
// args holds the program name first, as QCoreApplication::arguments() does. Listings go to out;
// progress, messages and reports to err. Progress is shown only when err writes to a terminal.
// Every error starts with "vantrope-export: "; after --output the last line names the file
// written, by its absolute path (not with --quiet, which prints errors only).
// The export is the wizard's own run ("Finish"), so the workbook is the one the wizard makes.
int runExporter(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace vantrope::cli
