#pragma once

#include <cstdint>
#include <string_view>

namespace vantrope {

// Where the final block of a complete raw deflate stream starts (its header's first bit, the
// final flag) and where it ends (just after its end code), in bits from the first byte's lowest
// bit. Walks the blocks' codes without making the bytes they stand for. Throws Error for a
// stream that is not sound or that has bytes after its final block.
struct FinalBlock {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};
FinalBlock findFinalBlock(std::string_view compressed);

}  // namespace vantrope
