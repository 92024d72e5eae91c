/*
 * Installs a closure as the Procedure fault hook; it answers a path and line with the failure text
 * or nullopt, and counts its hits in a shared int so that copies of the closure agree.
 */
#include "FaultInjection.h"

#include <memory>

#include "core/Procedure.h"

namespace vantrope::test {

void failSteps(const QString& procedurePath, const QList<int>& lines, const QString& description,
               int limit) {
    auto failures = std::make_shared<int>(0);
    Procedure::setFaultHook([=](const QString& path, int line) -> std::optional<QString> {
        if ((procedurePath.isEmpty() || path == procedurePath) && lines.contains(line) &&
            (limit == 0 || *failures < limit)) {
            ++*failures;
            return description;
        }
        return std::nullopt;
    });
}

void failStepOnce(const QString& procedurePath, int line, int occurrence,
                  const QString& description) {
    auto seen = std::make_shared<int>(0);
    Procedure::setFaultHook([=](const QString& path, int at) -> std::optional<QString> {
        // The count moves only when path and line match: with occurrence 2, the first match
        // passes, the second fails and later ones pass.
        if (path == procedurePath && at == line && ++*seen == occurrence) {
            return description;
        }
        return std::nullopt;
    });
}

void clearFaults() {
    Procedure::setFaultHook({});
}

}  // namespace vantrope::test
