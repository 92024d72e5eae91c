/*
 * Registers an SQLite VFS that hands file work to the default VFS but keeps the write-ahead log's
 * shared index in heap memory. An open file is a File with the default VFS's own file object right
 * behind it, and the file methods unwrap the one to reach the other. SQLite builds the index in
 * the regions it gets from shmMap, and they are freed when it unmaps them or closes the file.
 * Locks on the index stay within the handle, while locks on the database file itself go through to
 * the real file.
 */
#include "datasource/PrivateWalIndex.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace vantrope {

namespace {

constexpr char kVfsName[] = "vantrope-private-wal-index";

// The regions of one file's index; SQLite asks for them one by one and expects zeroes.
struct Index {
    // Each region is an allocation of its own, so growing the vector moves only these pointers and
    // the addresses SQLite already holds stay valid.
    std::vector<void*> regions;

    void release() {
        for (void* region : regions) {
            sqlite3_free(region);
        }
        regions.clear();
    }
};

// Our file: the default VFS's file follows it in the same allocation.
struct File {
    // Must stay the first member: SQLite knows the file only by a pointer to it, which own casts
    // back to File.
    sqlite3_file base;
    Index* index;
    // The address just past this struct, where the room reserved by szOsFile for the default VFS's
    // file begins.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File* own(sqlite3_file* file) {
    return reinterpret_cast<File*>(file);
}

sqlite3_file* real(sqlite3_file* file) {
    return own(file)->real();
}

// Forwarded calls pass this object, not ours, as their first argument, because the default VFS's
// functions expect their own.
sqlite3_vfs* defaultVfs(sqlite3_vfs* vfs) {
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int fileClose(sqlite3_file* file) {
    File* self = own(file);
    // shmUnmap empties the index but keeps the object, so the object is deleted here. A second
    // release finds no regions and does nothing.
    if (self->index != nullptr) {
        self->index->release();
        delete self->index;
        self->index = nullptr;
    }
    return self->real()->pMethods->xClose(self->real());
}

int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}

int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    return real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    return real(file)->pMethods->xTruncate(real(file), size);
}

int fileSync(sqlite3_file* file, int flags) {
    return real(file)->pMethods->xSync(real(file), flags);
}

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    return real(file)->pMethods->xFileSize(real(file), size);
}

int fileLock(sqlite3_file* file, int level) {
    return real(file)->pMethods->xLock(real(file), level);
}

int fileUnlock(sqlite3_file* file, int level) {
    return real(file)->pMethods->xUnlock(real(file), level);
}

int fileCheckReservedLock(sqlite3_file* file, int* reserved) {
    return real(file)->pMethods->xCheckReservedLock(real(file), reserved);
}

int fileControl(sqlite3_file* file, int operation, void* argument) {
    return real(file)->pMethods->xFileControl(real(file), operation, argument);
}

int fileSectorSize(sqlite3_file* file) {
    return real(file)->pMethods->xSectorSize(real(file));
}

int fileDeviceCharacteristics(sqlite3_file* file) {
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

// Regions count from 0 and share one size. If only region 0 exists and region 2 is asked for with
// extend set, the list grows to three and the loop below allocates and zeroes regions 1 and 2.
int shmMap(sqlite3_file* file, int region, int regionSize, int extend, void volatile** mapped) {
    File* self = own(file);
    *mapped = nullptr;
    if (self->index == nullptr) {
        self->index = new (std::nothrow) Index;
        if (self->index == nullptr) {
            return SQLITE_NOMEM;
        }
    }
    std::vector<void*>& regions = self->index->regions;
    if (std::size_t(region) >= regions.size()) {
        if (extend == 0) {
            return SQLITE_OK;  // not there yet: SQLite takes that as an index to build
        }
        // SQLite is C code that no exception may pass through, so a failed allocation becomes an
        // error code.
        try {
            regions.resize(std::size_t(region) + 1, nullptr);
        } catch (const std::bad_alloc&) {
            return SQLITE_NOMEM;
        }
    }
    // Existing regions keep their address and content. An entry left null by an allocation that
    // failed in an earlier call is filled now.
    for (void*& each : regions) {
        if (each == nullptr) {
            each = sqlite3_malloc(regionSize);
            if (each == nullptr) {
                return SQLITE_NOMEM;
            }
            std::memset(each, 0, std::size_t(regionSize));
        }
    }
    *mapped = regions[std::size_t(region)];
    return SQLITE_OK;
}

// Only the connection that owns the index uses it, so every lock on it is granted.
int shmLock(sqlite3_file*, int, int, int) {
    return SQLITE_OK;
}

void shmBarrier(sqlite3_file*) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

int shmUnmap(sqlite3_file* file, int) {
    // The flag that asks for deletion is ignored, as there is no file to delete. A later shmMap
    // starts again from an empty list.
    if (Index* index = own(file)->index) {
        index->release();
    }
    return SQLITE_OK;
}

int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages) {
    const sqlite3_io_methods* methods = real(file)->pMethods;
    // kFileMethods claims version 3 whatever the real file offers, so an older one is covered
    // here: a null page with SQLITE_OK makes SQLite read through fileRead instead.
    if (methods->iVersion < 3 || methods->xFetch == nullptr) {
        *pages = nullptr;
        return SQLITE_OK;
    }
    return methods->xFetch(real(file), offset, amount, pages);
}

int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* pages) {
    const sqlite3_io_methods* methods = real(file)->pMethods;
    // In this case fileFetch gave out no page, so there is nothing to give back.
    if (methods->iVersion < 3 || methods->xUnfetch == nullptr) {
        return SQLITE_OK;
    }
    return methods->xUnfetch(real(file), offset, pages);
}

// The entries are positional and must keep the order of the members of sqlite3_io_methods.
constexpr sqlite3_io_methods kFileMethods = {
    3,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    shmMap,
    shmLock,
    shmBarrier,
    shmUnmap,
    fileFetch,
    fileUnfetch,
};

int vfsOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    File* self = own(file);
    // Both fields need a value before anything can fail: SQLite decides by pMethods whether to
    // call xClose, and fileClose and shmMap test index for null.
    self->base.pMethods = nullptr;
    self->index = nullptr;
    const int rc = defaultVfs(vfs)->xOpen(defaultVfs(vfs), name, self->real(), flags, outFlags);
    // Looks at the real file's methods, not at rc: even after a failed open, a real file that has
    // methods must be closed, and SQLite does that only through ours.
    if (self->real()->pMethods != nullptr) {
        self->base.pMethods = &kFileMethods;
    }
    return rc;
}

int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDirectory) {
    return defaultVfs(vfs)->xDelete(defaultVfs(vfs), name, syncDirectory);
}

int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
    return defaultVfs(vfs)->xAccess(defaultVfs(vfs), name, flags, result);
}

int vfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return defaultVfs(vfs)->xFullPathname(defaultVfs(vfs), name, size, out);
}

void* vfsDlOpen(sqlite3_vfs* vfs, const char* name) {
    return defaultVfs(vfs)->xDlOpen(defaultVfs(vfs), name);
}

void vfsDlError(sqlite3_vfs* vfs, int size, char* message) {
    defaultVfs(vfs)->xDlError(defaultVfs(vfs), size, message);
}

// The odd form is a function that returns a pointer to a function, as the xDlSym slot requires.
void (*vfsDlSym(sqlite3_vfs* vfs, void* library, const char* symbol))() {
    return defaultVfs(vfs)->xDlSym(defaultVfs(vfs), library, symbol);
}

void vfsDlClose(sqlite3_vfs* vfs, void* library) {
    defaultVfs(vfs)->xDlClose(defaultVfs(vfs), library);
}

int vfsRandomness(sqlite3_vfs* vfs, int size, char* out) {
    return defaultVfs(vfs)->xRandomness(defaultVfs(vfs), size, out);
}

int vfsSleep(sqlite3_vfs* vfs, int microseconds) {
    return defaultVfs(vfs)->xSleep(defaultVfs(vfs), microseconds);
}

int vfsCurrentTime(sqlite3_vfs* vfs, double* now) {
    return defaultVfs(vfs)->xCurrentTime(defaultVfs(vfs), now);
}

int vfsGetLastError(sqlite3_vfs* vfs, int size, char* message) {
    return defaultVfs(vfs)->xGetLastError(defaultVfs(vfs), size, message);
}

int vfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
    return defaultVfs(vfs)->xCurrentTimeInt64(defaultVfs(vfs), now);
}

}  // namespace

// Registers the VFS on the first call, from whichever thread, and returns the name to open a
// handle with. The object is static because SQLite keeps the pointer to it and makes no copy.
const char* privateWalIndexVfsName() {
    static std::once_flag registered;
    static sqlite3_vfs vfs{};
    std::call_once(registered, [] {
        sqlite3_vfs* const base = sqlite3_vfs_find(nullptr);
        vfs.iVersion = 2;
        // SQLite allocates this many bytes for a file, so it must cover our File and the default
        // VFS's object behind it.
        vfs.szOsFile = int(sizeof(File)) + base->szOsFile;
        vfs.mxPathname = base->mxPathname;
        vfs.zName = kVfsName;
        vfs.pAppData = base;
        vfs.xOpen = vfsOpen;
        vfs.xDelete = vfsDelete;
        vfs.xAccess = vfsAccess;
        vfs.xFullPathname = vfsFullPathname;
        vfs.xDlOpen = vfsDlOpen;
        vfs.xDlError = vfsDlError;
        vfs.xDlSym = vfsDlSym;
        vfs.xDlClose = vfsDlClose;
        vfs.xRandomness = vfsRandomness;
        vfs.xSleep = vfsSleep;
        vfs.xCurrentTime = vfsCurrentTime;
        vfs.xGetLastError = vfsGetLastError;
        // Left null when the default VFS is too old to have it; SQLite then uses xCurrentTime.
        vfs.xCurrentTimeInt64 = base->iVersion >= 2 ? vfsCurrentTimeInt64 : nullptr;
        // The 0 keeps the default VFS as it is, so only a handle that names this one gets the
        // private index.
        sqlite3_vfs_register(&vfs, 0);
    });
    return kVfsName;
}

}  // namespace vantrope
