#pragma once

#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vantrope {

class ScratchFile;

// What a member's headers say of it besides its name and where and how long its compressed
// bytes are.
struct ZipMemberFields {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;  // 0 stored, 8 deflated
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc = 0;
    std::uint64_t rawSize = 0;
};

// Writes a zip container of deflated members to a file, front to back: each member's sizes
// and CRC are known before it is written, so its local header is final at once. ZIP64 records
// are used only where a size or offset does not fit 32 bits (zip64Limit lowers that bound, so
// that the records can be tried on small files). Each stretch written is handed to the disk at
// once, so that the sync which makes the file durable finds little left to write.
class ZipWriter {
public:
    // A run of compressed bytes, in memory or in the scratch file.
    struct Piece {
        const char* data = nullptr;  // null: at fileOffset in the scratch file
        std::uint64_t fileOffset = 0;
        std::uint64_t size = 0;
    };

    // Writes through fd, which stays open (and the caller's), from where it stands; failures
    // name the file as shownName.
    ZipWriter(int fd, QString shownName, const ScratchFile* scratch,
              std::uint64_t zip64Limit = 0xFFFFFFFFu);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // A member made of raw deflate pieces that together hold rawSize bytes with this CRC-32.
    void addDeflated(std::string_view name, const std::vector<Piece>& pieces, std::uint32_t crc,
                     std::uint64_t rawSize);
    // A small member, compressed here.
    void addDeflated(std::string_view name, std::string_view content);
    // A member of another archive, its compressed bytes copied as they are, with its fields
    // (of its general flags only the one for UTF-8 names is kept).
    void addCopied(std::string_view name, const ZipMemberFields& fields,
                   std::string_view compressed);
    // The central directory; then every byte has been handed to the descriptor. Throws Error.
    void finish();

private:
    struct Entry {
        std::string name;
        std::uint32_t crc;
        std::uint64_t compressedSize;
        std::uint64_t rawSize;
        std::uint64_t offset;
        std::uint16_t flags = 0;
        std::uint16_t method = 0;
        std::uint16_t dosTime = 0;
        std::uint16_t dosDate = 0;
    };

    void putLocalHeader(const Entry& entry);

    void put(const void* data, std::size_t size);
    void flush();
    void copyFromScratch(std::uint64_t offset, std::uint64_t size);
    void startWriteback();
    [[noreturn]] void fail(int error);

    QString m_shownName;
    const ScratchFile* m_scratch;
    std::uint64_t m_zip64Limit;
    int m_fd = -1;
    std::uint64_t m_written = 0;  // put so far, the buffer's bytes included
    std::uint64_t m_flushed = 0;  // handed to the descriptor
    std::uint64_t m_syncStarted = 0;
    std::int64_t m_fileStart = -1;  // where the first byte went; -1: no writeback to start
    std::vector<char> m_buffer;
    std::size_t m_buffered = 0;
    std::vector<Entry> m_entries;
};

}  // namespace vantrope
