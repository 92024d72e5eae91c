#pragma once

#include <memory>
#include <vector>

#include "datasource/Connection.h"
#include "datasource/Recordset.h"

namespace vantrope {

// More connections on the database that one connection reads, each for a thread of its own,
// each inside a read transaction that is shown to see the very state the first connection's
// open read transaction sees. Each opens the file by its name, which may lead elsewhere by then
// (a new file renamed over it): the file its descriptor holds must be the first connection's
// (device and inode, as SQLite's descriptors found them when they opened), and then
// - a database with a rollback journal: every connection holds its read lock, taken while the
//   first one held its own (so no writer can have committed in between), and each reads the
//   first one's change counter under its own lock;
// - a WAL database read as SQLite does: the log's index header, which every commit changes, is
//   right before the first connection began its read what each connection reads after it began
//   its own, and what the first one reads then;
// - a WAL database without its log, read as an unchanging file: the file is the one the first
//   connection opened, unchanged in size, time and change counter, and no log came (a change
//   later shows at the end of each read, as it does for the first connection).
// A WAL database whose log's index is kept in a connection's own memory cannot be shown to be
// one state for several connections, and gets none.
class SnapshotConnections {
public:
    // One connection and what holds its read transaction open.
    struct Reader {
        std::unique_ptr<Connection> connection;
        std::unique_ptr<Recordset> hold;
    };

    // count readers on the state of main's open read transaction; empty when they cannot be
    // opened or shown to read that state. Never throws.
    static std::vector<Reader> open(const Connection& main, int count);
};

}  // namespace vantrope
