#include "datasource/Connection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/Error.h"
#include "core/Yielder.h"
#include "datasource/ConnectionImpl.h"
#include "datasource/ConnectionString.h"
#include "datasource/OpenedDatabaseFile.h"
#include "datasource/PrivateWalIndex.h"
#include "datasource/QueryGuard.h"
#include "datasource/Recordset.h"
#include "datasource/SQLiteLibrary.h"

namespace vantrope {

namespace {

// Every table of the main database in the order of its schema (the order of creation),
// then every view; temporary objects live in another schema and are not listed.
constexpr char kTablesSchemaQuery[] =
    "SELECT NULL AS TABLE_CAT, NULL AS TABLE_SCHEM, name AS TABLE_NAME,"
    " CASE type WHEN 'view' THEN 'VIEW' ELSE 'TABLE' END AS TABLE_TYPE, NULL AS REMARKS"
    " FROM main.sqlite_master WHERE type IN ('table', 'view') ORDER BY type = 'view', rowid";

// Refuses what SQLite would take for an empty database or would block on (a pipe) before it
// is handed over, with a description that names the path.
void checkFileKind(const QString& path, const QByteArray& fileName) {
    struct stat info {};
    if (::stat(fileName.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            throw Error(QStringLiteral("The database file \"%1\" does not exist.").arg(path));
        }
        if (errno == ENAMETOOLONG) {
            throw Error(QStringLiteral("The path of the database file is too long for the file "
                                       "system (%1 characters): \"%2\"")
                            .arg(path.size())
                            .arg(path));
        }
        throw Error(QStringLiteral("The database file \"%1\" cannot be reached: %2")
                        .arg(path, systemMessage(errno)));
    }
    if (S_ISDIR(info.st_mode)) {
        throw Error(QStringLiteral("\"%1\" is a folder, not a database file.").arg(path));
    }
    if (!S_ISREG(info.st_mode)) {
        throw Error(QStringLiteral("\"%1\" is not an ordinary file.").arg(path));
    }
    if (info.st_size == 0) {
        throw Error(
            QStringLiteral("The file \"%1\" is empty: it is not an SQLite database.").arg(path));
    }
}

quint32 bigEndian(const uchar* bytes, int size) {
    quint32 value = 0;
    for (int i = 0; i < size; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// SQLite works out the size from the file when the header's page count is stale; when the
// count is current, a file shorter than it has lost pages.
void checkHeader(const QString& path, const QByteArray& fileName) {
    const int fd = ::open(fileName.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw Error(QStringLiteral("The database file \"%1\" cannot be read: %2")
                        .arg(path, systemMessage(errno)));
    }
    uchar bytes[100];
    struct stat info {};
    const bool read =
        ::pread(fd, bytes, sizeof bytes, 0) == ssize_t(sizeof bytes) && ::fstat(fd, &info) == 0;
    ::close(fd);
    if (!read || std::memcmp(bytes, "SQLite format 3", 16) != 0) {
        throw Error(QStringLiteral("file is not a database"));
    }
    const quint32 pageSizeField = bigEndian(bytes + 16, 2);
    const qint64 pageSize = pageSizeField == 1 ? 65536 : pageSizeField;
    const quint32 pageCount = bigEndian(bytes + 28, 4);
    const bool countIsCurrent = std::memcmp(bytes + 24, bytes + 92, 4) == 0;
    if (countIsCurrent && pageCount != 0 && pageSize * pageCount > info.st_size) {
        throw Error(QStringLiteral("The database file \"%1\" is truncated: its header counts %2 "
                                   "pages of %3 bytes, but the file holds %4 bytes.")
                        .arg(path)
                        .arg(pageCount)
                        .arg(pageSize)
                        .arg(qint64(info.st_size)));
    }
}

void execute(const Connection::Impl& connection, const char* sql) {
    if (sqlite3_exec(connection.db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        connection.throwLastError();
    }
}

// Reads the schema once, so that whatever is not an SQLite database fails here and not at the
// first query; the header is read under the same read lock, when no writer is half way.
void checkDatabase(const Connection::Impl& connection, const QString& path,
                   const QByteArray& fileName) {
    execute(connection, "BEGIN");
    try {
        execute(connection, "SELECT count(*) FROM main.sqlite_master");
        checkHeader(path, fileName);
    } catch (...) {
        sqlite3_exec(connection.db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    execute(connection, "COMMIT");
}

// SQLite looks for the -wal beside the name it is given. A file of several names (hard links)
// may have its latest commits in a -wal beside another one, and would be read as it was before
// them; nothing tells where that other name is.
void checkWalBesideName(const QString& path, const QByteArray& fileName, const WalFiles& wal) {
    struct stat info {};
    if (!wal.walMode || wal.wal || ::stat(fileName.constData(), &info) != 0 || info.st_nlink <= 1) {
        return;
    }
    throw Error(QStringLiteral("The database file \"%1\" has %2 names (hard links) and keeps its "
                               "changes in a write-ahead log, but no -wal file stands beside this "
                               "name: its latest changes may wait beside another of its names, "
                               "where they would not be read. Open it by the name that the "
                               "programs writing to it use.")
                    .arg(path)
                    .arg(qulonglong(info.st_nlink)));
}

bool exists(const QByteArray& fileName) {
    struct stat info {};
    return ::stat(fileName.constData(), &info) == 0;
}

}  // namespace

WalFiles walFiles(const QByteArray& fileName) {
    WalFiles files;
    const int fd = ::open(fileName.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return files;
    }
    // The write and the read version: SQLite reads through a WAL whenever the read version is 2.
    uchar versions[2] = {};
    files.walMode = ::pread(fd, versions, 2, 18) == 2 && versions[1] == 2;
    ::close(fd);
    files.wal = exists(fileName + "-wal");
    files.shm = exists(fileName + "-shm");
    return files;
}

sqlite3_file* databaseFile(sqlite3* db) {
    sqlite3_file* file = nullptr;
    if (db == nullptr ||
        sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr) {
        return nullptr;
    }
    return file;
}

QByteArray databaseHeaderBytes(sqlite3* db, int offset, int size) {
    sqlite3_file* const file = databaseFile(db);
    QByteArray bytes(size, '\0');
    if (file == nullptr || file->pMethods->xRead(file, bytes.data(), size, offset) != SQLITE_OK) {
        return {};
    }
    return bytes;
}

QByteArray walIndexHeader(sqlite3* db) {
    // SQLite keeps two copies of the 48-byte header, the second written first. They are read
    // through the connection's own mapping: a descriptor of our own on the -shm, once closed,
    // would take the process's locks on it along.
    constexpr int kHeaderBytes = 48;
    sqlite3_file* const file = databaseFile(db);
    // Mapping the index of a database that has none would make a -shm beside it.
    char readVersion = 0;
    if (file == nullptr || file->pMethods->xRead(file, &readVersion, 1, 19) != SQLITE_OK ||
        readVersion != 2) {
        return {};
    }
    volatile void* region = nullptr;
    if (file->pMethods->iVersion < 2 ||
        file->pMethods->xShmMap(file, 0, 32768, 0, &region) != SQLITE_OK || region == nullptr) {
        return {};
    }
    const auto* bytes = static_cast<const volatile char*>(region);
    QByteArray copies(2 * kHeaderBytes, '\0');
    for (int i = 0; i < copies.size(); ++i) {
        copies[i] = bytes[i];
    }
    if (copies.left(kHeaderBytes) != copies.mid(kHeaderBytes)) {
        return {};
    }
    return copies.left(kHeaderBytes);
}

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

// The name every program that opens the file uses in the end: SQLite follows links, and looks
// for -wal, -shm and -journal beside the file they lead to.
QByteArray resolvedName(const QString& path, const QByteArray& fileName) {
    char* const resolved = ::realpath(fileName.constData(), nullptr);
    if (resolved == nullptr) {
        throw Error(QStringLiteral("The database file \"%1\" cannot be reached: %2")
                        .arg(path, systemMessage(errno)));
    }
    QByteArray name(resolved);
    std::free(resolved);
    return name;
}

}  // namespace

namespace {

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

sqlite3* Connection::Impl::openHandle(const WalFiles& wal) {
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
bool Connection::Impl::changedUnseen() const {
    return mode != ReadMode::Shared &&
           (fileIdentity(fileName) != identity ||
            (!changeCounter.isEmpty() && databaseHeaderBytes(db, 24, 4) != changeCounter));
}

bool Connection::Impl::walChangedUnseen() const {
    return mode != ReadMode::Shared && (fileIdentity(fileName + "-wal") != walIdentity ||
                                        vantrope::walHeader(fileName + "-wal") != walHeader);
}

bool Connection::Impl::filesChangedUnseen() const {
    return changedUnseen() || walChangedUnseen();
}

QString Connection::Impl::changedWhileReadDescription() const {
    if (sessionOpen) {
        snapshotLost = true;
    }
    return QStringLiteral(
        "Another program changed the database while it was read, so the rows read may mix "
        "its old and new content.");
}

// A handle that writers do not see does not see them either; one that came since it opened
// gets the next read a new handle.
void Connection::Impl::reopenIfWritten() {
    if (!filesChangedUnseen()) {
        return;
    }
    sqlite3* const fresh = openHandle(walFiles(fileName));
    sqlite3_close_v2(db);
    db = fresh;
}

void Connection::Impl::attach(Recordset::Impl& recordset) {
    if (openRecordsets.empty() && !sessionOpen) {
        reopenIfWritten();
    }
    if (openRecordsets.empty() && sqlite3_get_autocommit(db) != 0) {
        walIndexAtBegin = mode == ReadMode::Shared ? walIndexHeader(db) : QByteArray();
        if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
            throwLastError();
        }
        ownsReadTransaction = true;
    }
    openRecordsets.push_back(&recordset);
    recordset.connection = this;
}

void Connection::Impl::detach(Recordset::Impl& recordset) noexcept {
    std::erase(openRecordsets, &recordset);
    recordset.connection = nullptr;
    if (openRecordsets.empty() && ownsReadTransaction) {
        endReadTransaction();
    }
}

void Connection::Impl::endReadTransaction() noexcept {
    ownsReadTransaction = false;
    // Nothing was written: ending the read can only fail when SQLite has ended it already.
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK &&
        sqlite3_get_autocommit(db) == 0) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Connection::Impl::beginSession() {
    if (db == nullptr) {
        throw Error(QStringLiteral("The connection is not open."));
    }
    if (sessionOpen || !openRecordsets.empty() || sqlite3_get_autocommit(db) == 0) {
        throw Error(QStringLiteral("The connection is reading already."));
    }
    // The last moment a handle may be exchanged for one that sees the writers come meanwhile.
    reopenIfWritten();
    snapshotLost = false;
    walIndexAtBegin = mode == ReadMode::Shared ? walIndexHeader(db) : QByteArray();
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        throwLastError();
    }
    // BEGIN takes nothing yet: the first read fixes the snapshot (a WAL read mark, or the shared
    // lock of a rollback journal).
    if (sqlite3_exec(db, "SELECT count(*) FROM main.sqlite_master", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        const QString description = lastErrorDescription();
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw Error(description);
    }
    sessionOpen = true;
}

void Connection::Impl::endSession() noexcept {
    if (!sessionOpen) {
        return;
    }
    sessionOpen = false;
    // A record set still open ends the transaction when it closes.
    ownsReadTransaction = true;
    if (openRecordsets.empty()) {
        endReadTransaction();
    }
}

void Connection::Impl::close() noexcept {
    while (!openRecordsets.empty()) {
        openRecordsets.back()->close();
    }
    sessionOpen = false;
    ownsReadTransaction = false;
    sqlite3_close_v2(db);
    db = nullptr;
}

void Connection::Impl::throwLastError() const {
    throw Error(lastErrorDescription());
}

QString Connection::Impl::lastErrorDescription() const {
    // Damage that a program we cannot see caused is not damage of the database.
    if (filesChangedUnseen()) {
        return changedWhileReadDescription();
    }
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    // SQLite's text for any refusal of the guard; its own says why.
    if (!refusal.isEmpty() && message.startsWith(QLatin1String("not authorized"))) {
        return refusal;
    }
    if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_NOMEM) {
        return sqliteOutOfMemoryDescription();
    }
    if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_BUSY) {
        return QStringLiteral(
                   "The database is locked by another program, which did not let go "
                   "within %1 ms (%2).")
            .arg(timeoutMs)
            .arg(message);
    }
    if (sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK) {
        return QStringLiteral(
                   "The database was left half written by a program that stopped "
                   "before it had finished; its -journal file holds what puts it "
                   "back. Open it once with a program that may write to it; this "
                   "one only reads (%1).")
            .arg(message);
    }
    return message;
}

Connection::Connection() : m_impl(std::make_unique<Impl>()) {}

Connection::~Connection() {
    m_impl->close();
}

void Connection::setCursorLocation(CursorLocation location) {
    if (location != CursorLocation::Server && location != CursorLocation::Client) {
        throw Error(QStringLiteral("Cursor location %1 is not supported.").arg(qint16(location)));
    }
}

void Connection::setMode(ConnectMode) {}

void Connection::setYielder(Yielder* yielder) {
    m_impl->yielder = yielder;
}

void Connection::Open(const QString& connectionString) {
    if (m_impl->db != nullptr) {
        throw Error(QStringLiteral("The connection is already open."));
    }
    const ConnectionOptions options = ParseConnectionString(connectionString);
    if (options.database.contains(QChar(0))) {
        // The file system would end the name at the NUL and open another file.
        throw Error(
            QStringLiteral("The database path holds a NUL character, which no file name "
                           "can hold."));
    }
    const QByteArray givenName = QFile::encodeName(options.database);
    checkFileKind(options.database, givenName);
    const QByteArray fileName = resolvedName(options.database, givenName);

    m_impl->fileName = fileName;
    m_impl->timeoutMs = options.timeoutMs;
    const WalFiles wal = walFiles(fileName);
    checkWalBesideName(options.database, fileName, wal);
    m_impl->db = m_impl->openHandle(wal);
    try {
        checkDatabase(*m_impl, options.database, fileName);
    } catch (...) {
        m_impl->close();
        throw;
    }
}

std::unique_ptr<Recordset> Connection::OpenSchema(SchemaKind schema) {
    if (schema != SchemaKind::Tables) {
        throw Error(QStringLiteral("Schema %1 is not supported; only the tables schema (%2) is.")
                        .arg(qint16(schema))
                        .arg(qint16(SchemaKind::Tables)));
    }
    if (m_impl->db == nullptr) {
        throw Error(QStringLiteral("The connection is not open."));
    }
    auto tables = std::make_unique<Recordset>();
    tables->Open(QLatin1String(kTablesSchemaQuery), *this, CursorType::Static, LockType::ReadOnly);
    return tables;
}

int Connection::state() const {
    return m_impl->db != nullptr ? 1 : 0;
}

void Connection::Close() {
    if (m_impl->db == nullptr) {
        throw Error(QStringLiteral("The connection is not open."));
    }
    m_impl->close();
}

Connection::Impl& Connection::impl() const {
    return *m_impl;
}

}  // namespace vantrope
