/*
 * Settles where a workbook will go and refuses a place that belongs to the given database. Both
 * entry points share that check, then move the target they found into the hand-off made for it.
 * When sheets are to be added, the old workbook is read in between, which ties its later
 * replacement to the state that was read.
 */
#include "handoff/OutputTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <cerrno>

#include "core/Error.h"
#include "handoff/DatabaseFiles.h"
#include "handoff/FileDescriptor.h"
#include "handoff/FileHandOff.h"
#include "handoff/FileTarget.h"

namespace vantrope {

namespace {

// A target that passed the database check, with the files it was checked against, so that the
// hand-off gets the same ones.
struct FixedTarget {
    FileTarget target;
    std::shared_ptr<const DatabaseFiles> database;
};

FixedTarget fixedTarget(const QString& output, const QString& database) {
    auto databaseFiles = std::make_shared<const DatabaseFiles>(database);
    FileTarget target = findFileTarget(output);
    // An opened target is compared by its file information. The others go by folder and name,
    // which also works for a file that does not exist yet.
    const bool isDatabase = target.kind == FileTarget::Kind::Opened
                                ? databaseFiles->holds(target.info)
                                : databaseFiles->isNamedBy(target.folder.get(), target.name);
    if (isDatabase) {
        throw Error(DatabaseFiles::refusal(output));
    }
    return {std::move(target), std::move(databaseFiles)};
}

[[noreturn]] void failReading(const QString& output, const QString& reason) {
    throw Error(QStringLiteral("Could not read the workbook \"%1\": %2")
                    .arg(QDir::toNativeSeparators(output), reason));
}

// Read by the name in the folder fixed, never through a link, and only while the name holds the
// file that was found there.
QByteArray readOldWorkbook(FileTarget& target, const QString& output, qint64 maxBytes) {
    if (target.kind != FileTarget::Kind::Regular) {
        failReading(output, target.kind == FileTarget::Kind::Missing
                                ? QStringLiteral("there is no such file to add sheets to.")
                                : QStringLiteral("it is no regular file."));
    }
    FileDescriptor file(
        ::openat(target.folder.get(), target.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.isOpen()) {
        failReading(output, systemMessage(errno));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        failReading(output, systemMessage(errno));
    }
    if (info.st_dev != target.info.st_dev || info.st_ino != target.info.st_ino) {
        failReading(output, QStringLiteral("another program replaced it while it was opened."));
    }
    // Tested before the buffer is allocated. A file of exactly maxBytes still passes.
    if (info.st_size > maxBytes) {
        failReading(output, QStringLiteral("it is larger than the %1 MiB a workbook to add to "
                                           "may be.")
                                .arg(maxBytes >> 20));
    }
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A read may return less than asked: after 4 of 10 bytes, the next asks for 6 at offset 4.
        // Zero means the file ended before the size seen above.
        const ssize_t got =
            ::pread(file.get(), bytes.data() + done, std::size_t(bytes.size() - done), off_t(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            failReading(output, got < 0 ? systemMessage(errno)
                                        : QStringLiteral("it became shorter while it was read."));
        }
        done += got;
    }
    struct stat after {};
    // The loop stops at the first size, so only this second look notices a file that grew or was
    // rewritten in place.
    if (::fstat(file.get(), &after) != 0 || after.st_size != info.st_size ||
        after.st_mtim.tv_sec != info.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != info.st_mtim.tv_nsec) {
        failReading(output, QStringLiteral("another program changed it while it was read."));
    }
    // Set only once all checks have passed. Later comparisons start from the state these bytes
    // came from, not from the earlier search.
    target.info = after;
    target.replaceOnlyUnchanged = true;
    return bytes;
}

}  // namespace

std::unique_ptr<HandOff> fixOutputTarget(const QString& output, const QString& database) {
    FixedTarget fixed = fixedTarget(output, database);
    return makeFileHandOff(std::move(fixed.target), output, std::move(fixed.database));
}

ExtendedOutput fixExtendedOutput(const QString& output, const QString& database, qint64 maxBytes) {
    FixedTarget fixed = fixedTarget(output, database);
    // Must come before the move below, since it reads through the target's folder and marks the
    // target.
    QByteArray bytes = readOldWorkbook(fixed.target, output, maxBytes);
    return {makeFileHandOff(std::move(fixed.target), output, std::move(fixed.database)),
            std::move(bytes)};
}

}  // namespace vantrope
