/*
 * Writes messages and error reports to the error stream, ending any progress line first so that
 * their text does not run into it. Quiet drops plain messages, while a report is printed
 * regardless and sets the flag behind reported().
 */
#include "cli/ConsoleMessages.h"

#include <QTextStream>

#include "cli/ConsoleProgress.h"
#include "cli/ErrorLine.h"
#include "core/ErrorReport.h"
#include "core/VisibleText.h"

namespace vantrope::cli {

ConsoleMessages::ConsoleMessages(QTextStream& err, ConsoleProgress& progress, bool quiet)
    : m_err(err), m_progress(progress), m_quiet(quiet) {}

void ConsoleMessages::showMessage(const QString& text) {
    if (m_quiet) {
        return;
    }
    m_progress.endLine();
    m_err << visibleText(text, Escape::ControlsButLines) << '\n';
    m_err.flush();
}

void ConsoleMessages::showDetailedMessage(const QString& text, const QString& details) {
    showMessage(details.isEmpty() ? text : text + QLatin1Char('\n') + reportLines(details));
}

void ConsoleMessages::showErrorReport(const QString& report) {
    m_reported = true;
    m_progress.endLine();
    m_err << kProgramName << ": " << kErrorReportTitle << ": " << reportLines(report) << "\n\n";
    m_err.flush();
}

QString ConsoleMessages::reportLines(const QString& report) {
    QString lines = report;
    // The pair goes first: turning each CR into LF before this would make "a\r\nb" two line breaks
    // with an empty line between.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return visibleText(lines, Escape::ControlsButLines);
}

}  // namespace vantrope::cli
