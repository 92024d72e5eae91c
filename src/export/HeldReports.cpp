#include "export/HeldReports.h"

namespace vantrope {

void HeldReports::release() {
    m_holding = false;
    std::vector<std::function<void()>> held = std::move(m_held);
    m_held.clear();
    for (const std::function<void()>& show : held) {
        try {
            show();
        } catch (...) {
            // As when it is shown at once: a sink that fails loses its message, nothing more.
        }
    }
}

void HeldReports::whenShown(std::function<void()> show) {
    if (m_holding) {
        m_held.push_back(std::move(show));
    } else {
        show();
    }
}

void HeldReports::showMessage(const QString& text) {
    whenShown([this, text] { m_sink.showMessage(text); });
}

void HeldReports::showDetailedMessage(const QString& text, const QString& details) {
    whenShown([this, text, details] { m_sink.showDetailedMessage(text, details); });
}

void HeldReports::showErrorReport(const QString& report) {
    whenShown([this, report] { m_sink.showErrorReport(report); });
}

}  // namespace vantrope
