#pragma once

#include <cstdint>
#include <string_view>

#include "spreadsheet/ByteBuffer.h"

struct libdeflate_compressor;

namespace vantrope {

// Raw deflate of a sheet's XML in pieces compressed independently (so in parallel, without the
// bytes before them) that join up into one stream: each piece ends on a byte boundary with no
// final block, except the one that finishes the stream. libdeflate compresses a buffer faster and
// smaller than zlib but always ends it with a final block; that block's final bit is cleared and
// an empty stored block brings the piece to a byte boundary, as zlib's sync flush does.
class ChunkDeflater {
public:
    ChunkDeflater();
    ~ChunkDeflater();
    ChunkDeflater(const ChunkDeflater&) = delete;
    ChunkDeflater& operator=(const ChunkDeflater&) = delete;

    // Appends the compressed form of data to out. Throws Error when compression fails.
    void compress(std::string_view data, bool finish, ByteBuffer& out);

private:
    libdeflate_compressor* m_compressor = nullptr;
};

// CRC-32 of bytes, as a zip entry records it.
std::uint32_t crc32Of(std::string_view bytes);

}  // namespace vantrope
