#include "cli/ConsoleProgress.h"

#include <sys/ioctl.h>
#include <QTextStream>

#include "core/VisibleText.h"

namespace vantrope::cli {

namespace {
constexpr qint64 kMinimumIntervalMs = 100;
constexpr unsigned kAsksPerClockRead = 256;
// What the bar shows when no run is under way; the run sets it at its end.
constexpr char kIdleText[] = "Progress Bar";
constexpr char kEraseToEndOfLine[] = "\x1b[K";

int terminalColumns(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}
}  // namespace

ConsoleProgress::ConsoleProgress(QTextStream& err, int terminalFd)
    : m_err(err), m_terminalFd(terminalFd) {}

void ConsoleProgress::setValue(double) {}

bool ConsoleProgress::isDue() const {
    return !m_sinceShown.isValid() || m_sinceShown.elapsed() >= kMinimumIntervalMs;
}

bool ConsoleProgress::wantsText() {
    if (!isEnabled()) {
        return false;
    }
    // Asked before every cell: between two lines the clock is read only every so many asks.
    if (m_sinceShown.isValid() && ++m_asks % kAsksPerClockRead != 0) {
        return false;
    }
    return isDue();
}

void ConsoleProgress::setText(const QString& text) {
    if (!isEnabled()) {
        return;
    }
    if (text == QLatin1String(kIdleText)) {
        endLine();
        return;
    }
    if (!isDue()) {
        return;
    }
    // A line longer than the terminal would wrap, and "\r" would then rewrite only its end.
    const int width = terminalColumns(m_terminalFd) - 1;
    QString shown = visibleText(text);
    if (shown.size() > width) {
        shown.truncate(width > 0 ? width : 0);
    }
    m_err << '\r' << shown << kEraseToEndOfLine;
    m_err.flush();
    m_lineShown = true;
    m_sinceShown.start();
}

void ConsoleProgress::endLine() {
    if (m_lineShown) {
        m_err << '\r' << kEraseToEndOfLine;
        m_err.flush();
        m_lineShown = false;
    }
}

}  // namespace vantrope::cli
