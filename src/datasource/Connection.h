#pragma once

#include <QString>
#include <memory>

#include "datasource/DataAccessTypes.h"

namespace vantrope {

struct ConnectionImpl;
class Recordset;
class Yielder;

// A connection to one SQLite database file, in the manner of the data-access objects.
// The file is always opened read-only and never created; its name is never read as a URI.
// Links are followed first, so that -wal, -shm and -journal are looked for where SQLite and the
// program that owns the file keep them. A database in WAL mode without a -wal file is opened
// immutable, and one with a -wal but no -shm keeps the log's index in memory, so that no -wal
// or -shm appears beside it; a later read that finds a writer has come opens it afresh.
// Every failing call throws Error with a description (SQLite's own message where it has one,
// said plainly for a lock held past the timeout, a hot journal and a path too long).
// Use it from one thread.
class Connection {
public:
    Connection();   // closed
    ~Connection();  // closes
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Both locations are accepted and behave alike here; any other number fails.
    void setCursorLocation(CursorLocation location);
    // Accepted for compatibility; the database is opened read-only whatever the mode says.
    void setMode(ConnectMode mode);
    // While SQLite works inside one call (a count, a step through a slow or endless view), it
    // lets the yielder run every few thousand of its instructions, so that the window of the
    // thread that reads stays live. Set before Open; null (the default) yields nothing.
    void setYielder(Yielder* yielder);

    // Opens the file named by the connection string (see ConnectionString.h); Timeout is the
    // busy timeout. Fails for a missing file, a folder, a device, an empty file, a file that
    // is not an SQLite database or has lost pages (its schema is read once; no full check),
    // a path holding a NUL, a database locked for longer than Timeout (a program that holds it
    // in exclusive locking mode included), a driver other than ours, and when already open.
    void Open(const QString& connectionString);

    // SchemaKind::Tables: columns TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE ("TABLE" or
    // "VIEW"), REMARKS; every table of the main database in schema order (internal ones such
    // as sqlite_sequence too), then every view. Any other schema fails.
    [[nodiscard]] std::unique_ptr<Recordset> OpenSchema(SchemaKind schema);

    // 0 closed, 1 open.
    int state() const;
    // Whether a read met another program's change to the files it reads without their locks
    // (see ReadSession), since the connection opened or its last session began: the rows read
    // from then on may mix two states of the database.
    bool lostState() const;
    // Closes the connection and every record set still open on it; fails when not open.
    void Close();

    // The inside (ConnectionImpl.h), for the record sets and for tests.

    ConnectionImpl& impl() const;

private:
    std::unique_ptr<ConnectionImpl> m_impl;
};

}  // namespace vantrope
