#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

#include "core/Error.h"
#include "core/HandOff.h"
#include "handoff/FileDescriptor.h"
#include "handoff/FileTarget.h"
#include "handoff/SpreadsheetProgram.h"

namespace vantrope {

namespace {

constexpr int kNameAttempts = 100;

QString systemMessage(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in the folder is, at this moment, the file open as fd.
bool nameIsFile(int folder, const std::string& name, int fd) {
    struct stat byName {};
    struct stat byHandle {};
    return ::fstatat(folder, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &byHandle) == 0 && sameFile(byName, byHandle);
}

// Gives the new file the owner, group and permission bits of the one it replaces, as far as
// the user may; a group that cannot be kept gets no rights, rather than the user's own group
// getting those meant for another.
void takeOverOwnership(int fd, const struct stat& old) {
    mode_t mode = old.st_mode & 0777;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0) {
        struct stat now {};
        if (::fstat(fd, &now) != 0 || now.st_gid != old.st_gid) {
            mode &= ~mode_t(0070);
        }
    }
    ::fchmod(fd, mode);
}

// Writes beside the target and renames into place, so the target is either the old file or
// the complete new one. Every step goes through a handle on the target's folder and through
// the one descriptor of the new file: a name that someone else swaps meanwhile (for a link to
// somewhere else) is never written through. A target that is no regular file (a device, a
// named pipe) is written into directly, as a shell's redirection would.
class FileHandOff final : public HandOff {
public:
    explicit FileHandOff(const QString& target) : m_target(target) {}

    ~FileHandOff() override { drop(); }

    HandOffTarget prepareTarget() override {
        drop();
        FileTarget target = findFileTarget(m_target);
        if (target.kind == FileTarget::Kind::Special) {
            return openDirectly(std::move(target));
        }
        std::optional<struct stat> old;
        if (target.kind == FileTarget::Kind::Regular) {
            old = writableOldFile(target);
        }
        const long nameMax = longestName(target.folder.get());
        int error = 0;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const std::string partial =
                partialFileName(target.name, nameMax, QRandomGenerator::global()->generate());
            const int fd =
                ::openat(target.folder.get(), partial.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, old ? 0600 : 0666);
            error = errno;
            if (fd >= 0) {
                m_file.reset(fd);
                m_folder = std::move(target.folder);
                m_name = target.name;
                m_partial = partial;
                reportPartialFileMade(m_folder.get(), m_partial);
                if (old) {
                    takeOverOwnership(fd, *old);
                }
                return {fd, m_target};
            }
            if (error != EEXIST) {
                break;
            }
        }
        throw Error(QStringLiteral("Could not write to \"%1\": could not create a file in its "
                                   "folder: %2")
                        .arg(shown(), systemMessage(error)));
    }

    void complete() override {
        if (!m_file.isOpen()) {
            throw Error(QStringLiteral("No workbook file is being written."));
        }
        if (m_partial.empty()) {
            finishDirect();
            return;
        }
        if (::fsync(m_file.get()) != 0) {
            fail(errno);
        }
        // Someone who may write in the folder could have put something else under the
        // temporary name; that must not become the target.
        if (!nameIsFile(m_folder.get(), m_partial, m_file.get())) {
            failFolderChanged();
        }
        if (::renameat(m_folder.get(), m_partial.c_str(), m_folder.get(), m_name.c_str()) != 0) {
            const int error = errno;
            removePartial();
            fail(error);
        }
        m_partial.clear();
        reportPartialFileGone();
        if (!nameIsFile(m_folder.get(), m_name, m_file.get())) {
            // The name was swapped in the moment before the rename: what the rename moved is
            // not ours, and it goes, so that the target is absent rather than a stranger's.
            struct stat there {};
            if (::fstatat(m_folder.get(), m_name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISDIR(there.st_mode)) {
                ::unlinkat(m_folder.get(), m_name.c_str(), 0);
            }
            failFolderChanged();
        }
        const int closed = ::close(m_file.release());
        const int error = errno;
        ::fsync(m_folder.get());  // fails harmlessly on a path-only handle
        m_folder.reset();
        if (closed != 0) {
            throw Error(QStringLiteral("Could not save the workbook as \"%1\": %2")
                            .arg(shown(), systemMessage(error)));
        }
    }

    void abandon() override { drop(); }

private:
    QString shown() const { return QDir::toNativeSeparators(m_target); }

    // A target the user may not write to is refused as writing into it would be; opening it
    // (without truncating) asks the kernel exactly that.
    struct stat writableOldFile(const FileTarget& target) const {
        const int fd = ::openat(target.folder.get(), target.name.c_str(),
                                O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            throw Error(
                QStringLiteral("Could not write to \"%1\": %2").arg(shown(), systemMessage(error)));
        }
        struct stat info {};
        const bool known = ::fstat(fd, &info) == 0;
        ::close(fd);
        if (!known || !S_ISREG(info.st_mode)) {
            failChanged();
        }
        return info;
    }

    HandOffTarget openDirectly(FileTarget target) {
        const int fd =
            ::openat(target.folder.get(), target.name.c_str(),
                     O_WRONLY | O_NOCTTY | O_CLOEXEC | (target.throughKernelLink ? 0 : O_NOFOLLOW));
        if (fd < 0) {
            const int error = errno;
            throw Error(
                QStringLiteral("Could not write to \"%1\": %2").arg(shown(), systemMessage(error)));
        }
        m_file.reset(fd);
        // Through /proc a regular file is fine too: it was opened for us (as "> book.xlsx").
        struct stat info {};
        if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) ||
            (S_ISREG(info.st_mode) && !target.throughKernelLink)) {
            m_file.reset();
            failChanged();
        }
        return {fd, m_target};
    }

    void finishDirect() {
        // A pipe or a terminal cannot be synced; a device that can reports its failure here.
        if (::fsync(m_file.get()) != 0 && errno != EINVAL && errno != EROFS) {
            const int error = errno;
            m_file.reset();
            fail(error);
        }
        if (::close(m_file.release()) != 0) {
            fail(errno);
        }
    }

    [[noreturn]] void fail(int error) {
        drop();
        throw Error(QStringLiteral("Could not save the workbook as \"%1\": %2")
                        .arg(shown(), systemMessage(error)));
    }

    [[noreturn]] void failFolderChanged() {
        drop();
        throw Error(QStringLiteral("Could not save the workbook as \"%1\": another program "
                                   "changed its folder while it was saved.")
                        .arg(shown()));
    }

    [[noreturn]] void failChanged() const {
        throw Error(QStringLiteral("Could not write to \"%1\": another program changed it while "
                                   "it was opened.")
                        .arg(shown()));
    }

    // Only our own file goes: a name someone else took over is left to them.
    void removePartial() {
        if (m_partial.empty()) {
            return;
        }
        if (nameIsFile(m_folder.get(), m_partial, m_file.get())) {
            ::unlinkat(m_folder.get(), m_partial.c_str(), 0);
        }
        m_partial.clear();
        reportPartialFileGone();
    }

    void drop() {
        removePartial();
        m_file.reset();
        m_folder.reset();
    }

    QString m_target;  // as given: relative to the working folder, links and ".." included
    FileDescriptor m_folder;
    FileDescriptor m_file;
    std::string m_name;
    std::string m_partial;  // empty when writing into the target directly
};

}  // namespace

std::unique_ptr<HandOff> makeFileHandOff(const QString& targetPath) {
    return std::make_unique<FileHandOff>(targetPath);
}

}  // namespace vantrope
