#pragma once

#include <QString>
#include <memory>

#include "core/HandOff.h"

namespace vantrope {

// The hand-off of the file that --output names, its place fixed now, before anything is read.
// Throws Error when the workbook cannot go there: the target is the database itself, reached by
// any path, link, hard link or descriptor, or one of the files SQLite keeps beside it (-wal,
// -shm, -journal), or the place is refused as FileTarget.h says.
std::unique_ptr<HandOff> fixOutputTarget(const QString& output, const QString& database);

// The hand-off of a workbook that new sheets are added to, and the old workbook's bytes, read
// through the place fixed, by the same checks as fixOutputTarget: the file must be there, a
// regular file the user may read and write, of at most maxBytes. The hand-off replaces it only
// while it is still the file read, unchanged. Throws Error.
struct ExtendedOutput {
    std::unique_ptr<HandOff> handOff;
    QByteArray oldWorkbook;
};
ExtendedOutput fixExtendedOutput(const QString& output, const QString& database, qint64 maxBytes);

}  // namespace vantrope
