#include "datasource/Connection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "datasource/ConnectionImpl.h"
#include "datasource/ConnectionString.h"
#include "datasource/Recordset.h"
#include "shell/Error.h"

namespace vantrope {

namespace {

constexpr qint16 kAdSchemaTables = 20;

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
        throw Error(QStringLiteral("The database file \"%1\" cannot be reached: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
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
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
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

void execute(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw Error(QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

// Reads the schema once, so that whatever is not an SQLite database fails here and not at the
// first query; the header is read under the same read lock, when no writer is half way.
void checkDatabase(sqlite3* db, const QString& path, const QByteArray& fileName) {
    execute(db, "BEGIN");
    try {
        execute(db, "SELECT count(*) FROM main.sqlite_master");
        checkHeader(path, fileName);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    execute(db, "COMMIT");
}

}  // namespace

void Connection::Impl::attach(Recordset::Impl& recordset) {
    if (openRecordsets.empty() && sqlite3_get_autocommit(db) != 0) {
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
        ownsReadTransaction = false;
        // Nothing was written: ending the read can only fail when SQLite has ended it already.
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK &&
            sqlite3_get_autocommit(db) == 0) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
}

void Connection::Impl::close() noexcept {
    while (!openRecordsets.empty()) {
        openRecordsets.back()->close();
    }
    sqlite3_close_v2(db);
    db = nullptr;
}

void Connection::Impl::throwLastError() const {
    throw Error(QString::fromUtf8(sqlite3_errmsg(db)));
}

Connection::Connection() : m_impl(std::make_unique<Impl>()) {}

Connection::~Connection() {
    m_impl->close();
}

void Connection::setCursorLocation(qint16 location) {
    if (location != 2 && location != 3) {
        throw Error(QStringLiteral("Cursor location %1 is not supported.").arg(location));
    }
}

void Connection::setMode(int) {}

void Connection::Open(const QString& connectionString) {
    if (m_impl->db != nullptr) {
        throw Error(QStringLiteral("The connection is already open."));
    }
    const ConnectionOptions options = ParseConnectionString(connectionString);
    const QByteArray fileName = QFile::encodeName(options.database);
    checkFileKind(options.database, fileName);

    // This SQLite reads "file:" names as URIs; a relative name that begins so is still a file.
    const QByteArray openName =
        fileName.startsWith("file:") ? QByteArrayLiteral("./") + fileName : fileName;
    sqlite3* db = nullptr;
    // Read-only and never created; one thread uses a connection, so SQLite need not lock it.
    const int rc = sqlite3_open_v2(openName.constData(), &db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        QString description =
            db != nullptr ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        if (const int error = db != nullptr ? sqlite3_system_errno(db) : 0; error != 0) {
            description += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
        }
        sqlite3_close(db);
        throw Error(description);
    }
    try {
        sqlite3_busy_timeout(db, options.timeoutMs);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        checkDatabase(db, options.database, fileName);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    m_impl->db = db;
}

std::unique_ptr<Recordset> Connection::OpenSchema(qint16 schema) {
    if (schema != kAdSchemaTables) {
        throw Error(QStringLiteral("Schema %1 is not supported; only the tables schema (20) is.")
                        .arg(schema));
    }
    if (m_impl->db == nullptr) {
        throw Error(QStringLiteral("The connection is not open."));
    }
    auto tables = std::make_unique<Recordset>();
    tables->Open(QLatin1String(kTablesSchemaQuery), *this, 3, 1);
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
