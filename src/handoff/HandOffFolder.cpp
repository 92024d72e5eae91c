#include "handoff/HandOffFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <climits>
#include <optional>
#include <string>

#include "core/Error.h"
#include "handoff/FileDescriptor.h"
#include "handoff/FileIdentity.h"

namespace vantrope {

namespace {

QString absoluteSetting(const char* variable) {
    const QString value = qEnvironmentVariable(variable);
    return value.startsWith(QLatin1Char('/')) ? value : QString();
}

bool isOwnedByUsOrRoot(const struct stat& info) {
    return info.st_uid == ::geteuid() || info.st_uid == 0;
}

// Whether no other user can put something else in the folder's place: the spreadsheet program
// opens the workbook by name, so every folder above it must be as safe as the folder itself.
// Judged as ssh judges the folders above its files: each one is root's or ours and writable by
// nobody else, except that a sticky folder (as the temporary folder is) may be writable by all
// when the entry below it is root's or ours, since others cannot rename or remove it there.
// The walk goes up by "..", through the folders the kernel really holds, whatever links the
// path took.
bool noOtherUserCanReplace(int folderFd) {
    FileDescriptor child(::openat(folderFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat childInfo {};
    if (!child.isOpen() || ::fstat(child.get(), &childInfo) != 0) {
        return false;
    }
    for (;;) {
        FileDescriptor parent(::openat(child.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat parentInfo {};
        if (!parent.isOpen() || ::fstat(parent.get(), &parentInfo) != 0) {
            return false;
        }
        if (sameFile(parentInfo, childInfo)) {
            return true;  // the root folder
        }
        const bool othersMayWrite = (parentInfo.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        const bool stickyOverOurs =
            (parentInfo.st_mode & S_ISVTX) != 0 && isOwnedByUsOrRoot(childInfo);
        if (!isOwnedByUsOrRoot(parentInfo) || (othersMayWrite && !stickyOverOurs)) {
            return false;
        }
        child = std::move(parent);
        childInfo = parentInfo;
    }
}

// The path the kernel holds the folder at, without the links the given path may have taken, so
// that the name handed over leads through the very folders that were judged.
QString pathHeldAt(int fd, const QString& given) {
    char buffer[PATH_MAX + 1];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), buffer, PATH_MAX);
    if (length <= 0 || buffer[0] != '/') {
        return given;
    }
    return QFile::decodeName(QByteArray(buffer, length));
}

// The folder when it is ours alone: made with mode 0700, or found as our own real folder and
// narrowed to 0700, both judged on the handle that is then used, in a place that no other user
// can change.
std::optional<HandOffFolder> privateFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    FileDescriptor fd(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!fd.isOpen() || ::fstat(fd.get(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    if (!noOtherUserCanReplace(fd.get())) {
        return std::nullopt;
    }
    if ((info.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) {
        return std::nullopt;
    }
    const QString held = pathHeldAt(fd.get(), path);
    return HandOffFolder{std::move(fd), held};
}

}  // namespace

HandOffFolder openHandOffFolder() {
    QString cache = absoluteSetting("XDG_CACHE_HOME");
    if (cache.isEmpty()) {
        const QString home = absoluteSetting("HOME");
        if (!home.isEmpty()) {
            cache = home + QStringLiteral("/.cache");
        }
    }
    if (!cache.isEmpty() && QDir().mkpath(cache)) {
        if (auto folder = privateFolder(cache + QStringLiteral("/vantrope"))) {
            return *std::move(folder);
        }
    }
    // The temporary folder the user set, else (or when that one is not safe) the system's.
    const QString ownFolder = QStringLiteral("/vantrope-%1").arg(::geteuid());
    QString temp = absoluteSetting("TMPDIR");
    QString fallback = (temp.isEmpty() ? QStringLiteral("/tmp") : temp) + ownFolder;
    if (auto folder = privateFolder(fallback)) {
        return *std::move(folder);
    }
    if (!temp.isEmpty() && temp != QLatin1String("/tmp")) {
        if (auto folder = privateFolder(QStringLiteral("/tmp") + ownFolder)) {
            return *std::move(folder);
        }
    }
    throw Error(
        QStringLiteral("Could not make a private folder for the workbook in \"%1\" or "
                       "\"%2\".")
            .arg(QDir::toNativeSeparators(cache.isEmpty() ? QStringLiteral("~/.cache") : cache),
                 QDir::toNativeSeparators(fallback)));
}

}  // namespace vantrope
