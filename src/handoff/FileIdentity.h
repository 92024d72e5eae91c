#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <string>

namespace vantrope {

// Whether two looks at files saw the same one: the same inode of the same device.
inline bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in the folder is, at this moment, the file open as fd (a link there is not).
inline bool nameIsFile(int folder, const std::string& name, int fd) {
    struct stat byName {};
    struct stat byHandle {};
    return ::fstatat(folder, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &byHandle) == 0 && sameFile(byName, byHandle);
}

}  // namespace vantrope
