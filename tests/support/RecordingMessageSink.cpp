/*
 * Appends each message or report to its own list and to one combined list, so that tests can check
 * both content and order.
 */
#include "RecordingMessageSink.h"

#include <QRegularExpression>

namespace vantrope::test {

void RecordingMessageSink::showMessage(const QString& text) {
    // Going through the detailed form adds an empty detail, which keeps messages and details at
    // the same length.
    showDetailedMessage(text, QString());
}

void RecordingMessageSink::showDetailedMessage(const QString& text, const QString& detailText) {
    messages << text;
    details << detailText;
    all << text;
}

void RecordingMessageSink::showErrorReport(const QString& report) {
    reports << report;
    all << QStringLiteral("REPORT: ") + report;
}

QStringList RecordingMessageSink::reportSummaries() const {
    static const QRegularExpression shape(
        QStringLiteral("^(.*)\\r\\nin Corvessa2021/08/31\\.(\\S+) at line (\\d+)\\r\\r"),
        QRegularExpression::DotMatchesEverythingOption);
    QStringList out;
    for (const QString& report : reports) {
        const auto match = shape.match(report);
        out << (match.hasMatch() ? match.captured(2) + QLatin1Char('@') + match.captured(3) +
                                       QStringLiteral(": ") + match.captured(1)
                                 : QStringLiteral("MALFORMED: ") + report);
    }
    return out;
}

}  // namespace vantrope::test
