/*
 * Turns away a file that cannot serve as a database, with a message for each reason. The checks
 * need more and more in hand: checkFileKind and resolvedName work from the name alone,
 * checkWalBesideName also takes the WalFiles found beside it, and checkDatabase needs an open
 * connection. Failures leave as a thrown Error and nothing is kept between calls. In the messages
 * path stands for the file, while system calls get fileName.
 */
#include "datasource/DatabaseFileChecks.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/Error.h"

namespace vantrope {

namespace {

// The first byte is the most significant: 0x10 0x00 gives 16 * 256 + 0 = 4096. At most 4 bytes fit
// the result.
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
    // Sixteen bytes are compared, so the literal's closing NUL counts as part of the signature.
    if (!read || std::memcmp(bytes, "SQLite format 3", 16) != 0) {
        throw Error(QStringLiteral("file is not a database"));
    }
    const quint32 pageSizeField = bigEndian(bytes + 16, 2);
    // Two bytes cannot hold 65536, so the file format stores that page size as 1.
    const qint64 pageSize = pageSizeField == 1 ? 65536 : pageSizeField;
    const quint32 pageCount = bigEndian(bytes + 28, 4);
    // Offset 24 is the change counter, offset 92 its value when the page count was last written.
    const bool countIsCurrent = std::memcmp(bytes + 24, bytes + 92, 4) == 0;
    // With 4096-byte pages and a count of 10, a file under 40960 bytes is refused; a longer one
    // passes. The 64-bit pageSize keeps the product from overflowing.
    if (countIsCurrent && pageCount != 0 && pageSize * pageCount > info.st_size) {
        throw Error(QStringLiteral("The database file \"%1\" is truncated: its header counts %2 "
                                   "pages of %3 bytes, but the file holds %4 bytes.")
                        .arg(path)
                        .arg(pageCount)
                        .arg(pageSize)
                        .arg(qint64(info.st_size)));
    }
}

void execute(const ConnectionImpl& connection, const char* sql) {
    if (sqlite3_exec(connection.db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        connection.throwLastError();
    }
}

}  // namespace

void checkFileKind(const QString& path, const QByteArray& fileName) {
    struct stat info {};
    if (::stat(fileName.constData(), &info) != 0) {
        // ENOTDIR means that a part of the path before the last is no folder, so the file cannot
        // exist either.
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
    // Tested before S_ISREG, which would turn a folder away with the vaguer message.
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

QByteArray resolvedName(const QString& path, const QByteArray& fileName) {
    char* const resolved = ::realpath(fileName.constData(), nullptr);
    if (resolved == nullptr) {
        throw Error(QStringLiteral("The database file \"%1\" cannot be reached: %2")
                        .arg(path, systemMessage(errno)));
    }
    // realpath allocates the buffer when given null; the name is copied out before it is freed.
    QByteArray name(resolved);
    std::free(resolved);
    return name;
}

void checkWalBesideName(const QString& path, const QByteArray& fileName, const WalFiles& wal) {
    struct stat info {};
    // Only a WAL database without a -wal and with two or more links goes on to the error; a failed
    // stat passes quietly here.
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

void checkDatabase(const ConnectionImpl& connection, const QString& path,
                   const QByteArray& fileName) {
    // A plain BEGIN takes no lock yet; the SELECT does, as the first read.
    execute(connection, "BEGIN");
    try {
        execute(connection, "SELECT count(*) FROM main.sqlite_master");
        checkHeader(path, fileName);
    } catch (...) {
        // The result is ignored so that the first error is the one reported, and the handle is not
        // left inside a transaction.
        sqlite3_exec(connection.db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    execute(connection, "COMMIT");
}

}  // namespace vantrope
