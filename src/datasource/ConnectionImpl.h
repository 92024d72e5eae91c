#pragma once

#include <QString>
#include <vector>

#include "datasource/DatabaseFiles.h"
#include "datasource/FileIdentity.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vantrope {

class Yielder;
struct RecordsetImpl;

// The inside of the data layer, shared by its sources (and by tests that need the handle): what
// a Connection and a Recordset hold, below both.

// How a handle reads the database.
enum class ReadMode {
    Shared,        // as SQLite does, with the -wal and -shm that other programs use too
    Immutable,     // a WAL database without -wal: the file alone, without locks
    PrivateIndex,  // a -wal without -shm: the log's index in our own memory
};

struct ConnectionImpl {
    sqlite3* db = nullptr;  // null while closed
    QByteArray fileName;    // resolved: no link, absolute
    int timeoutMs = 0;
    // SQLite's page cache of the handle, in KiB; 0 for SQLite's own default. Set by us, before
    // the query guard, since a statement of the user's may not set it.
    int pageCacheKiB = 0;
    Yielder* yielder = nullptr;  // called from within SQLite's long calls
    ReadMode mode = ReadMode::Shared;
    // The file the handle reads, as SQLite's descriptor found it the moment it opened (so before
    // a byte was read): which file, its size and time, its change counter. Every connection on
    // the run's state must read this very file (see SnapshotConnections). Not known when SQLite
    // took over a descriptor it kept; identity is then the name's, taken before the open.
    bool openedKnown = false;
    FileIdentity identity;
    QByteArray changeCounter;
    // Other programs do not know of a handle that is not Shared; the -wal's identity and header
    // as they were before it opened, so that their writes show beside the file's own.
    FileIdentity walIdentity;
    QByteArray walHeader;
    QString refusal;  // why the query guard last refused a statement (QueryGuard.h)

    // A read-only handle on fileName that creates no file beside it; sets mode and the
    // identities to match it.
    sqlite3* openHandle(const WalFiles& wal);
    // Whether another program changed the database file since a handle it cannot see opened:
    // the pages read may then be no snapshot. (Its commits to the -wal leave the pages of such a
    // handle as they were until they are copied into the file.)
    bool changedUnseen() const;
    bool walChangedUnseen() const;
    // The same, or its -wal changed: a read that fails then was most likely failed by that
    // program, not by damage to a healthy database.
    bool filesChangedUnseen() const;
    void reopenIfWritten();
    // Open record sets share one read transaction, begun by the first and ended by the last.
    std::vector<RecordsetImpl*> openRecordsets;
    bool ownsReadTransaction = false;
    // For a WAL database read as SQLite does: the log's index header as it stood right before
    // the read transaction began (empty when it could not be read whole), so that other
    // connections can show they read the same state (see SnapshotConnections).
    QByteArray walIndexAtBegin;
    // A ReadSession's transaction spans the record sets opened while it lives, and the handle
    // is never exchanged for a fresh one in between: every read is of the one state.
    bool sessionOpen = false;
    // Set once a read (of the session, if one is open) has met another program's change and
    // said so.
    mutable bool snapshotLost = false;

    void beginSession();
    void endSession() noexcept;
    // The description of a read that met another program's change.
    QString changedWhileReadDescription() const;

    void attach(RecordsetImpl& recordset);
    void detach(RecordsetImpl& recordset) noexcept;
    void endReadTransaction() noexcept;
    void close() noexcept;  // closes the open record sets first
    [[noreturn]] void throwLastError() const;
    // SQLite's message for the last failure, said plainly when another program held a lock.
    QString lastErrorDescription() const;
};

struct RecordsetImpl {
    ConnectionImpl* connection = nullptr;  // set while open
    sqlite3_stmt* statement = nullptr;
    bool eof = true;
    qint64 recordCount = 0;
    std::vector<QString> names;
    std::vector<int> types;  // computed once at open

    void step();
    void close() noexcept;
};

}  // namespace vantrope
