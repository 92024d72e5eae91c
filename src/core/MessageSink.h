#pragma once

#include <QString>

namespace vantrope {

// Where the engine's messages go: the wizard shows message boxes, the command-line exporter
// prints, tests record. Both calls return once the user has taken note (a box is modal).
class MessageSink {
public:
    virtual ~MessageSink() = default;

    // A plain message: OK button only, no icon, the application title as caption.
    virtual void showMessage(const QString& text) = 0;

    // The same with the reason behind it, for the user who wants to know why: a box keeps it
    // as its details ("Show Details..."), a terminal prints it below the text.
    virtual void showDetailedMessage(const QString& text, const QString& details) = 0;

    // A finished error report (see ErrorReport.h): a warning box titled "Application Error".
    virtual void showErrorReport(const QString& report) = 0;
};

}  // namespace vantrope
