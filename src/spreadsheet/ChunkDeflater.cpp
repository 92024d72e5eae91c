#include "spreadsheet/ChunkDeflater.h"

#include <libdeflate.h>
#include <zlib.h>
#include <QString>

#include "shell/Error.h"
#include "spreadsheet/DeflatePool.h"

namespace vantrope {

namespace {

Error compressionFailed() {
    return Error(QStringLiteral("Could not write the workbook: compression failed."));
}

}  // namespace

ChunkDeflater::ChunkDeflater()
    : m_compressor(libdeflate_alloc_compressor(kSheetCompressionLevel)),
      m_inflater(std::make_unique<z_stream>()) {
    if (m_compressor == nullptr || inflateInit2(m_inflater.get(), -15) != Z_OK) {
        if (m_compressor != nullptr) {
            libdeflate_free_compressor(m_compressor);
        }
        m_inflater.reset();
        throw Error(QStringLiteral("Could not write the workbook: out of memory for compression."));
    }
}

ChunkDeflater::~ChunkDeflater() {
    inflateEnd(m_inflater.get());
    libdeflate_free_compressor(m_compressor);
}

void ChunkDeflater::compress(std::string_view data, bool finish, ByteBuffer& out) {
    // Room for the sync marker the piece may need on top.
    const std::size_t room = libdeflate_deflate_compress_bound(m_compressor, data.size()) + 8;
    char* const at = out.reserve(room);
    const std::size_t size =
        libdeflate_deflate_compress(m_compressor, data.data(), data.size(), at, room - 8);
    if (size == 0) {
        throw compressionFailed();
    }
    out.commit(size);
    if (finish) {
        return;
    }
    const FinalBlock last = findFinalBlock(std::string_view(at, size), data.size());
    at[last.start / 8] = char(at[last.start / 8] & ~(1 << (last.start % 8)));
    // What follows the last block's end in its byte is zero padding; an empty stored block
    // (header 000, then LEN 0 and NLEN 0xFFFF on the next byte boundary) begins there when three
    // bits are left for its header, else in a byte of its own.
    const unsigned padding = unsigned((8 - last.end % 8) % 8);
    if (padding < 3) {
        out.append(std::string_view("\0", 1));
    }
    out.append(std::string_view("\0\0\xff\xff", 4));
}

// zlib's inflater, asked to stop at every block's end, tells where each block begins and whether
// the one just ended was the final one: the bits of its header come from libdeflate, so nothing is
// assumed of how it splits blocks. It also proves the piece complete and sound.
ChunkDeflater::FinalBlock ChunkDeflater::findFinalBlock(std::string_view compressed,
                                                        std::size_t rawSize) {
    z_stream& z = *m_inflater;
    if (inflateReset(&z) != Z_OK) {
        throw compressionFailed();
    }
    unsigned char sink[64 * 1024];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = uInt(compressed.size());
    std::uint64_t blockStart = 0;
    for (;;) {
        z.next_out = sink;
        z.avail_out = sizeof sink;
        const int result = inflate(&z, Z_BLOCK);
        if (result != Z_OK && result != Z_BUF_ERROR) {
            throw compressionFailed();
        }
        const auto consumed = std::uint64_t(compressed.size() - z.avail_in);
        const bool atBlockEnd = (z.data_type & 128) != 0;
        const std::uint64_t position = consumed * 8 - std::uint64_t(z.data_type & 63);
        if (atBlockEnd && (z.data_type & 64) != 0) {
            if (z.total_out != rawSize || (position + 7) / 8 != compressed.size()) {
                throw compressionFailed();
            }
            return {blockStart, position};
        }
        if (atBlockEnd) {
            blockStart = position;
        } else if (result == Z_BUF_ERROR && z.avail_out != 0) {
            throw compressionFailed();  // the piece ended before its final block did
        }
    }
}

std::uint32_t crc32Of(std::string_view bytes) {
    return std::uint32_t(libdeflate_crc32(0, bytes.data(), bytes.size()));
}

}  // namespace vantrope
