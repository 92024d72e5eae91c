#pragma once

#include <QString>
#include <vector>

#include "datasource/Connection.h"
#include "datasource/Recordset.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vantrope {

// The inside of the data layer, shared by its sources (and by tests that need the handle).

// What a reader of a database in WAL mode finds beside it.
struct WalFiles {
    bool walMode = false;  // the header's read version says WAL
    bool wal = false;      // a -wal file exists
    bool shm = false;      // a -shm file exists
};
WalFiles walFiles(const QByteArray& fileName);

struct FileIdentity {
    qint64 inode = -1, size = -1, seconds = -1, nanoseconds = -1;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity fileIdentity(const QByteArray& fileName);

struct Connection::Impl {
    sqlite3* db = nullptr;  // null while closed
    QByteArray fileName;
    int timeoutMs = 0;
    // Opened without locks or WAL files, as a WAL database without a -wal file can be;
    // identity is the file's as it was then.
    bool immutable = false;
    FileIdentity identity;

    // A read-only handle on fileName that creates no file beside it where SQLite allows;
    // sets immutable and identity to match it.
    sqlite3* openHandle(const WalFiles& wal);
    void reopenIfWritten();
    // Open record sets share one read transaction, begun by the first and ended by the last.
    std::vector<Recordset::Impl*> openRecordsets;
    bool ownsReadTransaction = false;

    void attach(Recordset::Impl& recordset);
    void detach(Recordset::Impl& recordset) noexcept;
    void close() noexcept;  // closes the open record sets first
    [[noreturn]] void throwLastError() const;
    // SQLite's message for the last failure, said plainly when another program held a lock.
    QString lastErrorDescription() const;
};

struct Recordset::Impl {
    Connection::Impl* connection = nullptr;  // set while open
    sqlite3_stmt* statement = nullptr;
    bool eof = true;
    qint64 recordCount = 0;
    std::vector<QString> names;
    std::vector<int> types;  // computed once at open

    void step();
    void close() noexcept;
};

}  // namespace vantrope
