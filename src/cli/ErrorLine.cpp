/*
 * Prints an error message after the program's name, escaping control characters other than line
 * breaks.
 */
#include "cli/ErrorLine.h"

#include <QTextStream>

#include "core/VisibleText.h"

namespace vantrope::cli {

void printError(QTextStream& err, const QString& message) {
    err << kProgramName << ": " << visibleText(message, Escape::ControlsButLines) << '\n';
    err.flush();
}

}  // namespace vantrope::cli
