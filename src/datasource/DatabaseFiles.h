#pragma once

#include <QByteArray>
#include <QtGlobal>

struct sqlite3;
struct sqlite3_file;

namespace vantrope {

// What the file system and SQLite's file layer show of a database's files: whether it is read
// through a write-ahead log, the handle's own file and the log's index.

// What a reader of a database in WAL mode finds beside it. fileName is the resolved name, the
// one beside which SQLite and every other program look for these files.
struct WalFiles {
    bool walMode = false;  // the header's read version says WAL
    bool wal = false;      // a -wal file exists
    bool shm = false;      // a -shm file exists
};
WalFiles walFiles(const QByteArray& fileName);

// The handle's open database file (SQLite's own descriptor), or null. Reading through it, not
// through a descriptor of our own, keeps the process's locks: closing any descriptor of a file
// drops every lock the process holds on it.
sqlite3_file* databaseFile(sqlite3* db);

// size bytes of the database file from offset, read through the handle's own descriptor (under
// the lock it holds, if any); empty when they cannot be read.
QByteArray databaseHeaderBytes(sqlite3* db, int offset, int size);

// The header of the write-ahead log's index that the handle reads through, which changes with
// every commit to the log and every restart of it; empty for a database not in WAL mode, and
// when its two copies differ (a writer is half way) or the handle has no index mapped.
QByteArray walIndexHeader(sqlite3* db);

}  // namespace vantrope
