#include "RawInflate.h"

#include <zlib.h>

namespace vantrope {

RawInflation inflateRaw(std::string_view compressed) {
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = uInt(compressed.size());
    RawInflation inflation;
    int result = Z_OK;
    while (result == Z_OK) {
        char buffer[65536];
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        inflation.bytes.append(buffer, sizeof buffer - z.avail_out);
        // A cut stream stops zlib with room left in the buffer: nothing more will come.
        if (result == Z_BUF_ERROR && z.avail_out != 0) {
            break;
        }
    }
    inflation.whole = result == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return inflation;
}

}  // namespace vantrope
