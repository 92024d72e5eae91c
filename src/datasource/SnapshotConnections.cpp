#include "datasource/SnapshotConnections.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>

#include "datasource/ConnectionImpl.h"

namespace vantrope {

namespace {

constexpr char kHoldQuery[] = "SELECT count(*) FROM main.sqlite_master";
// A reader steps once through a range of the table's own tree: it needs the pages on the way
// down and the one it is on, never a page again. SQLite's default of 2 MiB a connection, grown
// page by page in each thread's own heap, made every thread wait for the others' growth.
constexpr int kReaderPageCacheKiB = 256;

bool readsInTransaction(const ConnectionImpl& connection) {
    return connection.db != nullptr && sqlite3_txn_state(connection.db, "main") == SQLITE_TXN_READ;
}

// Read through the connection's own descriptor, under the lock it holds.
QByteArray changeCounter(const ConnectionImpl& connection) {
    return databaseHeaderBytes(connection.db, 24, 4);
}

// The file that SQLite's descriptor of the reader holds is the one main's holds: a name renamed
// over since main opened leads the reader elsewhere.
bool readsTheFileOf(const ConnectionImpl& main, const ConnectionImpl& reader) {
    return main.openedKnown && reader.openedKnown && reader.identity.sameFileAs(main.identity);
}

std::optional<SnapshotConnections::Reader> openReader(const ConnectionImpl& main) {
    SnapshotConnections::Reader reader;
    reader.connection = std::make_unique<Connection>();
    ConnectionImpl& impl = reader.connection->impl();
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

// Each reader's own view is compared, read under its own lock or through its own index.
bool sameState(const ConnectionImpl& main,
               const std::vector<SnapshotConnections::Reader>& readers) {
    for (const SnapshotConnections::Reader& reader : readers) {
        if (!readsTheFileOf(main, reader.connection->impl())) {
            return false;
        }
    }
    switch (main.mode) {
        case ReadMode::Shared: {
            // The read version: 2 for a WAL database.
            if (databaseHeaderBytes(main.db, 19, 1) != QByteArray(1, '\x02')) {
                const QByteArray counter = changeCounter(main);
                return !counter.isEmpty() &&
                       std::all_of(readers.begin(), readers.end(), [&](const auto& reader) {
                           return changeCounter(reader.connection->impl()) == counter;
                       });
            }
            const QByteArray& begin = main.walIndexAtBegin;
            return !begin.isEmpty() && walIndexHeader(main.db) == begin &&
                   std::all_of(readers.begin(), readers.end(), [&](const auto& reader) {
                       return walIndexHeader(reader.connection->impl().db) == begin;
                   });
        }
        case ReadMode::Immutable:
            return !main.filesChangedUnseen() &&
                   std::all_of(readers.begin(), readers.end(), [&](const auto& reader) {
                       const ConnectionImpl& impl = reader.connection->impl();
                       return impl.identity == main.identity &&
                              impl.changeCounter == main.changeCounter &&
                              !impl.filesChangedUnseen();
                   });
        case ReadMode::PrivateIndex:
            break;
    }
    return false;
}

}  // namespace

std::vector<SnapshotConnections::Reader> SnapshotConnections::open(const Connection& mainConnection,
                                                                   int count) {
    const ConnectionImpl& main = mainConnection.impl();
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
