// Builds a Windows cursor file (.CUR) from a text pixel map:
//   make_cursor hand.txt HAND-M.CUR
// The map holds "size W H", "hotspot X Y" and H rows of W characters: '#' black, 'o' white,
// '.' clear; lines starting with '#' before the size line are comments. The cursor gets one
// 32-bit image with an alpha channel and the classic AND mask, which every reader understands.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Filled by readMap and only read by cursorFile, which indexes rows without bounds checks and so
// relies on readMap having returned true. The first row is the top of the picture. A width of 0
// also means that no size line has been seen yet.
struct PixelMap {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<std::string> rows;
};

// Collects the whole map first and checks it afterwards. On false, error holds the reason and map
// may be half filled.
bool readMap(const char* path, PixelMap& map, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open the pixel map";
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Comments are skipped only before the size line, because afterwards a leading '#' is a
        // black pixel. From then on an empty line counts as a row too and makes the checks below
        // fail.
        if (map.width == 0 && (line.empty() || line[0] == '#')) {
            continue;
        }
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "size") {
            words >> map.width >> map.height;
        } else if (word == "hotspot") {
            // The hot spot may come before or after the size line; without this line it stays at
            // 0, 0.
            words >> map.hotX >> map.hotY;
        } else if (map.width > 0) {
            map.rows.push_back(line);
        }
    }
    // A number that cannot be read leaves 0 behind and is caught here as well. 256 is the largest
    // side the one-byte size fields of the file can express.
    if (map.width <= 0 || map.width > 256 || map.height <= 0 || map.height > 256) {
        error = "missing or bad size line";
        return false;
    }
    if (static_cast<int>(map.rows.size()) != map.height) {
        error = "the number of rows does not match the size";
        return false;
    }
    for (const std::string& row : map.rows) {
        if (static_cast<int>(row.size()) != map.width ||
            row.find_first_not_of("#o.") != std::string::npos) {
            error = "a row has the wrong length or an unknown character: " + row;
            return false;
        }
    }
    // The hot spot counts from 0, so in a map 32 wide the last valid X is 31.
    if (map.hotX < 0 || map.hotX >= map.width || map.hotY < 0 || map.hotY >= map.height) {
        error = "the hot spot lies outside the image";
        return false;
    }
    return true;
}

// Low byte first, as the format wants: 0x1234 becomes the bytes 34 12.
void put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// Builds the image before the directory in front of it, because the directory states the image's
// size. A 32 x 32 map gives 40 header bytes, 4096 of pixels and 128 of mask, and with the 22 bytes
// in front a file of 4286.
std::string cursorFile(const PixelMap& map) {
    // The mask has one bit per pixel and each row is padded to a multiple of 4 bytes: 32 pixels
    // take 4 bytes, 33 take 8.
    const int maskStride = ((map.width + 31) / 32) * 4;
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(map.width * map.height * 4);
    const std::uint32_t maskBytes = static_cast<std::uint32_t>(maskStride * map.height);

    std::string image;
    put32(image, 40);  // BITMAPINFOHEADER
    put32(image, static_cast<std::uint32_t>(map.width));
    put32(image, static_cast<std::uint32_t>(map.height * 2));  // colour image and mask
    put16(image, 1);
    put16(image, 32);
    put32(image, 0);  // no compression
    put32(image, pixelBytes + maskBytes);
    put32(image, 0);
    put32(image, 0);
    put32(image, 0);
    put32(image, 0);
    for (int y = map.height - 1; y >= 0; --y) {  // rows run bottom-up
        for (char c : map.rows[y]) {
            // Alpha is the top byte; put32 writes the low byte first, so the file holds blue,
            // green, red, alpha.
            const std::uint32_t bgra = c == '#' ? 0xff000000u : c == 'o' ? 0xffffffffu : 0u;
            put32(image, bgra);
        }
    }
    for (int y = map.height - 1; y >= 0; --y) {
        std::string maskRow(static_cast<size_t>(maskStride), '\0');
        for (int x = 0; x < map.width; ++x) {
            if (map.rows[y][x] == '.') {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. A set bit
                // lets the screen show through for readers that ignore alpha.
                maskRow[x / 8] = static_cast<char>(maskRow[x / 8] | (0x80 >> (x % 8)));
            }
        }
        image += maskRow;
    }

    std::string out;
    put16(out, 0);  // reserved
    put16(out, 2);  // cursor
    put16(out, 1);  // one image
    // The size fields are one byte each, and 0 stands for 256.
    out += static_cast<char>(map.width == 256 ? 0 : map.width);
    out += static_cast<char>(map.height == 256 ? 0 : map.height);
    out += '\0';  // no palette
    out += '\0';
    // In a cursor's directory entry these two fields hold the hot spot, where an icon has planes
    // and bit depth.
    put16(out, static_cast<unsigned>(map.hotX));
    put16(out, static_cast<unsigned>(map.hotY));
    put32(out, static_cast<std::uint32_t>(image.size()));
    // Where the image starts: after the 6-byte header and the single 16-byte entry.
    put32(out, 6 + 16);
    return out + image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_cursor PIXELMAP.txt OUTPUT.CUR\n";
        return 2;
    }
    PixelMap map;
    std::string error;
    if (!readMap(argv[1], map, error)) {
        std::cerr << argv[1] << ": " << error << '\n';
        return 1;
    }
    const std::string bytes = cursorFile(map);
    // The bytes go to a file beside the target, and the inner block closes the stream before the
    // rename puts that file in place.
    const std::string temporary = std::string(argv[2]) + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::cerr << temporary << ": cannot write\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), argv[2]) != 0) {
        std::cerr << argv[2] << ": cannot replace\n";
        return 1;
    }
    return 0;
}
