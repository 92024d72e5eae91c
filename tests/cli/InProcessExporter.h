#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantrope::test {

// What one run of the exporter gave: its exit status and what it printed.
struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

// Runs vantrope-export with args in this process.
Outcome runInProcess(const QStringList& args);

// Whether the regular expression, whose "." takes line breaks too, matches in text.
bool matchesPattern(const QString& pattern, const QString& text);

// An environment variable set (or, with nullopt, unset) for as long as this lives.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, std::optional<QByteArray> value);
    ~EnvironmentOverride();
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    void set(const std::optional<QByteArray>& value);

    const char* m_name;
    std::optional<QByteArray> m_old;
};

}  // namespace vantrope::test
