#pragma once

#include <QString>

#include "core/MessageSink.h"

class QTextStream;

namespace vantrope::cli {

class ConsoleProgress;

// The exporter's message boxes: messages and error reports go to stderr, each on lines of its
// own below any progress line, a report after the program's name. --quiet silences the
// messages, never the reports.
class ConsoleMessages final : public MessageSink {
public:
    ConsoleMessages(QTextStream& err, ConsoleProgress& progress, bool quiet);

    void showMessage(const QString& text) override;
    void showDetailedMessage(const QString& text, const QString& details) override;
    void showErrorReport(const QString& report) override;

    // Whether any step was reported so far.
    bool reported() const { return m_reported; }

    // The report as terminal lines: its CR LF and CR line breaks become LF, other control
    // characters visible escapes.
    static QString reportLines(const QString& report);

private:
    QTextStream& m_err;
    ConsoleProgress& m_progress;
    bool m_quiet;
    bool m_reported = false;
};

}  // namespace vantrope::cli
