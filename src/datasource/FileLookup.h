#pragma once

#include <QString>

namespace vantrope {

// The file lookup that comes before opening a database: whether a path names a file the
// program opens, and if not, why.

// The probe's first step (connectionFailure): an existing ordinary file, symbolic links
// followed, that is not hidden (a folder, a device or a dot-file never matches).
[[nodiscard]] bool FindOrdinaryFile(const QString& path);

// Why FindOrdinaryFile turned the path away, in the words a user needs: no such file, a folder,
// a hidden file, not an ordinary file. Ask only after it did.
[[nodiscard]] QString fileLookupFailure(const QString& path);

}  // namespace vantrope
