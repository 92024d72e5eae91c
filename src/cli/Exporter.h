#pragma once

#include <QStringList>

#include "cli/ExitStatus.h"

class QTextStream;

namespace vantrope::cli {

// vantrope-export with the options of ExporterOptions.cpp, as --help shows them. args holds the
// program name first, as QCoreApplication::arguments() does. Listings go to out; progress, messages
// and reports to err. Progress is shown only when err writes to a terminal. Every error starts with
// "vantrope-export: "; after --output the last line names the file written, by its absolute path
// (not with --quiet, which prints errors only). Returns the exit status (ExitStatus.h). The export
// is the wizard's own run ("Finish"), so the workbook is the one the wizard makes.
int runExporter(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace vantrope::cli
