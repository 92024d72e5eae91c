/*
 * Puts watchedOpen in place of the open call in SQLite's default VFS, and notes what a new
 * descriptor shows when a watch on that thread waits for its name. Watches on a thread form a
 * stack through m_outer, and only the innermost is filled, so they must end in reverse order of
 * their making.
 */
#include "datasource/OpenedDatabaseFile.h"

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace vantrope {

namespace {

using OpenCall = int (*)(const char*, int, int);

std::atomic<OpenCall> g_sqliteOpen{nullptr};
thread_local OpenedDatabaseFile* t_watch = nullptr;

}  // namespace

// SQLite's file layer calls this for every file it opens, on the thread that opens it.
int watchedOpen(const char* path, int flags, int mode) {
    const int fd = g_sqliteOpen.load()(path, flags, mode);
    OpenedDatabaseFile* const watch = t_watch;
    // The names must match byte for byte, which also leaves out the -wal and -journal.
    if (fd >= 0 && watch != nullptr && !watch->m_opened &&
        std::strcmp(path, watch->m_fileName.constData()) == 0) {
        OpenedFile opened;
        opened.identity = descriptorIdentity(fd);
        QByteArray counter(4, '\0');
        if (::pread(fd, counter.data(), 4, 24) == 4) {
            opened.changeCounter = counter;
        }
        watch->m_opened = opened;
    }
    return fd;
}

OpenedDatabaseFile::OpenedDatabaseFile(const QByteArray& fileName)
    : m_fileName(fileName), m_outer(t_watch) {
    t_watch = this;
}

OpenedDatabaseFile::~OpenedDatabaseFile() {
    t_watch = m_outer;
}

bool installOpenedDatabaseFileWatch() {
    sqlite3_vfs* const vfs = sqlite3_vfs_find(nullptr);
    if (vfs == nullptr || vfs->iVersion < 3 || vfs->xGetSystemCall == nullptr ||
        vfs->xSetSystemCall == nullptr) {
        return false;
    }
    const auto current = reinterpret_cast<OpenCall>(vfs->xGetSystemCall(vfs, "open"));
    if (current == nullptr) {
        return false;
    }
    // Stored before the exchange, so that watchedOpen never calls a null pointer. A second
    // installation would store watchedOpen itself, which would then call itself without end.
    g_sqliteOpen.store(current);
    return vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(watchedOpen)) ==
           SQLITE_OK;
}

}  // namespace vantrope
