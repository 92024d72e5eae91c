#include "spreadsheet/ChunkDeflater.h"

#include <libdeflate.h>
#include <QString>

#include "core/Error.h"
#include "spreadsheet/DeflateBlocks.h"
#include "spreadsheet/Deflater.h"

namespace vantrope {

namespace {

Error compressionFailed() {
    return Error(QStringLiteral("Could not write the workbook: compression failed."));
}

}  // namespace

ChunkDeflater::ChunkDeflater() : m_compressor(libdeflate_alloc_compressor(kSheetCompressionLevel)) {
    if (m_compressor == nullptr) {
        throw Error(QStringLiteral("Could not write the workbook: out of memory for compression."));
    }
}

ChunkDeflater::~ChunkDeflater() {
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
    const FinalBlock last = findFinalBlock(std::string_view(at, size));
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

std::uint32_t crc32Of(std::string_view bytes) {
    return std::uint32_t(libdeflate_crc32(0, bytes.data(), bytes.size()));
}

}  // namespace vantrope
