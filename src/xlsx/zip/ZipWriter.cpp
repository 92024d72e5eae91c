#include "xlsx/zip/ZipWriter.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>
#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/Error.h"
#include "xlsx/bytes/ByteBuffer.h"
#include "xlsx/bytes/ScratchFile.h"
#include "xlsx/zip/Deflater.h"

namespace vantrope {

namespace {

constexpr std::size_t kBufferBytes = std::size_t(1) << 20;
// Writeback is started for every stretch of this many bytes written, each flush of the buffer:
// the disk then writes while the rest is made, and the sync at the end waits for the last
// stretch only, also for a workbook of a few megabytes.
constexpr std::uint64_t kWritebackStretch = kBufferBytes;
constexpr int kSmallPartLevel = 6;
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kVersionZip64 = 45;
constexpr std::uint16_t kDeflated = 8;
// Members carry 1980-01-01 00:00, the earliest time a zip can hold: the files do not change
// with the moment they were written (the workbook's own properties say that).
constexpr std::uint16_t kDosTime = 0;
constexpr std::uint16_t kDosDate = (1 << 5) | 1;

class Record {
public:
    Record& u16(std::uint64_t value) { return bytes(value, 2); }
    Record& u32(std::uint64_t value) { return bytes(value, 4); }
    Record& u64(std::uint64_t value) { return bytes(value, 8); }
    Record& text(std::string_view value) {
        m_bytes.append(value);
        return *this;
    }
    const std::string& data() const { return m_bytes; }

private:
    Record& bytes(std::uint64_t value, int count) {
        for (int i = 0; i < count; ++i) {
            m_bytes += char((value >> (8 * i)) & 0xFF);
        }
        return *this;
    }
    std::string m_bytes;
};

}  // namespace

ZipWriter::ZipWriter(int fd, QString shownName, const ScratchFile* scratch,
                     std::uint64_t zip64Limit)
    : m_shownName(std::move(shownName)),
      m_scratch(scratch),
      m_zip64Limit(zip64Limit),
      m_fd(fd),
      m_buffer(kBufferBytes) {
    if (m_fd < 0) {
        fail(EBADF);
    }
    // A pipe has no position, and nothing to write back.
    const off_t start = ::lseek(m_fd, 0, SEEK_CUR);
    m_fileStart = start >= 0 ? std::int64_t(start) : -1;
}

ZipWriter::~ZipWriter() = default;

void ZipWriter::fail(int error) {
    throw Error(QStringLiteral("Could not write the workbook file \"%1\": %2")
                    .arg(QDir::toNativeSeparators(m_shownName), systemMessage(error)));
}

void ZipWriter::flush() {
    const char* data = m_buffer.data();
    std::size_t size = m_buffered;
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        data += written;
        size -= std::size_t(written);
        m_flushed += std::uint64_t(written);
    }
    m_buffered = 0;
    startWriteback();
}

// Only a hint: the sync at the end reports what fails. A descriptor that takes none (a device,
// a socket) is not asked again.
void ZipWriter::startWriteback() {
    if (m_fileStart < 0 || m_flushed - m_syncStarted < kWritebackStretch) {
        return;
    }
    if (::sync_file_range(m_fd, off_t(m_fileStart + std::int64_t(m_syncStarted)),
                          off_t(m_flushed - m_syncStarted), SYNC_FILE_RANGE_WRITE) != 0) {
        m_fileStart = -1;
        return;
    }
    m_syncStarted = m_flushed;
}

// Through the buffer: a copy in the kernel (copy_file_range, sendfile) takes as long, the time
// being the page cache's for the bytes written, not the copy into the buffer.
void ZipWriter::copyFromScratch(std::uint64_t offset, std::uint64_t size) {
    std::uint64_t done = 0;
    while (done < size) {
        if (m_buffered == m_buffer.size()) {
            flush();
        }
        const std::size_t part =
            std::size_t(std::min<std::uint64_t>(size - done, m_buffer.size() - m_buffered));
        m_scratch->read(m_buffer.data() + m_buffered, part, offset + done);
        m_buffered += part;
        m_written += part;
        done += part;
    }
}

void ZipWriter::put(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    m_written += size;
    while (size > 0) {
        if (m_buffered == m_buffer.size()) {
            flush();
        }
        const std::size_t part = std::min(size, m_buffer.size() - m_buffered);
        std::memcpy(m_buffer.data() + m_buffered, bytes, part);
        m_buffered += part;
        bytes += part;
        size -= part;
    }
}

// From the flags to the sizes, as both headers have them; sizes in a ZIP64 field leave theirs at
// 0xFFFFFFFF.
template <class Record, class Entry>
Record& putFields(Record& header, const Entry& entry, bool sizesInZip64) {
    return header.u16(entry.flags)
        .u16(entry.method)
        .u16(entry.dosTime)
        .u16(entry.dosDate)
        .u32(entry.crc)
        .u32(sizesInZip64 ? 0xFFFFFFFFu : entry.compressedSize)
        .u32(sizesInZip64 ? 0xFFFFFFFFu : entry.rawSize);
}

void ZipWriter::putLocalHeader(const Entry& entry) {
    // The local header holds both sizes in its ZIP64 field when either does not fit.
    const bool zip64 = entry.compressedSize >= m_zip64Limit || entry.rawSize >= m_zip64Limit;
    Record header;
    header.u32(0x04034b50).u16(zip64 ? kVersionZip64 : kVersion);
    putFields(header, entry, zip64).u16(entry.name.size()).u16(zip64 ? 20 : 0).text(entry.name);
    if (zip64) {
        header.u16(0x0001).u16(16).u64(entry.rawSize).u64(entry.compressedSize);
    }
    put(header.data().data(), header.data().size());
}

void ZipWriter::addDeflated(std::string_view name, const std::vector<Piece>& pieces,
                            std::uint32_t crc, std::uint64_t rawSize) {
    std::uint64_t compressedSize = 0;
    for (const Piece& piece : pieces) {
        compressedSize += piece.size;
    }
    Entry entry{std::string(name), crc, compressedSize, rawSize, m_written};
    entry.method = kDeflated;
    entry.dosTime = kDosTime;
    entry.dosDate = kDosDate;
    putLocalHeader(entry);
    for (const Piece& piece : pieces) {
        if (piece.data != nullptr) {
            put(piece.data, std::size_t(piece.size));
            continue;
        }
        copyFromScratch(piece.fileOffset, piece.size);
    }
    m_entries.push_back(entry);
}

void ZipWriter::addDeflated(std::string_view name, std::string_view content) {
    Deflater deflater(kSmallPartLevel);
    ByteBuffer compressed;
    deflater.compress(content, true, compressed);
    const auto crc =
        std::uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(content.data()), content.size()));
    addDeflated(name, {Piece{compressed.data(), 0, compressed.size()}}, crc, content.size());
}

void ZipWriter::addCopied(std::string_view name, const ZipMemberFields& fields,
                          std::string_view compressed) {
    constexpr std::uint16_t kUtf8Names = 1 << 11;
    Entry entry{std::string(name), fields.crc, compressed.size(), fields.rawSize, m_written};
    entry.flags = fields.flags & kUtf8Names;
    entry.method = fields.method;
    entry.dosTime = fields.dosTime;
    entry.dosDate = fields.dosDate;
    putLocalHeader(entry);
    put(compressed.data(), compressed.size());
    m_entries.push_back(entry);
}

void ZipWriter::finish() {
    const std::uint64_t directoryOffset = m_written;
    for (const Entry& entry : m_entries) {
        const bool bigCompressed = entry.compressedSize >= m_zip64Limit;
        const bool bigRaw = entry.rawSize >= m_zip64Limit;
        const bool farOffset = entry.offset >= m_zip64Limit;
        const bool zip64 = bigCompressed || bigRaw || farOffset;
        // The ZIP64 field of the directory holds only the values that do not fit, in this
        // order; a local header's sizes go there together (as the local header has them).
        Record extra;
        if (zip64) {
            const bool sizes = bigCompressed || bigRaw;
            extra.u16(0x0001).u16((sizes ? 16 : 0) + (farOffset ? 8 : 0));
            if (sizes) {
                extra.u64(entry.rawSize).u64(entry.compressedSize);
            }
            if (farOffset) {
                extra.u64(entry.offset);
            }
        }
        const bool sizes = bigCompressed || bigRaw;
        Record header;
        header.u32(0x02014b50)
            .u16(zip64 ? kVersionZip64 : kVersion)
            .u16(zip64 ? kVersionZip64 : kVersion);
        putFields(header, entry, sizes)
            .u16(entry.name.size())
            .u16(extra.data().size())
            .u16(0)  // comment
            .u16(0)  // disk
            .u16(0)  // internal attributes
            .u32(0)  // external attributes
            .u32(farOffset ? 0xFFFFFFFFu : entry.offset)
            .text(entry.name)
            .text(extra.data());
        put(header.data().data(), header.data().size());
    }
    const std::uint64_t directorySize = m_written - directoryOffset;
    const std::uint64_t count = m_entries.size();
    const bool zip64End =
        count >= 0xFFFF || directoryOffset >= m_zip64Limit || directorySize >= m_zip64Limit;
    Record end;
    if (zip64End) {
        const std::uint64_t zip64EndOffset = m_written;
        end.u32(0x06064b50)
            .u64(44)
            .u16(kVersionZip64)
            .u16(kVersionZip64)
            .u32(0)
            .u32(0)
            .u64(count)
            .u64(count)
            .u64(directorySize)
            .u64(directoryOffset);
        end.u32(0x07064b50).u32(0).u64(zip64EndOffset).u32(1);
    }
    end.u32(0x06054b50)
        .u16(0)
        .u16(0)
        .u16(zip64End ? 0xFFFF : count)
        .u16(zip64End ? 0xFFFF : count)
        .u32(zip64End ? 0xFFFFFFFFu : directorySize)
        .u32(zip64End ? 0xFFFFFFFFu : directoryOffset)
        .u16(0);
    put(end.data().data(), end.data().size());
    flush();
}

}  // namespace vantrope
