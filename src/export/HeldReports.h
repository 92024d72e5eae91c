#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "core/MessageSink.h"

namespace vantrope {

// The messages of a table's steps taken while the table before it still reads in ranges, and
// the steps that only show something (the progress bar): while held they wait, in their order,
// until the table before has given its own reports, so that the user sees every table's steps
// after those of the one before, as when the tables are read one after the other.
class HeldReports final : public MessageSink {
public:
    explicit HeldReports(MessageSink& sink) : m_sink(sink) {}

    // From now on messages and shown steps wait.
    void hold() { m_holding = true; }
    bool isHolding() const { return m_holding; }
    // What waited, in its order; from now on everything goes straight through.
    void release();

    // Runs show now, or once released while held. It must not throw.
    void whenShown(std::function<void()> show);

    void showMessage(const QString& text) override;
    void showDetailedMessage(const QString& text, const QString& details) override;
    void showErrorReport(const QString& report) override;

private:
    MessageSink& m_sink;
    bool m_holding = false;
    std::vector<std::function<void()>> m_held;
};

}  // namespace vantrope
