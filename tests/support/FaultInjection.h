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

// The same for the step taken at one row of a table (where the steps work, as a report names it,
// ends in ", row N"), on whichever thread it is taken.
void failStepAtRow(const QString& procedurePath, int line, qint64 row,
                   const QString& description = QStringLiteral("Injected failure."));

void clearFaults();

}  // namespace vantrope::test
