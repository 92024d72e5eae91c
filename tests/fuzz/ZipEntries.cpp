/*
 * Reads a whole zip archive from memory, as a check on written workbooks. It searches backwards
 * for the end record, follows that to the central directory, and for each entry there goes to the
 * local header, takes the data, unpacks it and compares the CRC. The first problem ends the
 * reading, so an empty problem text is the sign that every listed entry was read; entries may
 * already hold those read before a failure.
 */
#include "ZipEntries.h"

#include <zlib.h>

#include <cstdint>

namespace vantrope::fuzz {

namespace {

// Reads little-endian numbers at absolute offsets. It holds a reference, so the array must outlive
// it, and the number readers do no range check of their own: has() comes first wherever an offset
// is taken from the archive.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_bytes(bytes) {}

    bool has(qint64 at, qint64 size) const {
        return at >= 0 && size >= 0 && at + size <= m_bytes.size();
    }
    std::uint32_t u16(qint64 at) const { return byte(at) | byte(at + 1) << 8; }
    std::uint32_t u32(qint64 at) const { return u16(at) | u16(at + 2) << 16; }
    QByteArray bytes(qint64 at, qint64 size) const { return m_bytes.mid(at, size); }

private:
    std::uint32_t byte(qint64 at) const { return static_cast<unsigned char>(m_bytes.at(at)); }
    const QByteArray& m_bytes;
};

std::optional<QByteArray> inflateRaw(const QByteArray& compressed, qint64 size) {
    // The buffer may start uninitialized because it is returned only when avail_out has reached 0,
    // that is, when every byte was written.
    QByteArray out(size, Qt::Uninitialized);
    z_stream stream{};
    // Negative window bits select raw deflate, the form used inside a zip, with no zlib header or
    // checksum around it.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return std::nullopt;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const bool whole = result == Z_STREAM_END && stream.avail_out == 0 && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole ? std::optional<QByteArray>(out) : std::nullopt;
}

}  // namespace

ZipEntries readZipEntries(const QByteArray& archive) {
    ZipEntries result;
    const Reader zip(archive);
    // The end record is 22 bytes long without its comment, so the search starts there and moves
    // back over a possible comment. An archive under 22 bytes starts negative and fails at once.
    qint64 end = archive.size() - 22;
    while (end >= 0 && zip.u32(end) != 0x06054b50) {
        --end;
    }
    if (end < 0) {
        result.problem = QStringLiteral("no end of central directory");
        return result;
    }
    const std::uint32_t count = zip.u16(end + 10);
    qint64 at = zip.u32(end + 16);
    if (count == 0xFFFF || at == 0xFFFFFFFF) {
        result.problem = QStringLiteral("ZIP64 archive");
        return result;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!zip.has(at, 46) || zip.u32(at) != 0x02014b50) {
            result.problem = QStringLiteral("bad central directory header %1").arg(i);
            return result;
        }
        const std::uint32_t method = zip.u16(at + 10);
        const std::uint32_t crc = zip.u32(at + 16);
        // Sizes and offsets are widened to 64 bits so that the sums below cannot wrap.
        const qint64 compressedSize = zip.u32(at + 20);
        const qint64 size = zip.u32(at + 24);
        const qint64 nameLength = zip.u16(at + 28);
        const qint64 local = zip.u32(at + 42);
        const QString name = QString::fromUtf8(zip.bytes(at + 46, nameLength));
        if (compressedSize == 0xFFFFFFFF || size == 0xFFFFFFFF || local == 0xFFFFFFFF) {
            result.problem = QStringLiteral("ZIP64 entry %1").arg(name);
            return result;
        }
        at += 46 + nameLength + zip.u16(at + 30) + zip.u16(at + 32);
        if (!zip.has(local, 30) || zip.u32(local) != 0x04034b50) {
            result.problem = QStringLiteral("bad local header of %1").arg(name);
            return result;
        }
        // The name and extra lengths are read again from the local header, since its extra field
        // may differ from the central one. The sizes come from the central directory, because a
        // local header may leave them zero.
        const qint64 data = local + 30 + zip.u16(local + 26) + zip.u16(local + 28);
        if (!zip.has(data, compressedSize)) {
            result.problem = QStringLiteral("%1 runs past the archive").arg(name);
            return result;
        }
        const QByteArray stored = zip.bytes(data, compressedSize);
        std::optional<QByteArray> content;
        // A stored entry must have equal sizes. Any method other than 0 and 8 leaves content unset
        // and is reported below.
        if (method == 0 && compressedSize == size) {
            content = stored;
        } else if (method == 8) {
            content = inflateRaw(stored, size);
        }
        if (!content) {
            result.problem = QStringLiteral("%1 does not inflate to its size").arg(name);
            return result;
        }
        const auto* bytes = reinterpret_cast<const Bytef*>(content->constData());
        if (crc32(crc32(0, nullptr, 0), bytes, uInt(content->size())) != crc) {
            result.problem = QStringLiteral("%1 fails its CRC").arg(name);
            return result;
        }
        result.entries.insert(name, *content);
    }
    return result;
}

}  // namespace vantrope::fuzz
