#include "handoff/OutputTarget.h"

#include <sys/stat.h>
#include <QDir>

#include "core/Error.h"
#include "handoff/FileTarget.h"

namespace vantrope {

namespace {

// SQLite keeps these beside the database, under its name as the links lead to it.
constexpr const char* kDatabaseFiles[] = {"", "-wal", "-shm", "-journal"};

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isDatabaseFile(const FileTarget& target, const QString& database) {
    std::optional<FileTarget> base;
    try {
        base = findFileTarget(database);
    } catch (const Error&) {
        return false;  // no database there: the connection says so
    }
    struct stat targetFolder {};
    struct stat databaseFolder {};
    const bool sameFolder = ::fstat(target.folder.get(), &targetFolder) == 0 &&
                            ::fstat(base->folder.get(), &databaseFolder) == 0 &&
                            sameFile(targetFolder, databaseFolder);
    for (const char* suffix : kDatabaseFiles) {
        const std::string name = base->name + suffix;
        if (sameFolder && name == target.name) {
            return true;
        }
        struct stat info {};
        if (target.kind != FileTarget::Kind::Missing &&
            ::fstatat(base->folder.get(), name.c_str(), &info, 0) == 0 &&
            sameFile(info, target.info)) {
            return true;  // a hard link, or another way to the same file
        }
    }
    return false;
}

}  // namespace

std::optional<QString> outputTargetProblem(const QString& output, const QString& database) {
    try {
        const FileTarget target = findFileTarget(output);
        if (isDatabaseFile(target, database)) {
            return QStringLiteral(
                       "\"%1\" is the database being exported, or a file that SQLite "
                       "keeps beside it; the workbook must go to another file.")
                .arg(QDir::toNativeSeparators(output));
        }
    } catch (const Error& error) {
        return error.description();
    }
    return std::nullopt;
}

}  // namespace vantrope
