/*
 * Compresses pieces with zlib on one stream, set up once and reset for each call, so no piece
 * refers back to another and their outputs can be joined in order.
 */
#include "xlsx/zip/Deflater.h"

#include <zlib.h>
#include <QString>

#include "core/Error.h"

namespace vantrope {

Deflater::Deflater(int level) : m_stream(std::make_unique<z_stream>()) {
    // Raw deflate (negative window bits), the full 32 KB window.
    if (deflateInit2(m_stream.get(), level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        m_stream.reset();
        throw Error(QStringLiteral("Could not write the workbook: out of memory for compression."));
    }
}

Deflater::~Deflater() {
    if (m_stream) {
        deflateEnd(m_stream.get());
    }
}

void Deflater::compress(std::string_view data, bool finish, ByteBuffer& out) {
    z_stream& z = *m_stream;
    if (deflateReset(&z) != Z_OK) {
        throw Error(QStringLiteral("Could not write the workbook: compression failed."));
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    // A sync flush ends the piece with an empty stored block, which aligns it to a byte and leaves
    // the stream open; Z_FINISH marks the final block.
    const int flush = finish ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        const std::size_t room = deflateBound(&z, uLong(z.avail_in)) + 64;
        z.next_out = reinterpret_cast<Bytef*>(out.reserve(room));
        z.avail_out = uInt(room);
        const int result = deflate(&z, flush);
        out.commit(room - z.avail_out);
        // Input used up is not enough without finish: a full output buffer may mean zlib still
        // holds bytes back, so the loop goes round with new room.
        if (result == Z_STREAM_END ||
            (result == Z_OK && !finish && z.avail_in == 0 && z.avail_out > 0)) {
            return;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            throw Error(QStringLiteral("Could not write the workbook: compression failed."));
        }
    }
}

}  // namespace vantrope
