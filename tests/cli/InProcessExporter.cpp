/*
 * Runs the exporter's entry point inside the test process and returns its exit status with both
 * output streams as strings; the rest matches patterns and changes environment variables for a
 * scope.
 */
#include "InProcessExporter.h"

#include <QRegularExpression>
#include <QTextStream>

#include "cli/Exporter.h"

namespace vantrope::test {

Outcome runInProcess(const QStringList& args) {
    Outcome outcome;
    QTextStream out(&outcome.out);
    QTextStream err(&outcome.err);
    outcome.code =
        cli::runExporter(QStringList{QStringLiteral("vantrope-export")} + args, out, err);
    out.flush();
    err.flush();
    return outcome;
}

bool matchesPattern(const QString& pattern, const QString& text) {
    return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption)
        .match(text)
        .hasMatch();
}

// m_old is read before set() changes the variable. A variable that was not set is kept as nullopt,
// so the destructor removes it again instead of leaving it empty.
EnvironmentOverride::EnvironmentOverride(const char* name, std::optional<QByteArray> value)
    : m_name(name),
      m_old(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                            : std::nullopt) {
    set(value);
}

EnvironmentOverride::~EnvironmentOverride() {
    set(m_old);
}

void EnvironmentOverride::set(const std::optional<QByteArray>& value) {
    if (value) {
        qputenv(m_name, *value);
    } else {
        qunsetenv(m_name);
    }
}

}  // namespace vantrope::test
