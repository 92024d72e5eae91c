#include "export/HeldOutput.h"

#include <QScopeGuard>

namespace vantrope {

void HeldOutput::hold() {
    m_held.emplace_back();
    ++m_tables;
}

void HeldOutput::discard() {
    m_held.clear();
    m_tables = 0;
}

void HeldOutput::release() {
    if (m_tables == 0) {
        return;
    }
    m_held.pop_front();  // the mark of the table that has given its reports
    --m_tables;
    while (!m_held.empty() && m_held.front()) {
        const std::function<void()> show = std::move(m_held.front());
        m_held.pop_front();
        inTurn([&] {
            try {
                show();
            } catch (...) {
                // As when it is shown at once: a sink that fails loses its message, nothing more.
            }
        });
    }
}

void HeldOutput::inTurn(const std::function<void()>& show) {
    ++m_inTurn;
    const auto leave = qScopeGuard([this] { --m_inTurn; });
    show();
}

void HeldOutput::whenShown(std::function<void()> show) {
    if (isHolding()) {
        m_held.push_back(std::move(show));
    } else {
        show();
    }
}

void HeldOutput::showMessage(const QString& text) {
    whenShown([this, text] { m_sink.showMessage(text); });
}

void HeldOutput::showDetailedMessage(const QString& text, const QString& details) {
    whenShown([this, text, details] { m_sink.showDetailedMessage(text, details); });
}

void HeldOutput::showErrorReport(const QString& report) {
    whenShown([this, report] { m_sink.showErrorReport(report); });
}

}  // namespace vantrope
