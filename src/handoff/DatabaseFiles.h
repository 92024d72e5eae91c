#pragma once

#include <sys/stat.h>
#include <QString>
#include <string>
#include <vector>

namespace vantrope {

// The database being read and the files SQLite keeps beside it (-wal, -shm, -journal), known by
// what they are rather than by name, so that a workbook reaches none of them by any road: a
// link, a hard link, a descriptor of /proc. Every question looks at the files as they are now.
class DatabaseFiles {
public:
    explicit DatabaseFiles(const QString& databasePath);

    // Whether `file` is one of them.
    bool holds(const struct stat& file) const;

    // Whether `name` in the folder open as folderFd is one of them (not following a link there),
    // or would become one: a -wal, -shm or -journal name whose stem, whatever it is called and
    // wherever it leads, is the database.
    bool isNamedBy(int folderFd, const std::string& name) const;

    // What the user is told when the workbook would have gone to one of them.
    static QString refusal(const QString& shownName);

private:
    // As given and as the links lead, since SQLite names its files after the file it opened.
    std::vector<std::string> m_paths;
};

}  // namespace vantrope
