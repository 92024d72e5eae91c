/*
 * Bounds the memory SQLite takes in this process by giving it an allocator that counts bytes.
 * prepareSQLiteLibrary reads the limit from the environment and installs the allocator, once, and
 * has to come before the first other use of SQLite. From then on each block is booked in g_used
 * before malloc is asked, and refused with null when that would pass g_limit. SQLite turns the
 * null into its out-of-memory error, for which sqliteOutOfMemoryDescription has the text.
 */
#include "datasource/SQLiteLibrary.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QLocale>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "core/Error.h"
#include "datasource/OpenedDatabaseFile.h"

namespace vantrope {

namespace {

std::atomic<qint64> g_limit{kDefaultSQLiteHeapLimit};
std::atomic<qint64> g_used{0};
bool g_allocatorInstalled = false;

// Each block carries its size in front, kept to malloc's alignment, so that xSize and xFree
// need no lookup and no lock.
constexpr std::size_t kHeader = 16;

// Books first and checks afterwards, so two threads cannot both take the last free bytes. With a
// limit of 100 and 90 used, a request for 20 makes 110, is taken back to 90 and refused. A
// negative amount, from a shrinking block, passes even above the limit, and a limit of 0 refuses
// nothing.
bool reserve(qint64 bytes) {
    const qint64 limit = g_limit.load(std::memory_order_relaxed);
    const qint64 used = g_used.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (limit > 0 && used > limit && bytes > 0) {
        g_used.fetch_sub(bytes, std::memory_order_relaxed);
        return false;
    }
    return true;
}

void* boundedMalloc(int size) {
    if (size <= 0 || !reserve(size)) {
        return nullptr;
    }
    auto* block = static_cast<char*>(std::malloc(kHeader + std::size_t(size)));
    if (block == nullptr) {
        // The booking must be undone, or the failed request would count against the limit for
        // good.
        g_used.fetch_sub(size, std::memory_order_relaxed);
        return nullptr;
    }
    std::memcpy(block, &size, sizeof size);
    return block + kHeader;
}

// Only for a pointer that boundedMalloc or boundedRealloc returned: the size is read from the
// header in front of it.
int blockSize(void* memory) {
    int size = 0;
    std::memcpy(&size, static_cast<char*>(memory) - kHeader, sizeof size);
    return size;
}

void boundedFree(void* memory) {
    if (memory == nullptr) {
        return;
    }
    g_used.fetch_sub(blockSize(memory), std::memory_order_relaxed);
    std::free(static_cast<char*>(memory) - kHeader);
}

void* boundedRealloc(void* memory, int size) {
    const int old = blockSize(memory);
    // Only the difference is booked: growing from 100 to 150 bytes reserves 50, shrinking back
    // reserves -50.
    if (size <= 0 || !reserve(qint64(size) - old)) {
        return nullptr;
    }
    auto* block = static_cast<char*>(
        std::realloc(static_cast<char*>(memory) - kHeader, kHeader + std::size_t(size)));
    if (block == nullptr) {
        // A failed realloc leaves the old block as it was, header included, so only the difference
        // is taken back.
        g_used.fetch_sub(qint64(size) - old, std::memory_order_relaxed);
        return nullptr;
    }
    std::memcpy(block, &size, sizeof size);
    return block + kHeader;
}

int boundedSize(void* memory) {
    return memory != nullptr ? blockSize(memory) : 0;
}

// To the next multiple of 8: 13 becomes 16, and 16 stays 16.
int roundUp(int size) {
    return (size + 7) & ~7;
}

int noInit(void*) {
    return SQLITE_OK;
}

void noShutdown(void*) {}

// "1073741824", "512M", "1G", "64k", "0".
std::optional<qint64> parseSize(QByteArray text) {
    text = text.trimmed();
    qint64 unit = 1;
    if (!text.isEmpty()) {
        switch (text.back()) {
            case 'k':
            case 'K':
                unit = qint64(1) << 10;
                break;
            case 'm':
            case 'M':
                unit = qint64(1) << 20;
                break;
            case 'g':
            case 'G':
                unit = qint64(1) << 30;
                break;
            default:
                break;
        }
    }
    // The unit letter has to go before the conversion, which accepts digits only.
    if (unit != 1) {
        text.chop(1);
    }
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    // Compares with the quotient so that the product below cannot overflow: with G, numbers up to
    // 2^32 pass. Empty text fails the conversion and is refused too.
    if (!ok || number < 0 || number > (qint64(1) << 62) / unit) {
        return std::nullopt;
    }
    return number * unit;
}

// Written only inside the call_once below and read after it, so it needs no lock.
std::optional<QString>& settingProblem() {
    static std::optional<QString> problem;
    return problem;
}

}  // namespace

void prepareSQLiteLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (const QByteArray setting = qgetenv(kSQLiteHeapLimitVariable); !setting.isNull()) {
            if (const auto limit = parseSize(setting)) {
                g_limit.store(*limit);
            } else {
                settingProblem() =
                    QStringLiteral(
                        "The setting %1 is \"%2\", which is no size: give bytes, or a "
                        "number with K, M or G (such as 512M), or 0 for no bound.")
                        .arg(QLatin1String(kSQLiteHeapLimitVariable),
                             QString::fromLocal8Bit(setting));
            }
        }
        static const sqlite3_mem_methods bounded{boundedMalloc, boundedFree, boundedRealloc,
                                                 boundedSize,   roundUp,     noInit,
                                                 noShutdown,    nullptr};
        // Both are refused (SQLITE_MISUSE) once SQLite is initialised.
        g_allocatorInstalled = sqlite3_config(SQLITE_CONFIG_MALLOC, &bounded) == SQLITE_OK;
        // Without its own memory statistics SQLite takes no mutex around each allocation; g_used
        // does the counting instead.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        installOpenedDatabaseFileWatch();  // without it, no reader is shown to read our file
    });
    // Thrown outside call_once, because an exception inside would leave the flag unset and run the
    // set-up again. This way every call reports the unusable setting, not just the first.
    if (settingProblem()) {
        throw Error(*settingProblem());
    }
}

// Gives 0, no bound, when SQLite refused the allocator, since g_limit then holds nothing back.
qint64 sqliteHeapLimit() {
    return g_allocatorInstalled ? g_limit.load() : 0;
}

// Counts from the next reservation on. Blocks already held stay, so after lowering it below what
// is used, growth is refused until enough has been freed.
void setSQLiteHeapLimit(qint64 bytes) {
    g_limit.store(bytes);
}

QString sqliteOutOfMemoryDescription() {
    const qint64 limit = sqliteHeapLimit();
    if (limit <= 0) {
        return QStringLiteral("SQLite ran out of memory (out of memory).");
    }
    // One decimal only when the limit is no whole number of MiB: 536870912 reads as 512, 1572864
    // as 1.5.
    return QStringLiteral(
               "SQLite would need more than the %1 MiB of memory it may take here (the setting "
               "%2) to read this (out of memory).")
        .arg(QLocale::c().toString(double(limit) / double(1 << 20), 'f', limit % (1 << 20) ? 1 : 0),
             QLatin1String(kSQLiteHeapLimitVariable));
}

}  // namespace vantrope
