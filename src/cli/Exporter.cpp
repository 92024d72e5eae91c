#include "cli/Exporter.h"

#include <QTextStream>

#include "cli/CommandFailure.h"
#include "cli/ErrorLine.h"
#include "cli/ExportCommand.h"
#include "cli/ExportRequest.h"
#include "cli/ExporterOptions.h"
#include "core/BuildSettings.h"

namespace vantrope::cli {

// The command line in three steps: the options parsed, then checked against each other, then
// carried out. A step that ends the program early raises CommandFailure, reported here.
int runExporter(const QStringList& args, QTextStream& out, QTextStream& err) {
    try {
        ExporterOptions options;
        options.parse(args);
        if (options.isSet(ExporterOption::Help)) {
            out << options.helpText();
            out.flush();
            return kExitDone;
        }
        if (options.isSet(ExporterOption::Version)) {
            out << kProgramName << ' ' << build::kVersion << '\n';
            out.flush();
            return kExitDone;
        }
        return runRequest(ExportRequest::from(options), out, err);
    } catch (const CommandFailure& failure) {
        return failure.report(err);
    }
}

}  // namespace vantrope::cli
