#pragma once

#include <QString>
#include <QStringList>

#include "core/MessageSink.h"

namespace vantrope::test {

// Records every message and report, in order, as a user would have seen them.
class RecordingMessageSink final : public MessageSink {
public:
    void showMessage(const QString& text) override;
    void showDetailedMessage(const QString& text, const QString& details) override;
    void showErrorReport(const QString& report) override;

    QStringList messages;  // plain messages
    QStringList details;   // their details, one per message (empty for none)
    QStringList reports;   // finished error report texts
    QStringList all;       // both, in order, reports prefixed with "REPORT: "

    // "path@line: description" for each report, for compact assertions.
    QStringList reportSummaries() const;
};

}  // namespace vantrope::test
