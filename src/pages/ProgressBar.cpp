/*
 * Shows export progress and lets events run meanwhile; the port asks the yielder whether a text is
 * due.
 */
#include "pages/ProgressBar.h"

#include <QCoreApplication>
#include <cmath>

#include "widgets/ReadOnlyBarAccessible.h"

namespace vantrope {

LiteralProgressBar::LiteralProgressBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    announceAsReadOnlyBar(*this);
}

void LiteralProgressBar::setLiteralText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    setAccessibleDescription(text);
    update();
}

void PageYielder::yield() {
    if (--m_countdown > 0) {
        return;
    }
    // The first call reads the clock, then every 128th does. The 25 ms count from the end of the
    // event run.
    m_countdown = kCallsPerClockRead;
    if (!elapsed()) {
        return;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_last.start();
}

void WaitYielder::yield() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ProgressBarPort::setValue(double value) {
    // NaN and infinity become 0; 99.6 rounds to 100, and 103 is held at 100.
    const int position = std::isfinite(value) ? int(std::lround(value)) : 0;
    m_bar.setValue(qBound(m_bar.minimum(), position, m_bar.maximum()));
}

}  // namespace vantrope
