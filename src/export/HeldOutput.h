#pragma once

#include <QString>
#include <deque>
#include <functional>

#include "core/MessageSink.h"

namespace vantrope {

// What the user is shown while tables read in ranges: the messages of the run's steps and what
// they show on the bar. While a table reads, what the steps after it give waits, in its order,
// until that table has given its own reports, so that the user sees every table's steps after
// those of the one before, as when the tables are read one after the other.
class HeldOutput final : public MessageSink {
public:
    explicit HeldOutput(MessageSink& sink) : m_sink(sink) {}

    // A table reads from now on: what comes next waits until it is released.
    void hold();
    bool isHolding() const { return m_tables > 0 && m_inTurn == 0; }
    // The oldest table held for has given its reports: what waited for it alone is shown, in
    // its order.
    void release();
    // What waits goes unshown, and nothing is held any more: the tables it waited for are not
    // read to their end, and what came after them is not of the run's state.
    void discard();
    // Runs what is in its turn now, whatever waits (the oldest reading table's own reports and
    // progress): its output is shown at once.
    void inTurn(const std::function<void()>& show);

    // Runs show now, or once released while held; what it gives is shown at once then. It must
    // not throw.
    void whenShown(std::function<void()> show);

    void showMessage(const QString& text) override;
    void showDetailedMessage(const QString& text, const QString& details) override;
    void showErrorReport(const QString& report) override;

private:
    MessageSink& m_sink;
    // What waits, each table held for marked by an empty function before what waits for it.
    std::deque<std::function<void()>> m_held;
    int m_tables = 0;
    int m_inTurn = 0;  // depth of what is being shown in its turn
};

}  // namespace vantrope
