#pragma once

#include <QString>
#include <deque>
#include <functional>

#include "core/MessageSink.h"

namespace vantrope {

// The messages of a table's steps taken while the tables before it still read in ranges, and
// the steps that only show something (the progress bar): while held they wait, in their order,
// until each of those tables has given its own reports, so that the user sees every table's
// steps after those of the one before, as when the tables are read one after the other.
class HeldReports final : public MessageSink {
public:
    explicit HeldReports(MessageSink& sink) : m_sink(sink) {}

    // A table reads from now on: what comes next waits until it is released.
    void hold();
    bool isHolding() const { return m_tables > 0; }
    // The oldest table held for has given its reports: what waited for it alone is shown, in
    // its order.
    void release();
    // What waits goes unshown, and nothing is held any more: the tables it waited for are not
    // read to their end, and what came after them is not of the run's state.
    void discard();

    // Runs show now, or once released while held. It must not throw.
    void whenShown(std::function<void()> show);

    void showMessage(const QString& text) override;
    void showDetailedMessage(const QString& text, const QString& details) override;
    void showErrorReport(const QString& report) override;

private:
    MessageSink& m_sink;
    // What waits, each table held for marked by an empty function before what waits for it.
    std::deque<std::function<void()>> m_held;
    int m_tables = 0;
};

}  // namespace vantrope
