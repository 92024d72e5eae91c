#pragma once

#include <QByteArray>
#include <optional>

#include "datasource/FileIdentity.h"

namespace vantrope {

// What the descriptor that SQLite opens for a database file holds, taken the moment it opened it
// and before SQLite read a byte: the file itself (device and inode, whatever its name leads to a
// moment later) and its change counter. Seen through SQLite's own descriptor, so that no
// descriptor of ours on the file is ever closed (which would drop the locks SQLite holds on it).
struct OpenedFile {
    FileIdentity identity;
    QByteArray changeCounter;  // the header's 4 bytes at offset 24; empty when unreadable
};

// Watches, on the thread that makes it and while it lives, for SQLite opening fileName.
class OpenedDatabaseFile {
public:
    explicit OpenedDatabaseFile(const QByteArray& fileName);
    ~OpenedDatabaseFile();
    OpenedDatabaseFile(const OpenedDatabaseFile&) = delete;
    OpenedDatabaseFile& operator=(const OpenedDatabaseFile&) = delete;

    // The first opening of fileName since; none when SQLite opened none (it may take over a
    // descriptor it kept from an earlier handle on the file) or the watch is not installed.
    const std::optional<OpenedFile>& opened() const { return m_opened; }

private:
    friend int watchedOpen(const char*, int, int);
    QByteArray m_fileName;
    std::optional<OpenedFile> m_opened;
    OpenedDatabaseFile* m_outer;
};

// Makes SQLite's file layer open files through the watch; once, from prepareSQLiteLibrary(),
// before any connection opens. False when SQLite's file layer does not let it.
bool installOpenedDatabaseFileWatch();

}  // namespace vantrope
