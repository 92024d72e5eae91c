#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "xlsx/bytes/ByteBuffer.h"

struct isal_zstream;

namespace vantrope {

// Raw deflate of a sheet's XML in pieces compressed independently (so in parallel, without the
// bytes before them) that join up into one stream: each piece ends on a byte boundary with no
// final block, except the one that finishes the stream. ISA-L's one-shot compressor does this
// itself (a full flush at the end of a piece), and at its lower levels takes about a third of
// the work that other fast deflaters need for XML, which repeats itself a lot, at much the same
// size.
class ChunkDeflater {
public:
    ChunkDeflater();
    ~ChunkDeflater();
    ChunkDeflater(const ChunkDeflater&) = delete;
    ChunkDeflater& operator=(const ChunkDeflater&) = delete;

    // Appends the compressed form of data to out. Throws Error when compression fails.
    void compress(std::string_view data, bool finish, ByteBuffer& out);

    // One piece given in parts, each part's data gone once it is given, the matches reaching
    // back over the parts as within one piece: startPiece, then every part, the last one
    // flagged. What is compressed so far is appended to out; the piece is complete, flushed as
    // compress flushes one that does not finish the stream, after the last part. Throws Error
    // when compression fails.
    void startPiece();
    void compressPart(std::string_view data, bool last, ByteBuffer& out);

private:
    std::unique_ptr<isal_zstream> m_stream;
    std::unique_ptr<std::uint8_t[]> m_levelBuffer;
};

// CRC-32 of bytes, as a zip entry records it; of the bytes before them and these, given the
// CRC-32 of those before.
std::uint32_t crc32Of(std::string_view bytes, std::uint32_t before = 0);

}  // namespace vantrope
