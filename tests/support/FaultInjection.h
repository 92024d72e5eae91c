#pragma once

#include <QList>
#include <QString>

namespace vantrope::test {

// Sets the Procedure fault hook so that the chosen lines of one procedure (of every procedure
// when procedurePath is empty) fail with the description, until clearFaults(). With a limit,
// only the first `limit` such failures happen.
void failSteps(const QString& procedurePath, const QList<int>& lines,
               const QString& description = QStringLiteral("Injected failure."), int limit = 0);

// The same for one step: only the occurrence-th time (from 1) that the line comes.
void failStepOnce(const QString& procedurePath, int line, int occurrence,
                  const QString& description = QStringLiteral("Injected failure."));

void clearFaults();

}  // namespace vantrope::test
