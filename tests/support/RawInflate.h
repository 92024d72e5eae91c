#pragma once

#include <string>
#include <string_view>

namespace vantrope::test {

// A raw deflate stream as zlib reads it: an independent reader of what our compressor wrote.
struct RawInflation {
    std::string bytes;
    // True only when the input is exactly one sound stream: ended by a final block, nothing after.
    bool whole = false;
};

RawInflation inflateRaw(std::string_view compressed);

}  // namespace vantrope::test
