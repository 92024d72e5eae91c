#include "datasource/SnapshotReaders.h"

#include <sqlite3.h>

#include <optional>

#include "datasource/ConnectionImpl.h"

namespace vantrope {

namespace {

constexpr char kHoldQuery[] = "SELECT count(*) FROM main.sqlite_master";
// A reader steps once through a range of the table's own tree: it needs the pages on the way
// down and the one it is on, never a page again. SQLite's default of 2 MiB a connection, grown
// page by page in each thread's own heap, made every thread wait for the others' growth.
constexpr int kReaderPageCacheKiB = 256;

bool readsInTransaction(const Connection::Impl& connection) {
    return connection.db != nullptr && sqlite3_txn_state(connection.db, "main") == SQLITE_TXN_READ;
}

// Read through the connection's own file handle, under the lock it holds.
std::optional<QByteArray> headerBytes(const Connection::Impl& connection, int offset, int size) {
    sqlite3_file* const file = databaseFile(connection.db);
    QByteArray bytes(size, '\0');
    if (file == nullptr || file->pMethods->xRead(file, bytes.data(), size, offset) != SQLITE_OK) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<QByteArray> changeCounter(const Connection::Impl& connection) {
    return headerBytes(connection, 24, 4);
}

std::optional<SnapshotReaders::Reader> openReader(const Connection::Impl& main) {
    SnapshotReaders::Reader reader;
    reader.connection = std::make_unique<Connection>();
    Connection::Impl& impl = reader.connection->impl();
    impl.fileName = main.fileName;
    impl.timeoutMs = main.timeoutMs;
    impl.pageCacheKiB = kReaderPageCacheKiB;
    // What main found beside the file, without a look of our own at it: a descriptor of ours on
    // the database, once closed, would take main's lock along.
    WalFiles files;
    files.walMode = main.mode != ReadMode::Shared;
    files.wal = main.mode == ReadMode::PrivateIndex;
    impl.db = impl.openHandle(files);
    if (impl.mode != main.mode) {
        return std::nullopt;
    }
    reader.hold = std::make_unique<Recordset>();
    reader.hold->Open(QLatin1String(kHoldQuery), *reader.connection, CursorType::ForwardOnly,
                      LockType::ReadOnly);
    if (!readsInTransaction(impl)) {
        return std::nullopt;
    }
    return reader;
}

bool sameState(const Connection::Impl& main, const std::vector<SnapshotReaders::Reader>& readers) {
    switch (main.mode) {
        case ReadMode::Shared:
            // The read version: 2 for a WAL database.
            if (headerBytes(main, 19, 1) != QByteArray(1, '\x02')) {
                const std::optional<QByteArray> counter = changeCounter(main);
                if (!counter) {
                    return false;
                }
                for (const SnapshotReaders::Reader& reader : readers) {
                    if (changeCounter(reader.connection->impl()) != counter) {
                        return false;
                    }
                }
                return true;
            }
            return !main.walIndexAtBegin.isEmpty() &&
                   walIndexHeader(main.db) == main.walIndexAtBegin;
        case ReadMode::Immutable:
            for (const SnapshotReaders::Reader& reader : readers) {
                if (reader.connection->impl().identity != main.identity) {
                    return false;
                }
            }
            return fileIdentity(main.fileName) == main.identity;
        case ReadMode::PrivateIndex:
            break;
    }
    return false;
}

}  // namespace

std::vector<SnapshotReaders::Reader> SnapshotReaders::open(const Connection& mainConnection,
                                                           int count) {
    const Connection::Impl& main = mainConnection.impl();
    if (!readsInTransaction(main) || main.mode == ReadMode::PrivateIndex) {
        return {};
    }
    std::vector<Reader> readers;
    try {
        for (int i = 0; i < count; ++i) {
            std::optional<Reader> reader = openReader(main);
            if (!reader) {
                return {};
            }
            readers.push_back(std::move(*reader));
        }
    } catch (...) {
        return {};  // the one connection reads it all, as it would have anyway
    }
    if (!sameState(main, readers)) {
        return {};
    }
    return readers;
}

}  // namespace vantrope
