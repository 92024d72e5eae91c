#pragma once

#include <QString>
#include <optional>

namespace vantrope {

// Why --output cannot name this file, checked before anything is read, or nullopt: the target
// is the database itself, reached by any path, link or hard link, or one of the files SQLite
// keeps beside it (-wal, -shm, -journal); or it is a folder, lies in a folder that cannot be
// used, or has a name too long for its folder.
std::optional<QString> outputTargetProblem(const QString& output, const QString& database);

}  // namespace vantrope
