#include "handoff/FileTarget.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Error.h"

namespace vantrope {

namespace {

// As many as the kernel follows in one path.
constexpr int kMaxLinks = 40;

QString systemMessage(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A folder opened to make files in; one that may be searched but not read is still usable
// through a path-only handle.
int openFolder(int base, const std::string& folder) {
    const int fd = ::openat(base, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES) {
        return fd;
    }
    return ::openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

long longestName(int folderFd) {
    const long max = ::fpathconf(folderFd, _PC_NAME_MAX);
    return max > 0 ? max : NAME_MAX;
}

std::string partialFileName(const std::string& name, long nameMax, unsigned random) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", random);
    const std::size_t room = std::size_t(nameMax) - 1 - std::strlen(suffix);
    std::size_t keep = std::min(name.size(), room);
    // Cut at a whole UTF-8 character, so that the name stays readable.
    while (keep > 0 && keep < name.size() && (uchar(name[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    return '.' + name.substr(0, keep) + suffix;
}

FileTarget findFileTarget(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty()) {
        throw Error(QStringLiteral("The output file name is empty."));
    }
    std::string remaining(encoded.constData(), std::size_t(encoded.size()));
    FileTarget target;
    int base = AT_FDCWD;
    for (int links = 0;; ++links) {
        const std::size_t slash = remaining.rfind('/');
        std::string folder;
        std::string name;
        if (slash == std::string::npos) {
            folder = ".";
            name = remaining;
        } else {
            folder = slash == 0 ? std::string("/") : remaining.substr(0, slash);
            name = remaining.substr(slash + 1);
        }
        FileDescriptor folderFd(openFolder(base, folder));
        if (!folderFd.isOpen()) {
            const int error = errno;
            throw Error(QStringLiteral("Could not write to \"%1\": the folder it names cannot be "
                                       "used: %2.")
                            .arg(shown(path), systemMessage(error)));
        }
        target.folder = std::move(folderFd);
        base = target.folder.get();
        if (name.empty() || name == "." || name == "..") {
            throw Error(QStringLiteral("\"%1\" is a folder; name a file to write the workbook to.")
                            .arg(shown(path)));
        }
        if (long(name.size()) > longestName(base)) {
            throw Error(QStringLiteral("The file name \"%1\" is too long: a name in that folder "
                                       "holds at most %2 bytes.")
                            .arg(shown(path))
                            .arg(longestName(base)));
        }
        target.name = name;
        if (::fstatat(base, name.c_str(), &target.info, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            if (error == ENOENT) {
                target.kind = FileTarget::Kind::Missing;
                return target;
            }
            throw Error(QStringLiteral("Could not write to \"%1\": %2")
                            .arg(shown(path), systemMessage(error)));
        }
        if (S_ISDIR(target.info.st_mode)) {
            throw Error(QStringLiteral("\"%1\" is a folder; name a file to write the workbook to.")
                            .arg(shown(path)));
        }
        if (S_ISREG(target.info.st_mode)) {
            target.kind = FileTarget::Kind::Regular;
            return target;
        }
        if (!S_ISLNK(target.info.st_mode)) {
            target.kind = FileTarget::Kind::Special;
            return target;
        }
        struct statfs system {};
        if (::fstatfs(base, &system) == 0 && system.f_type == PROC_SUPER_MAGIC) {
            // Its text ("pipe:[1234]") names no file; what it leads to is known by following.
            if (::fstatat(base, name.c_str(), &target.info, 0) != 0) {
                const int error = errno;
                throw Error(QStringLiteral("Could not write to \"%1\": %2")
                                .arg(shown(path), systemMessage(error)));
            }
            if (S_ISDIR(target.info.st_mode)) {
                throw Error(
                    QStringLiteral("\"%1\" is a folder; name a file to write the workbook to.")
                        .arg(shown(path)));
            }
            target.kind = FileTarget::Kind::Special;
            target.throughKernelLink = true;
            return target;
        }
        if (links == kMaxLinks) {
            throw Error(QStringLiteral("Could not write to \"%1\": %2")
                            .arg(shown(path), systemMessage(ELOOP)));
        }
        std::vector<char> link(PATH_MAX + 1);
        const ssize_t length = ::readlinkat(base, name.c_str(), link.data(), link.size());
        if (length < 0 || std::size_t(length) >= link.size()) {
            const int error = length < 0 ? errno : ENAMETOOLONG;
            throw Error(QStringLiteral("Could not write to \"%1\": %2")
                            .arg(shown(path), systemMessage(error)));
        }
        // The link's text goes on from the folder that holds the link.
        remaining.assign(link.data(), std::size_t(length));
        if (remaining.empty()) {
            throw Error(QStringLiteral("Could not write to \"%1\": %2")
                            .arg(shown(path), systemMessage(ENOENT)));
        }
    }
}

}  // namespace vantrope
