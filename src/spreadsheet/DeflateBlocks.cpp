/*
 * Walks a raw deflate stream block by block, decoding just enough to stay in step with it and
 * writing no data, until it has the bit positions where the final block starts and ends.
 * ChunkDeflater needs both to turn that block into an ordinary one and append a sync marker. A bit
 * cursor is passed down from the block loop through the header and symbol readers, so each must
 * consume exactly the bits its part occupies. Anything inconsistent throws the same compression
 * error instead of returning a position.
 */
#include "spreadsheet/DeflateBlocks.h"

#include <QString>
#include <array>
#include <cstring>

#include "core/Error.h"

namespace vantrope {

namespace {

Error unsound() {
    return Error(QStringLiteral("Could not write the workbook: compression failed."));
}

// Deflate's longest code. It also fits the low four bits of a table entry, where PrefixCode keeps
// the length.
constexpr int kMaxCodeLength = 15;

// Indexed by symbol minus 257: symbol 265 is entry 8, so one extra bit follows it. The match
// length itself is never worked out.
constexpr std::array<std::uint8_t, 29> kLengthExtraBits = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> kDistanceExtraBits = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                             4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                             9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

class Bits {
public:
    explicit Bits(std::string_view bytes)
        : m_data(reinterpret_cast<const unsigned char*>(bytes.data())), m_size(bytes.size()) {}

    // The next 32 bits (zeros past the end), lowest first.
    std::uint32_t peek() const {
        const std::uint64_t byte = m_position / 8;
        std::uint64_t word = 0;
        // Eight bytes leave at least 57 usable bits after the shift of up to 7, enough for the 32
        // returned. The direct load puts the first byte lowest on a little-endian processor, as
        // the loop does near the end of the data.
        if (byte + 8 <= m_size) {
            std::memcpy(&word, m_data + byte, 8);
        } else {
            for (std::uint64_t i = byte; i < m_size; ++i) {
                word |= std::uint64_t(m_data[i]) << (8 * (i - byte));
            }
        }
        return std::uint32_t(word >> (m_position % 8));
    }
    // count must stay below 32 for the mask's shift to be defined; the largest used here is 16.
    std::uint32_t take(int count) {
        const std::uint32_t value = count == 0 ? 0 : peek() & ((1u << count) - 1);
        skip(count);
        return value;
    }
    void skip(std::uint64_t count) {
        m_position += count;
        // Stopping exactly at the end is allowed. This check is what rejects the zeros that peek
        // supplies past it.
        if (m_position > 8 * m_size) {
            throw unsound();
        }
    }
    void alignToByte() { m_position = (m_position + 7) / 8 * 8; }
    std::uint64_t position() const { return m_position; }
    std::uint64_t size() const { return m_size; }

private:
    const unsigned char* m_data;
    std::uint64_t m_size;
    std::uint64_t m_position = 0;
};

// A prefix code read through one table indexed by the next maxLength bits: each entry holds
// the symbol and its code's length (0: no such code).
class PrefixCode {
public:
    // Codes are numbered by length, then by symbol. Lengths {2, 1, 0, 2} give symbol 1 the code 0,
    // symbol 0 the code 10 and symbol 3 the code 11; in the four-entry table symbol 1 fills
    // indexes 0 and 2, symbol 0 index 1 and symbol 3 index 3.
    void build(const std::uint8_t* lengths, int count) {
        std::array<int, kMaxCodeLength + 1> perLength{};
        for (int i = 0; i < count; ++i) {
            ++perLength[lengths[i]];
        }
        // Symbols without a code must not shift the first code of length 1.
        perLength[0] = 0;
        m_maxLength = 0;
        for (int length = 1; length <= kMaxCodeLength; ++length) {
            if (perLength[length] != 0) {
                m_maxLength = length;
            }
        }
        if (m_maxLength == 0) {
            m_maxLength = 1;  // no code at all: every lookup fails
        }
        std::array<std::uint32_t, kMaxCodeLength + 2> next{};
        std::uint32_t code = 0;
        for (int length = 1; length <= kMaxCodeLength; ++length) {
            code = (code + std::uint32_t(perLength[length - 1])) << 1;
            next[length] = code;
            if (code + std::uint32_t(perLength[length]) > (1u << length)) {
                throw unsound();  // more codes than bits for them
            }
        }
        // Tables are reused, so entries from an earlier build must go; those beyond size can stay,
        // as decode masks its index to this range. Entries left at zero make decode throw.
        const std::uint32_t size = 1u << m_maxLength;
        std::fill_n(m_table.begin(), size, std::uint16_t(0));
        for (int symbol = 0; symbol < count; ++symbol) {
            const int length = lengths[symbol];
            if (length == 0) {
                continue;
            }
            const std::uint32_t value = next[length]++;
            // Codes are packed highest bit first but peek gives the earliest bit lowest, so the
            // index is the code reversed.
            std::uint32_t reversed = 0;
            for (int bit = 0; bit < length; ++bit) {
                reversed |= ((value >> bit) & 1u) << (length - 1 - bit);
            }
            const auto entry = std::uint16_t(symbol << 4 | length);
            for (std::uint32_t i = reversed; i < size; i += 1u << length) {
                m_table[i] = entry;
            }
        }
    }

    int decode(Bits& bits) const {
        const std::uint16_t entry = m_table[bits.peek() & ((1u << m_maxLength) - 1)];
        if ((entry & 15) == 0) {
            throw unsound();
        }
        bits.skip(entry & 15);
        return entry >> 4;
    }

private:
    int m_maxLength = 1;
    std::array<std::uint16_t, 1u << kMaxCodeLength> m_table{};
};

struct BlockCodes {
    PrefixCode literals;
    PrefixCode distances;
};

void readDynamicCodes(Bits& bits, BlockCodes& codes) {
    const int literalCount = int(bits.take(5)) + 257;
    const int distanceCount = int(bits.take(5)) + 1;
    const int lengthCodeCount = int(bits.take(4)) + 4;
    std::array<std::uint8_t, 19> lengthCodeLengths{};
    for (int i = 0; i < lengthCodeCount; ++i) {
        lengthCodeLengths[kCodeLengthOrder[std::size_t(i)]] = std::uint8_t(bits.take(3));
    }
    PrefixCode lengthCode;
    lengthCode.build(lengthCodeLengths.data(), 19);
    // Room for the largest counts the header can express, 288 and 32. Both sets are read as one
    // run because a repeat may cross from literals into distances.
    std::array<std::uint8_t, 288 + 32> lengths{};
    const int total = literalCount + distanceCount;
    for (int i = 0; i < total;) {
        const int symbol = lengthCode.decode(bits);
        if (symbol < 16) {
            lengths[std::size_t(i++)] = std::uint8_t(symbol);
            continue;
        }
        int repeat;
        std::uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0) {
                throw unsound();
            }
            value = lengths[std::size_t(i - 1)];
            repeat = 3 + int(bits.take(2));
        } else if (symbol == 17) {
            repeat = 3 + int(bits.take(3));
        } else {
            repeat = 11 + int(bits.take(7));
        }
        if (i + repeat > total) {
            throw unsound();
        }
        std::fill_n(lengths.begin() + i, repeat, value);
        i += repeat;
    }
    codes.literals.build(lengths.data(), literalCount);
    codes.distances.build(lengths.data() + literalCount, distanceCount);
}

const BlockCodes& fixedCodes() {
    // Built once, on first use, and then only read, so threads can share it.
    static const BlockCodes codes = [] {
        BlockCodes fixed;
        std::array<std::uint8_t, 288> lengths{};
        std::fill(lengths.begin(), lengths.begin() + 144, std::uint8_t(8));
        std::fill(lengths.begin() + 144, lengths.begin() + 256, std::uint8_t(9));
        std::fill(lengths.begin() + 256, lengths.begin() + 280, std::uint8_t(7));
        std::fill(lengths.begin() + 280, lengths.end(), std::uint8_t(8));
        fixed.literals.build(lengths.data(), 288);
        std::array<std::uint8_t, 30> distances{};
        distances.fill(5);
        fixed.distances.build(distances.data(), 30);
        return fixed;
    }();
    return codes;
}

void skipCodedData(Bits& bits, const BlockCodes& codes) {
    for (;;) {
        const int symbol = codes.literals.decode(bits);
        if (symbol < 256) {
            continue;
        }
        if (symbol == 256) {
            return;
        }
        if (symbol > 285) {
            throw unsound();
        }
        bits.skip(kLengthExtraBits[std::size_t(symbol - 257)]);
        const int distance = codes.distances.decode(bits);
        // A dynamic header can define distance symbols 30 and 31, which have no entry in the
        // extra-bits table.
        if (distance >= 30) {
            throw unsound();
        }
        bits.skip(kDistanceExtraBits[std::size_t(distance)]);
    }
}

}  // namespace

FinalBlock findFinalBlock(std::string_view compressed) {
    Bits bits(compressed);
    // Two tables of 64 KB each, kept per thread so that concurrent calls don't share them and they
    // stay off the stack.
    thread_local BlockCodes dynamic;
    for (;;) {
        const std::uint64_t start = bits.position();
        const bool isFinal = bits.take(1) != 0;
        const std::uint32_t type = bits.take(2);
        if (type == 0) {
            bits.alignToByte();
            const std::uint32_t length = bits.take(16);
            if ((bits.take(16) ^ 0xFFFFu) != length) {
                throw unsound();
            }
            bits.skip(std::uint64_t(length) * 8);
        } else if (type == 1) {
            skipCodedData(bits, fixedCodes());
        } else if (type == 2) {
            readDynamicCodes(bits, dynamic);
            skipCodedData(bits, dynamic);
        } else {
            throw unsound();
        }
        if (isFinal) {
            // The final block must end within the last byte: an end at bit 77 needs 10 bytes, and
            // leaves the caller 3 bits of padding.
            if ((bits.position() + 7) / 8 != bits.size()) {
                throw unsound();
            }
            return {start, bits.position()};
        }
    }
}

}  // namespace vantrope
