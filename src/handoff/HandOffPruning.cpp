#include "handoff/HandOffPruning.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <cstring>
#include <string>
#include <string_view>

#include "handoff/HandOffNames.h"
#include "handoff/HandOffRecord.h"

namespace vantrope {

namespace {

bool existsIn(int folderFd, const std::string& name) {
    struct stat info {};
    return ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

void pruneHandOffFolder(int folderFd, std::time_t now) {
    // The listing reads through a descriptor of its own, so the caller's keeps its position.
    const int listingFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listingFd < 0) {
        return;
    }
    DIR* folder = ::fdopendir(listingFd);
    if (folder == nullptr) {
        ::close(listingFd);
        return;
    }
    const auto handedOver = readHandOffRecord(folderFd);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (!isHandOffBookName(name)) {
            continue;
        }
        struct stat info {};
        if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
            info.st_mtime >= now - kHandOffKeepSeconds) {
            continue;
        }
        // Changed since it was handed over, or never recorded: the user may have saved work in
        // it, and only they may remove it.
        const auto record = handedOver.find(name);
        if (record == handedOver.end() || !record->second.isStill(info)) {
            continue;
        }
        if (existsIn(folderFd, ".~lock." + name + "#")) {
            continue;  // still open in LibreOffice
        }
        // Only the entry goes: had a link taken the file's place meanwhile, never its target.
        ::unlinkat(folderFd, name.c_str(), 0);
    }
    ::closedir(folder);
}

void pruneHandOffFolder(int folderFd) {
    pruneHandOffFolder(folderFd, std::time(nullptr));
}

void pruneHandOffFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        pruneHandOffFolder(fd);
        ::close(fd);
    }
}

}  // namespace vantrope
