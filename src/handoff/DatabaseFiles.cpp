/*
 * Decides whether a file or a name in a folder belongs to the database being exported. The
 * constructor builds the candidate paths once; each query stats them again and compares file
 * identity, so side files that appear later are still noticed.
 */
#include "handoff/DatabaseFiles.h"

#include <fcntl.h>
#include <QDir>
#include <QFile>
#include <climits>
#include <cstdlib>

#include "handoff/FileIdentity.h"

namespace vantrope {

namespace {

constexpr const char* kSideFileSuffixes[] = {"-wal", "-shm", "-journal"};

bool endsWith(const std::string& text, const std::string& end) {
    // Strictly longer, so a name that is only "-wal" has no empty stem to look up.
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

DatabaseFiles::DatabaseFiles(const QString& databasePath) {
    const QByteArray given = QFile::encodeName(databasePath);
    std::vector<std::string> bases{std::string(given.constData(), std::size_t(given.size()))};
    char resolved[PATH_MAX];
    // If the path cannot be resolved, only the given spelling is kept. A link that leads elsewhere
    // yields eight paths, four for each base.
    if (::realpath(given.constData(), resolved) != nullptr && bases.front() != resolved) {
        bases.emplace_back(resolved);
    }
    for (const std::string& base : bases) {
        m_paths.push_back(base);
        for (const char* suffix : kSideFileSuffixes) {
            m_paths.push_back(base + suffix);
        }
    }
}

bool DatabaseFiles::holds(const struct stat& file) const {
    for (const std::string& path : m_paths) {
        struct stat info {};
        // A path that does not exist now, such as an absent journal, simply does not match.
        if (::stat(path.c_str(), &info) == 0 && sameFile(info, file)) {
            return true;
        }
    }
    return false;
}

bool DatabaseFiles::isNamedBy(int folderFd, const std::string& name) const {
    // The name itself: a link there is replaced, not followed.
    struct stat info {};
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && holds(info)) {
        return true;
    }
    for (const std::string suffix : kSideFileSuffixes) {
        if (endsWith(name, suffix)) {
            const std::string stem = name.substr(0, name.size() - suffix.size());
            // Flags of 0 follow links here: if "copy.db" links to the database, "copy.db-wal" is
            // refused even before such a file exists.
            return ::fstatat(folderFd, stem.c_str(), &info, 0) == 0 && holds(info);
        }
    }
    return false;
}

QString DatabaseFiles::refusal(const QString& shownName) {
    return QStringLiteral(
               "\"%1\" is the database being exported, or a file that SQLite keeps beside it; "
               "the workbook must go to another file.")
        .arg(QDir::toNativeSeparators(shownName));
}

}  // namespace vantrope
