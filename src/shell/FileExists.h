#pragma once

#include <QString>

namespace vantrope {

// True when the path names a file whose last-modification time can be read; false for anything
// else (no such file, a folder, an empty or bad path, no access). Never fails.
bool FileExists(const QString& path) noexcept;

}  // namespace vantrope
