#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "spreadsheet/ByteBuffer.h"

struct libdeflate_compressor;
typedef struct z_stream_s z_stream;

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
    // Where the final block of a complete stream starts and where it ends, in bits.
    struct FinalBlock {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
    };
    FinalBlock findFinalBlock(std::string_view compressed, std::size_t rawSize);

    libdeflate_compressor* m_compressor = nullptr;
    std::unique_ptr<z_stream> m_inflater;
};

// CRC-32 of bytes, as a zip entry records it.
std::uint32_t crc32Of(std::string_view bytes);

}  // namespace vantrope
