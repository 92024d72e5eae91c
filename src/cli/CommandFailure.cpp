/*
 * Holds a failed command's message and exit code until report prints the one and returns the
 * other; failures made by usage carry kExitUsage and also point the user to --help.
 */
#include "cli/CommandFailure.h"

#include <QTextStream>

#include "cli/ErrorLine.h"

namespace vantrope::cli {

CommandFailure::CommandFailure(QString message, int exitCode)
    : m_message(std::move(message)), m_exitCode(exitCode) {}

CommandFailure CommandFailure::usage(QString message) {
    CommandFailure failure(std::move(message), kExitUsage);
    failure.m_pointsToHelp = true;
    return failure;
}

int CommandFailure::report(QTextStream& err) const {
    printError(err, m_message);
    if (m_pointsToHelp) {
        err << "Try '" << kProgramName << " --help' for more information.\n";
        err.flush();
    }
    return m_exitCode;
}

}  // namespace vantrope::cli
