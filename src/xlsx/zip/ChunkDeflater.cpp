#include "xlsx/zip/ChunkDeflater.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <QString>

#include "core/Error.h"

namespace vantrope {

namespace {

// Level 2 matches over the whole window: as fast as level 1 on sheet XML, a little smaller.
constexpr std::uint32_t kLevel = 2;
constexpr std::uint32_t kLevelBufferBytes = ISAL_DEF_LVL2_DEFAULT;
// Room for what the compressor made of earlier parts and holds back, asked for on top.
constexpr std::size_t kHeldBackRoom = 64 * 1024;
// The compressor takes 32-bit sizes; longer data goes in parts, each flushed like a piece.
constexpr std::size_t kMaxPartBytes = std::size_t(1) << 30;

Error compressionFailed() {
    return Error(QStringLiteral("Could not write the workbook: compression failed."));
}

// Room for the compressed form of size bytes: data that will not compress goes out as stored
// blocks of at most 65535 bytes with 5 bytes of header each, and a flush adds a few more.
std::size_t compressBound(std::size_t size) {
    return size + 5 * (size / 65535 + 1) + 64;
}

}  // namespace

ChunkDeflater::ChunkDeflater()
    : m_stream(std::make_unique<isal_zstream>()),
      m_levelBuffer(std::make_unique<std::uint8_t[]>(kLevelBufferBytes)) {}

ChunkDeflater::~ChunkDeflater() = default;

void ChunkDeflater::compress(std::string_view data, bool finish, ByteBuffer& out) {
    do {
        const std::string_view part = data.substr(0, kMaxPartBytes);
        data.remove_prefix(part.size());
        const std::size_t room = compressBound(part.size());
        char* const at = out.reserve(room);
        isal_zstream& stream = *m_stream;
        isal_deflate_stateless_init(&stream);
        stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(part.data()));
        stream.avail_in = std::uint32_t(part.size());
        stream.next_out = reinterpret_cast<std::uint8_t*>(at);
        stream.avail_out = std::uint32_t(room);
        stream.level = kLevel;
        stream.level_buf = m_levelBuffer.get();
        stream.level_buf_size = kLevelBufferBytes;
        // Without the end of the stream, a full flush leaves the piece byte-aligned with no
        // final block, and refers back to nothing before it.
        stream.end_of_stream = finish && data.empty() ? 1 : 0;
        stream.flush = FULL_FLUSH;
        if (isal_deflate_stateless(&stream) != COMP_OK || stream.avail_in != 0) {
            throw compressionFailed();
        }
        out.commit(stream.total_out);
    } while (!data.empty());
}

void ChunkDeflater::startPiece() {
    isal_zstream& stream = *m_stream;
    isal_deflate_init(&stream);
    stream.level = kLevel;
    stream.level_buf = m_levelBuffer.get();
    stream.level_buf_size = kLevelBufferBytes;
    stream.end_of_stream = 0;
}

void ChunkDeflater::compressPart(std::string_view data, bool last, ByteBuffer& out) {
    isal_zstream& stream = *m_stream;
    do {
        const std::string_view part = data.substr(0, kMaxPartBytes);
        data.remove_prefix(part.size());
        stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(part.data()));
        stream.avail_in = std::uint32_t(part.size());
        stream.flush = last && data.empty() ? FULL_FLUSH : NO_FLUSH;
        // The compressor may hold back what it made of the parts before, so the room is
        // asked for again until it is left some: then all it was given is out.
        do {
            const std::size_t room = compressBound(stream.avail_in) + kHeldBackRoom;
            char* const at = out.reserve(room);
            stream.next_out = reinterpret_cast<std::uint8_t*>(at);
            stream.avail_out = std::uint32_t(room);
            if (isal_deflate(&stream) != COMP_OK) {
                throw compressionFailed();
            }
            out.commit(room - stream.avail_out);
        } while (stream.avail_in != 0 || stream.avail_out == 0);
    } while (!data.empty());
}

std::uint32_t crc32Of(std::string_view bytes, std::uint32_t before) {
    return crc32_gzip_refl(before, reinterpret_cast<const unsigned char*>(bytes.data()),
                           std::uint64_t(bytes.size()));
}

}  // namespace vantrope
