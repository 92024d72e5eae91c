#include "handoff/ReplacedFileAttributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/Error.h"

namespace vantrope {

namespace {

constexpr char kAccessList[] = "system.posix_acl_access";

QString attributeWords(const std::string& name) {
    return name == kAccessList
               ? QStringLiteral("its access list")
               : QStringLiteral("its attribute \"%1\"").arg(QString::fromLocal8Bit(name.c_str()));
}

[[noreturn]] void failToKeep(const QString& shownName, const QString& what, int error) {
    throw Error(QStringLiteral("Could not replace \"%1\": the new file could not keep %2 (%3); "
                               "the file was left as it was.")
                    .arg(QDir::toNativeSeparators(shownName), what, systemMessage(error)));
}

// The names as the kernel lists them, one after another, each ending in a zero byte.
std::vector<std::string> attributeNames(int fd, const QString& shownName) {
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) {
                return {};
            }
            failToKeep(shownName, QStringLiteral("its attributes"), errno);
        }
        std::vector<char> list(std::size_t(size) + 1);
        const ssize_t listed = ::flistxattr(fd, list.data(), list.size() - 1);
        if (listed < 0 && errno == ERANGE) {
            continue;  // grew meanwhile
        }
        if (listed < 0) {
            failToKeep(shownName, QStringLiteral("its attributes"), errno);
        }
        std::vector<std::string> names;
        for (std::size_t at = 0; at < std::size_t(listed); at += names.back().size() + 1) {
            names.emplace_back(list.data() + at);
        }
        return names;
    }
}

void copyAttribute(int newFd, int oldFd, const std::string& name, const QString& shownName) {
    std::vector<char> value;
    ssize_t size;
    do {
        size = ::fgetxattr(oldFd, name.c_str(), nullptr, 0);
        if (size < 0) {
            failToKeep(shownName, attributeWords(name), errno);
        }
        value.resize(std::size_t(size) + 1);
        size = ::fgetxattr(oldFd, name.c_str(), value.data(), value.size());
    } while (size < 0 && errno == ERANGE);
    if (size < 0 || ::fsetxattr(newFd, name.c_str(), value.data(), std::size_t(size), 0) != 0) {
        failToKeep(shownName, attributeWords(name), errno);
    }
}

}  // namespace

void takeOverAttributes(int newFd, int oldFd, const QString& shownName) {
    struct stat old {};
    if (::fstat(oldFd, &old) != 0) {
        failToKeep(shownName, QStringLiteral("its owner"), errno);
    }
    mode_t mode = old.st_mode & 0777;
    bool groupKept = true;
    if (::fchown(newFd, old.st_uid, old.st_gid) != 0 &&
        ::fchown(newFd, uid_t(-1), old.st_gid) != 0) {
        struct stat now {};
        groupKept = ::fstat(newFd, &now) == 0 && now.st_gid == old.st_gid;
        if (!groupKept) {
            mode &= ~mode_t(0070);
        }
    }
    const std::vector<std::string> names = attributeNames(oldFd, shownName);
    for (const std::string& name : names) {
        if (name == kAccessList && !groupKept) {
            // Its entries for the owning group would go to the user's own.
            failToKeep(shownName, attributeWords(name), EPERM);
        }
        copyAttribute(newFd, oldFd, name, shownName);
    }
    // A folder's default access list gives one to every file made in it, the new one too:
    // rights for others that the old file did not give.
    if (std::find(names.begin(), names.end(), kAccessList) == names.end() &&
        ::fremovexattr(newFd, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP) {
        failToKeep(shownName, QStringLiteral("its permissions"), errno);
    }
    // After the access list, whose mask the group bits are: they agree with the old file's.
    if (::fchmod(newFd, mode) != 0) {
        failToKeep(shownName, QStringLiteral("its permissions"), errno);
    }
}

}  // namespace vantrope
