#include "datasource/SnapshotReaders.h"

#include <sqlite3.h>

#include <optional>

#include "datasource/ConnectionImpl.h"

namespace vantrope {

namespace {

constexpr char kHoldQuery[] = "SELECT count(*) FROM main.sqlite_master";

bool readsInTransaction(const Connection::Impl& connection) {
    return connection.db != nullptr && sqlite3_txn_state(connection.db, "main") == SQLITE_TXN_READ;
}

// Read through the connection's own file handle, under the lock it holds.
std::optional<QByteArray> changeCounter(const Connection::Impl& connection) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(connection.db, "main", SQLITE_FCNTL_FILE_POINTER, &file) !=
            SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr) {
        return std::nullopt;
    }
    QByteArray counter(4, '\0');
    if (file->pMethods->xRead(file, counter.data(), int(counter.size()), 24) != SQLITE_OK) {
        return std::nullopt;
    }
    return counter;
}

std::optional<SnapshotReaders::Reader> openReader(const Connection::Impl& main) {
    SnapshotReaders::Reader reader;
    reader.connection = std::make_unique<Connection>();
    Connection::Impl& impl = reader.connection->impl();
    impl.fileName = main.fileName;
    impl.timeoutMs = main.timeoutMs;
    impl.db = impl.openHandle(walFiles(main.fileName));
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
            if (!walFiles(main.fileName).walMode) {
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
                   walIndexHeader(main.fileName) == main.walIndexAtBegin;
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
