#pragma once

#include <QString>
#include <cstdio>
#include <cstdlib>

namespace vantrope::fuzz {

// A broken property is a finding like a crash: say which, and abort so that libFuzzer keeps
// the input as a reproducer.
[[noreturn]] inline void fail(const char* property, const QString& detail = {}) {
    std::fprintf(stderr, "Property broken: %s\n", property);
    if (!detail.isEmpty()) {
        std::fprintf(stderr, "  %s\n", qUtf8Printable(detail));
    }
    std::abort();
}

inline void require(bool holds, const char* property, const QString& detail = {}) {
    if (!holds) {
        fail(property, detail);
    }
}

// Shows a text with its controls and non-ASCII characters as escapes, so a report is readable.
inline QString shown(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
            out += c;
        } else {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

}  // namespace vantrope::fuzz
