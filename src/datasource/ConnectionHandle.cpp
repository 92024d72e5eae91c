#include <sqlite3.h>

#include "core/Error.h"
#include "core/Yielder.h"
#include "datasource/ConnectionImpl.h"
#include "datasource/OpenedDatabaseFile.h"
#include "datasource/PrivateWalIndex.h"
#include "datasource/QueryGuard.h"
#include "datasource/SQLiteLibrary.h"

namespace vantrope {

// SQLite reads a WAL database through a -wal and a -shm file, and makes both when they are
// missing, even for a reader. Without a -wal every committed page is in the file itself, which
// can then be read as immutable: no lock, no sibling. With a -wal but no -shm the log's index
// is kept in our memory (SQLite's own way, exclusive locking mode, needs a write lock that a
// read-only handle cannot take). The name is ours, percent-encoded, never the user's text read
// as a URI.
namespace {

QByteArray immutableUri(const QByteArray& fileName) {
    return "file:" + fileName.toPercentEncoding("/") + "?mode=ro&immutable=1";
}

// SQLite's file layer takes paths of up to 512 bytes.
constexpr qsizetype kSqliteMaxPath = 512;

// About a tenth of a millisecond of SQLite's work; the yielder decides itself how often to act.
constexpr int kInstructionsPerYield = 4000;

int yieldWithinSQLite(void* yielder) {
    try {
        static_cast<Yielder*>(yielder)->yield();
    } catch (...) {
        // Nothing may leave through SQLite; the window's own handlers report their failures.
    }
    return 0;  // go on
}

}  // namespace

sqlite3* ConnectionImpl::openHandle(const WalFiles& wal) {
    prepareSQLiteLibrary();
    QByteArray openName = fileName;
    int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;  // one thread uses a connection
    const char* vfs = nullptr;
    ReadMode asMode = ReadMode::Shared;
    if (wal.walMode && !wal.wal) {
        asMode = ReadMode::Immutable;
        openName = immutableUri(fileName);
        flags |= SQLITE_OPEN_URI;
    } else if (wal.walMode && !wal.shm) {
        asMode = ReadMode::PrivateIndex;
        vfs = privateWalIndexVfsName();
    }
    const FileIdentity before = fileIdentity(fileName);
    const FileIdentity walBefore = fileIdentity(fileName + "-wal");
    const QByteArray walHeaderBefore = vantrope::walHeader(fileName + "-wal");
    sqlite3* handle = nullptr;
    const OpenedDatabaseFile opened(fileName);
    // Read-only and never created.
    if (sqlite3_open_v2(openName.constData(), &handle, flags, vfs) != SQLITE_OK) {
        QString description = handle != nullptr ? QString::fromUtf8(sqlite3_errmsg(handle))
                                                : QStringLiteral("out of memory");
        if (const int error = handle != nullptr ? sqlite3_system_errno(handle) : 0; error != 0) {
            description += QStringLiteral(": ") + systemMessage(error);
        }
        sqlite3_close(handle);
        if (const qsizetype length = fileName.size(); length > kSqliteMaxPath) {
            description = QStringLiteral(
                              "The path of the database file is %1 bytes long; SQLite "
                              "opens files by paths of up to %2 bytes (%3).")
                              .arg(length)
                              .arg(kSqliteMaxPath)
                              .arg(description);
        }
        throw Error(description);
    }
    sqlite3_busy_timeout(handle, timeoutMs);
    if (yielder != nullptr) {
        sqlite3_progress_handler(handle, kInstructionsPerYield, yieldWithinSQLite, yielder);
    }
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    if (pageCacheKiB > 0) {
        const QByteArray pragma = "PRAGMA main.cache_size = -" + QByteArray::number(pageCacheKiB);
        sqlite3_exec(handle, pragma.constData(), nullptr, nullptr, nullptr);  // else the default
    }
    guardQueries(handle, &refusal);
    mode = asMode;
    openedKnown = opened.opened().has_value();
    identity = openedKnown ? opened.opened()->identity : before;
    changeCounter = openedKnown ? opened.opened()->changeCounter : QByteArray();
    walIdentity = walBefore;
    walHeader = walHeaderBefore;
    return handle;
}

// A rewrite of the same size within one tick of the file system's clock keeps the name's
// identity; the change counter read through the handle's own descriptor tells it still, as a
// restart of the log does its header.
bool ConnectionImpl::changedUnseen() const {
    return mode != ReadMode::Shared &&
           (fileIdentity(fileName) != identity ||
            (!changeCounter.isEmpty() && databaseHeaderBytes(db, 24, 4) != changeCounter));
}

bool ConnectionImpl::walChangedUnseen() const {
    return mode != ReadMode::Shared && (fileIdentity(fileName + "-wal") != walIdentity ||
                                        vantrope::walHeader(fileName + "-wal") != walHeader);
}

bool ConnectionImpl::filesChangedUnseen() const {
    return changedUnseen() || walChangedUnseen();
}

QString ConnectionImpl::changedWhileReadDescription() const {
    snapshotLost = true;
    return QStringLiteral(
        "Another program changed the database while it was read, so the rows read may mix "
        "its old and new content.");
}

// A handle that writers do not see does not see them either; one that came since it opened
// gets the next read a new handle.
void ConnectionImpl::reopenIfWritten() {
    if (!filesChangedUnseen()) {
        return;
    }
    sqlite3* const fresh = openHandle(walFiles(fileName));
    sqlite3_close_v2(db);
    db = fresh;
}

}  // namespace vantrope
