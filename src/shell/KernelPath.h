#pragma once

#include <QString>

namespace vantrope {

// An absolute path that names the file the kernel would open for `path` (relative paths from
// the current folder). A ".." goes up from where the kernel stands after following the links
// before it, so the folders up to the last ".." are resolved by the kernel (realpath); when
// they cannot be, the ".." stays as written, never cleaned away as text. "." and repeated
// slashes go, which changes nothing for the kernel; the rest stays as written, so a link named
// last stays that link. Empty stays empty.
QString kernelAbsolutePath(const QString& path);

}  // namespace vantrope
