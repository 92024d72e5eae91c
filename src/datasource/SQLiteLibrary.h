#pragma once

#include <QString>
#include <QtGlobal>

namespace vantrope {

// The setting that bounds SQLite's heap, in bytes with an optional K, M or G (binary units);
// 0 lifts the bound. Without it the bound is kDefaultSQLiteHeapLimit.
inline constexpr char kSQLiteHeapLimitVariable[] = "VANTROPE_SQLITE_HEAP_LIMIT";
inline constexpr qint64 kDefaultSQLiteHeapLimit = qint64(1) << 30;

// Sets SQLite up for this program before its first connection opens (later calls only repeat a
// failure): an allocator that refuses SQLite more heap than the bound, so that a query making
// giant values (randomblob, zeroblob, printf) ends in SQLITE_NOMEM rather than in the system's
// out-of-memory killer, and no memory statistics, which would put one process-wide mutex around
// every allocation and so keep connections on several threads from reading in parallel. Throws
// Error when the setting cannot be read. Where SQLite was started before (a test that opened a
// database first), it goes on with its own allocator and no bound.
void prepareSQLiteLibrary();

// The bound in force (0: none), and a test's way to change it.
qint64 sqliteHeapLimit();
void setSQLiteHeapLimit(qint64 bytes);

// What a read that SQLite could not give the memory for tells the user.
QString sqliteOutOfMemoryDescription();

}  // namespace vantrope
