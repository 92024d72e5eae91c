#pragma once

#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace vantrope {

// One private temporary file (unlinked as soon as it is made, so nothing is left behind) that
// several threads append to: each reserves its range first, then writes it. The first failure
// to write sticks: from then on the file takes nothing more, and every later check throws
// CellStoreError with the same description.
class ScratchFile {
public:
    ScratchFile() = default;
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Made on first use by the thread that fills the store; throws CellStoreError.
    void open();
    bool isOpen() const { return m_fd >= 0; }

    std::uint64_t reserve(std::uint64_t bytes) { return m_end.fetch_add(bytes); }
    // Any thread, each its own reserved range. Throws CellStoreError.
    void write(const char* data, std::size_t size, std::uint64_t offset);
    // Throws Error.
    void read(char* data, std::size_t size, std::uint64_t offset) const;
    // As read, but stops at the end of the file; returns how much it read.
    std::size_t readUpTo(char* data, std::size_t size, std::uint64_t offset) const;

    // For reading through a mapping: all of the file that was reserved so far (the caller makes
    // sure it has been written).
    int descriptor() const { return m_fd; }
    std::uint64_t size() const { return m_end.load(); }

    bool hasFailed() const { return m_failed.load(std::memory_order_acquire); }
    // Throws CellStoreError once a write has failed.
    void checkSound() const;
    // Records a failure that happened elsewhere (first one wins) and throws it.
    [[noreturn]] void fail(const QString& description);

private:
    int m_fd = -1;
    std::atomic<std::uint64_t> m_end{0};
    std::atomic<bool> m_failed{false};
    mutable std::mutex m_mutex;
    QString m_failure;
};

}  // namespace vantrope
