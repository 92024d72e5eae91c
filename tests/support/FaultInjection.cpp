/*
 * Makes chosen steps of a procedure fail by installing lambdas as Procedure's fault hooks, which
 * return a description to fail a step or nullopt to let it run, with any count kept in a shared
 * atomic so that copies of a hook on several threads draw on one count.
 */
#include "FaultInjection.h"

#include <atomic>
#include <memory>

#include "core/Procedure.h"

namespace vantrope::test {

void failSteps(const QString& procedurePath, const QList<int>& lines, const QString& description,
               int limit) {
    // Steps of a table read in ranges run on the readers' threads.
    auto failures = std::make_shared<std::atomic<int>>(0);
    Procedure::setFaultHook([=](const QString& path, int line) -> std::optional<QString> {
        // The count moves only for a matching step, so other steps do not use up the limit. With
        // limit 2, fetch_add gives 0 and 1, which fail, then 2, which passes.
        if ((procedurePath.isEmpty() || path == procedurePath) && lines.contains(line) &&
            (limit == 0 || failures->fetch_add(1) < limit)) {
            return description;
        }
        return std::nullopt;
    });
}

void failStepOnce(const QString& procedurePath, int line, int occurrence,
                  const QString& description) {
    auto seen = std::make_shared<std::atomic<int>>(0);
    Procedure::setFaultHook([=](const QString& path, int at) -> std::optional<QString> {
        if (path == procedurePath && at == line && ++*seen == occurrence) {
            return description;
        }
        return std::nullopt;
    });
}

void failStepAtRow(const QString& procedurePath, int line, qint64 row, const QString& description) {
    const QString rowText = QStringLiteral(", row %1").arg(row);
    Procedure::setPlacedFaultHook(
        [=](const QString& path, int at, const Procedure::Place& place) -> std::optional<QString> {
            // Matching at the end keeps row 1 from matching ", row 12".
            if (path == procedurePath && at == line && place && place().endsWith(rowText)) {
                return description;
            }
            return std::nullopt;
        });
}

void clearFaults() {
    Procedure::setFaultHook({});
}

}  // namespace vantrope::test
