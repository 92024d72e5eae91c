/*
 * Finds or makes a folder that only the current user can enter, and returns it as an open
 * descriptor together with its path. The user's cache folder is tried first, then a folder named
 * after the user in the temporary directory; if neither can be made private, it throws.
 */
#include "spreadsheet/HandOffFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <optional>

#include "core/Error.h"

namespace vantrope {

namespace {

// An unset variable or a relative path both give an empty string, which callers take as no
// setting.
QString absoluteSetting(const char* variable) {
    const QString value = qEnvironmentVariable(variable);
    return value.startsWith(QLatin1Char('/')) ? value : QString();
}

// The folder when it is ours alone: made with mode 0700, or found as our own real folder and
// narrowed to 0700, both judged on the handle that is then used.
std::optional<HandOffFolder> privateFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    FileDescriptor fd(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!fd.isOpen() || ::fstat(fd.get(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    // The umask can take bits from mkdir's mode, and 07777 also covers the setuid, setgid and
    // sticky bits: 01700 is set back to 0700.
    if ((info.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) {
        return std::nullopt;
    }
    return HandOffFolder{std::move(fd), path};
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
    QString temp = absoluteSetting("TMPDIR");
    if (temp.isEmpty()) {
        temp = QStringLiteral("/tmp");
    }
    // The user id keeps users of a shared directory apart: id 1000 gives /tmp/vantrope-1000.
    const QString fallback = temp + QStringLiteral("/vantrope-%1").arg(::geteuid());
    if (auto folder = privateFolder(fallback)) {
        return *std::move(folder);
    }
    throw Error(
        QStringLiteral("Could not make a private folder for the workbook in \"%1\" or "
                       "\"%2\".")
            .arg(QDir::toNativeSeparators(cache.isEmpty() ? QStringLiteral("~/.cache") : cache),
                 QDir::toNativeSeparators(fallback)));
}

}  // namespace vantrope
