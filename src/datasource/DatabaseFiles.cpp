#include "datasource/DatabaseFiles.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrope {

namespace {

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

}  // namespace vantrope
