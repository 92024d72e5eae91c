/*
 * Unpacks a headerless deflate stream with zlib, 64 KiB at a time, until inflate reports something
 * other than Z_OK.
 */
#include "RawInflate.h"

#include <zlib.h>

namespace vantrope::test {

RawInflation inflateRaw(std::string_view compressed) {
    z_stream z{};
    RawInflation inflation;
    // Negative window bits mean raw deflate: no zlib header or checksum is expected.
    if (inflateInit2(&z, -15) != Z_OK) {
        return inflation;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = uInt(compressed.size());
    int result = Z_OK;
    while (result == Z_OK) {
        char buffer[65536];
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        inflation.bytes.append(buffer, sizeof buffer - z.avail_out);
    }
    // Cut-off input ends the loop with Z_BUF_ERROR; trailing bytes leave avail_in above 0.
    inflation.whole = result == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return inflation;
}

}  // namespace vantrope::test
