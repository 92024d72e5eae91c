#pragma once

#include <memory>
#include <string_view>

#include "xlsx/bytes/ByteBuffer.h"

typedef struct z_stream_s z_stream;

namespace vantrope {

// Raw deflate (no zlib or gzip wrapper), as a zip container holds it, in pieces that join up:
// each piece ends on a byte boundary, or ends the stream.
class Deflater {
public:
    explicit Deflater(int level);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Appends the compressed form of data to out. Throws Error when zlib cannot go on.
    void compress(std::string_view data, bool finish, ByteBuffer& out);

private:
    std::unique_ptr<z_stream> m_stream;
};

inline constexpr int kSheetCompressionLevel = 1;

}  // namespace vantrope
