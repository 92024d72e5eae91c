#pragma once

#include <QElapsedTimer>
#include <QString>

#include "export/ExportPorts.h"

class QTextStream;

namespace vantrope::cli {

// The export's progress bar on a terminal: one line, rewritten in place ("\r<text>") at most
// every 100 ms. Disabled (not a terminal, or --quiet), it prints nothing and asks the run for
// no per-cell texts at all.
class ConsoleProgress final : public ExportProgress {
public:
    // terminalFd: the descriptor behind err when it is a terminal, else -1.
    ConsoleProgress(QTextStream& err, int terminalFd);

    bool isEnabled() const { return m_terminalFd >= 0; }

    void setValue(double value) override;
    void setText(const QString& text) override;
    bool wantsText() override;

    // Clears a progress line that is showing, so that the next output starts on a clean line.
    void endLine();

private:
    bool isDue() const;

    QTextStream& m_err;
    int m_terminalFd;
    QElapsedTimer m_sinceShown;
    unsigned m_asks = 0;
    bool m_lineShown = false;
};

}  // namespace vantrope::cli
