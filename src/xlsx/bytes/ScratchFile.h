#pragma once

#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace vantrope {

// One private temporary store (files unlinked as soon as they are made, so nothing is left
// behind) that several threads append to: each reserves its range first, then writes it. It is
// kept in several parts, each a file of its own, and each thread reserves in one part: threads
// writing at once into one file all wait for that file's lock. A reserved range lies whole in one
// part, and its offset says which. The first failure to write sticks: from then on the store
// takes nothing more, and every later check throws CellStoreError with the same description.
class ScratchFile {
public:
    static constexpr int kParts = 8;

    // Where reserved bytes lie: a part's descriptor and the offset in that part's file.
    struct Place {
        int descriptor;
        std::uint64_t offset;
    };

    ScratchFile() = default;
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Made on first use by the thread that fills the store; throws CellStoreError.
    void open();
    bool isOpen() const { return m_fds[0] >= 0; }

    // In the calling thread's part: ranges one thread reserves follow each other there.
    std::uint64_t reserve(std::uint64_t bytes);
    // Any thread, each its own reserved range. Throws CellStoreError.
    void write(const char* data, std::size_t size, std::uint64_t offset);
    // Throws Error.
    void read(char* data, std::size_t size, std::uint64_t offset) const;
    // As read, but stops at the end of the offset's part; returns how much it read.
    std::size_t readUpTo(char* data, std::size_t size, std::uint64_t offset) const;

    // For reading or copying through the kernel (the caller makes sure the bytes were written).
    Place place(std::uint64_t offset) const {
        return {m_fds[partOf(offset)], offset & kOffsetMask};
    }
    // A part as a whole, for reading through a mapping: all of it that was reserved so far.
    int descriptor(int part) const { return m_fds[part]; }
    std::uint64_t partSize(int part) const { return m_ends[part].load(); }
    static int partOf(std::uint64_t offset) { return int(offset >> kPartShift); }
    // All that was reserved, in every part.
    std::uint64_t size() const;

    bool hasFailed() const { return m_failed.load(std::memory_order_acquire); }
    // Throws CellStoreError once a write has failed.
    void checkSound() const;
    // Records a failure that happened elsewhere (first one wins) and throws it.
    [[noreturn]] void fail(const QString& description);

private:
    // Below the bit the record log takes for its own buffer.
    static constexpr int kPartShift = 48;
    static constexpr std::uint64_t kOffsetMask = (std::uint64_t(1) << kPartShift) - 1;

    int m_fds[kParts] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::atomic<std::uint64_t> m_ends[kParts] = {};
    std::atomic<bool> m_failed{false};
    mutable std::mutex m_mutex;
    QString m_failure;
};

}  // namespace vantrope
