#pragma once

#include <QString>
#include <exception>

#include "cli/ExitStatus.h"

class QTextStream;

namespace vantrope::cli {

// Raised by a step of the exporter that ends the program before its export: the error line to
// print and the exit status. A usage error also points the user to --help.
class CommandFailure : public std::exception {
public:
    explicit CommandFailure(QString message, int exitCode = kExitUsage);

    static CommandFailure usage(QString message);

    // Prints the error line(s) to err; returns the exit status.
    int report(QTextStream& err) const;

    const char* what() const noexcept override { return "vantrope-export ends"; }

private:
    QString m_message;
    int m_exitCode;
    bool m_pointsToHelp = false;
};

}  // namespace vantrope::cli
