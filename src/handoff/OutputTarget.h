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

}  // namespace vantrope
