#include "handoff/FileHandOff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <optional>

#include "core/Error.h"
#include "handoff/FileDescriptor.h"
#include "handoff/FileIdentity.h"
#include "handoff/ReplacedFileAttributes.h"
#include "handoff/SpreadsheetProgram.h"

namespace vantrope {

namespace {

constexpr int kNameAttempts = 100;

std::function<unsigned()>& partialFileDraw() {
    static std::function<unsigned()> draw;
    return draw;
}

unsigned drawForPartialFile() {
    return partialFileDraw() ? partialFileDraw()() : QRandomGenerator::global()->generate();
}

// Writes beside the target and renames into place, so the target is either the old file or
// the complete new one. Every step goes through a handle on the target's folder and through
// the one descriptor of the new file: a name that someone else swaps meanwhile (for a link to
// somewhere else) is never written through. A target that is no regular file (a device, a
// named pipe, a descriptor the program was given) is written into directly, as a shell's
// redirection or cat would.
class FileHandOff final : public HandOff {
public:
    FileHandOff(std::optional<FileTarget> fixed, QString shownName,
                std::shared_ptr<const DatabaseFiles> database)
        : m_fixed(std::move(fixed)),
          m_shownName(std::move(shownName)),
          m_database(std::move(database)) {
        if (m_fixed && m_fixed->replaceOnlyUnchanged) {
            m_unchanged = m_fixed->info;
        }
    }

    ~FileHandOff() override { drop(); }

    HandOffTarget prepareTarget() override {
        drop();
        FileTarget target = takeTarget();
        if (target.kind == FileTarget::Kind::Opened) {
            return writeInto(std::move(target));
        }
        refuseDatabaseName(target.folder.get(), target.name);
        makePartialFile(target);
        if (target.kind == FileTarget::Kind::Regular) {
            keepAttributesOf(target);
        }
        return {m_file.get(), m_shownName};
    }

    void complete() override {
        if (!m_file.isOpen()) {
            throw Error(QStringLiteral("No workbook file is being written."));
        }
        if (m_partial.empty()) {
            finishWritingInto();
            return;
        }
        syncPartialFile();
        confirmPartialIsOurs();
        refuseDatabaseName(m_folder.get(), m_name);
        refuseChangedOldFile();
        renameIntoPlace();
        confirmRenamedIsOurs();
        closeAndSyncFolder();
    }

    void abandon() override { drop(); }

private:
    QString shown() const { return QDir::toNativeSeparators(m_shownName); }

    // Fixed once; without a fixed one, the path is looked up now.
    FileTarget takeTarget() {
        if (!m_fixed) {
            return findFileTarget(m_shownName);
        }
        FileTarget target = std::move(*m_fixed);
        m_fixed.reset();
        return target;
    }

    HandOffTarget writeInto(FileTarget target) {
        m_file = std::move(target.file);
        struct stat info {};
        if (::fstat(m_file.get(), &info) != 0) {
            fail(errno);
        }
        if (m_database && m_database->holds(info)) {
            m_file.reset();
            throw Error(DatabaseFiles::refusal(m_shownName));
        }
        return {m_file.get(), m_shownName};
    }

    void refuseDatabaseName(int folder, const std::string& name) {
        if (m_database && m_database->isNamedBy(folder, name)) {
            drop();
            throw Error(DatabaseFiles::refusal(m_shownName));
        }
    }

    // Made new (O_EXCL), under a name nobody else has, never through a link (O_NOFOLLOW).
    void makePartialFile(FileTarget& target) {
        const long nameMax = longestName(target.folder.get());
        const mode_t mode = target.kind == FileTarget::Kind::Regular ? 0600 : 0666;
        int error = 0;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const std::string partial = partialFileName(target.name, nameMax, drawForPartialFile());
            const int fd = ::openat(target.folder.get(), partial.c_str(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            error = errno;
            if (fd >= 0) {
                m_file.reset(fd);
                m_folder = std::move(target.folder);
                m_name = target.name;
                m_partial = partial;
                reportPartialFileMade(m_folder.get(), m_partial);
                return;
            }
            if (error != EEXIST) {
                break;
            }
        }
        throw Error(QStringLiteral("Could not write to \"%1\": could not create a file in its "
                                   "folder: %2")
                        .arg(shown(), systemMessage(error)));
    }

    void keepAttributesOf(const FileTarget& target) {
        try {
            takeOverAttributes(m_file.get(), target.file.get(), m_shownName);
        } catch (const Error&) {
            drop();
            throw;
        }
    }

    void syncPartialFile() {
        if (::fsync(m_file.get()) != 0) {
            fail(errno);
        }
    }

    void refuseChangedOldFile() {
        if (!m_unchanged) {
            return;
        }
        struct stat now {};
        const bool same =
            ::fstatat(m_folder.get(), m_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == m_unchanged->st_dev && now.st_ino == m_unchanged->st_ino &&
            now.st_size == m_unchanged->st_size &&
            now.st_mtim.tv_sec == m_unchanged->st_mtim.tv_sec &&
            now.st_mtim.tv_nsec == m_unchanged->st_mtim.tv_nsec &&
            now.st_ctim.tv_sec == m_unchanged->st_ctim.tv_sec &&
            now.st_ctim.tv_nsec == m_unchanged->st_ctim.tv_nsec;
        if (!same) {
            drop();
            throw Error(QStringLiteral("Could not save the workbook as \"%1\": the file was "
                                       "changed or replaced while the new sheets were made from "
                                       "it; it was left as it is.")
                            .arg(shown()));
        }
    }

    // Someone who may write in the folder could have put something else under the temporary
    // name; that must not become the target.
    void confirmPartialIsOurs() {
        if (!nameIsFile(m_folder.get(), m_partial, m_file.get())) {
            failFolderChanged();
        }
    }

    void renameIntoPlace() {
        reportPartialFileRenaming();
        if (::renameat(m_folder.get(), m_partial.c_str(), m_folder.get(), m_name.c_str()) != 0) {
            const int error = errno;
            removePartial();
            fail(error);
        }
        m_partial.clear();
        reportPartialFileRenamed();
        reportPartialFileGone();
    }

    // The name was swapped in the moment before the rename: what the rename moved is not ours,
    // and it goes, so that the target is absent rather than a stranger's.
    void confirmRenamedIsOurs() {
        if (nameIsFile(m_folder.get(), m_name, m_file.get())) {
            return;
        }
        struct stat there {};
        if (::fstatat(m_folder.get(), m_name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISDIR(there.st_mode)) {
            ::unlinkat(m_folder.get(), m_name.c_str(), 0);
        }
        failFolderChanged();
    }

    void closeAndSyncFolder() {
        const int closed = ::close(m_file.release());
        const int error = errno;
        ::fsync(m_folder.get());  // fails harmlessly on a path-only handle
        m_folder.reset();
        if (closed != 0) {
            fail(error);
        }
    }

    void finishWritingInto() {
        // A pipe or a terminal cannot be synced; a device that can reports its failure here.
        if (::fsync(m_file.get()) != 0 && errno != EINVAL && errno != EROFS) {
            fail(errno);
        }
        refuseOlderTail();
        if (::close(m_file.release()) != 0) {
            fail(errno);
        }
    }

    // Written into a file at its offset, the workbook is followed by whatever the file held
    // beyond it, and no reader finds it there; those bytes are not ours to cut off.
    void refuseOlderTail() {
        struct stat info {};
        const off_t end = ::lseek(m_file.get(), 0, SEEK_CUR);
        if (::fstat(m_file.get(), &info) == 0 && S_ISREG(info.st_mode) && end >= 0 &&
            info.st_size > end) {
            m_file.reset();
            throw Error(QStringLiteral("Could not save the workbook as \"%1\": the file goes on "
                                       "with %2 older bytes after it, so it cannot be read as a "
                                       "workbook; they were left as they were.")
                            .arg(shown())
                            .arg(qint64(info.st_size - end)));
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

    std::optional<FileTarget> m_fixed;
    QString m_shownName;  // as given: relative to the working folder, links and ".." included
    std::shared_ptr<const DatabaseFiles> m_database;
    FileDescriptor m_folder;
    FileDescriptor m_file;
    std::string m_name;
    std::string m_partial;                   // empty when writing into the target directly
    std::optional<struct stat> m_unchanged;  // the old file, as the new one was made from it
};

}  // namespace

std::unique_ptr<HandOff> makeFileHandOff(const QString& targetPath) {
    return std::make_unique<FileHandOff>(std::nullopt, targetPath, nullptr);
}

std::unique_ptr<HandOff> makeFileHandOff(FileTarget target, const QString& shownName,
                                         std::shared_ptr<const DatabaseFiles> database) {
    return std::make_unique<FileHandOff>(std::move(target), shownName, std::move(database));
}

void setPartialFileDrawForTesting(std::function<unsigned()> draw) {
    partialFileDraw() = std::move(draw);
}

}  // namespace vantrope
