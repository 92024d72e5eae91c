#pragma once

#include <cstdint>

namespace vantrope {

// A compressed piece of a sheet's XML in the scratch file.
struct DeflateSegment {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t rawSize = 0;
    std::uint32_t crc = 0;  // CRC-32 of the raw bytes
};

}  // namespace vantrope
