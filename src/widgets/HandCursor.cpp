/*
 * Decodes the bytes of a cursor file into an image with its hot spot and wraps both in a QCursor.
 * readCursorFile checks the header, chooses one directory entry and passes its data to Qt's PNG
 * decoder or to decodeBitmap. Offsets and sizes come from the file itself, so each range is tested
 * with Reader::has before it is read, and a failed test leaves through fail as an Error.
 */
#include "widgets/HandCursor.h"

#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QtEndian>
#include <cstdlib>

#include "core/Error.h"

namespace vantrope {

namespace {

constexpr int kDirectoryHeaderSize = 6;
constexpr int kDirectoryEntrySize = 16;
constexpr int kCursorType = 2;

// Little-endian access to the file's bytes. The accessors report no bad offset themselves, so
// callers first establish the range with has(). Only a reference is kept, so the byte array must
// outlive the reader.
class Reader {
public:
    explicit Reader(const QByteArray& data) : m_data(data) {}

    bool has(qint64 offset, qint64 size) const {
        // The sum is 64 bits wide, so two large 32-bit fields from the file cannot wrap round and
        // pass.
        return offset >= 0 && size >= 0 && offset + size <= m_data.size();
    }
    quint8 u8(qint64 offset) const { return static_cast<quint8>(m_data.at(offset)); }
    quint16 u16(qint64 offset) const {
        return qFromLittleEndian<quint16>(m_data.constData() + offset);
    }
    quint32 u32(qint64 offset) const {
        return qFromLittleEndian<quint32>(m_data.constData() + offset);
    }
    qint32 s32(qint64 offset) const {
        return qFromLittleEndian<qint32>(m_data.constData() + offset);
    }
    const QByteArray& data() const { return m_data; }

private:
    const QByteArray& m_data;
};

[[noreturn]] void fail(const QString& why) {
    throw Error(QStringLiteral("Invalid cursor file: %1.").arg(why));
}

// The data lies in the order header, palette, colour rows, mask rows. A 32 by 32 image at 4 bits
// with a 40-byte header has 64 bytes of palette, 512 of colours and 128 of mask, 744 in all.
QImage decodeBitmap(const Reader& in, qint64 offset, qint64 size) {
    if (!in.has(offset, 40) || in.u32(offset) < 40) {
        fail(QStringLiteral("the image header is missing"));
    }
    const qint32 width = in.s32(offset + 4);
    // The stored height counts the colour rows and the mask rows together, so an image 32 pixels
    // high says 64 and an odd value is refused.
    const qint32 doubleHeight = in.s32(offset + 8);
    const int bits = in.u16(offset + 14);
    const quint32 compression = in.u32(offset + 16);
    quint32 paletteSize = in.u32(offset + 32);
    if (width <= 0 || width > 256 || doubleHeight <= 0 || doubleHeight > 512 ||
        doubleHeight % 2 != 0) {
        fail(QStringLiteral("the image has a size of %1 by %2").arg(width).arg(doubleHeight / 2));
    }
    if (compression != 0) {
        fail(QStringLiteral("the image is compressed"));
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        fail(QStringLiteral("%1 bits per pixel are not supported").arg(bits));
    }
    const int height = doubleHeight / 2;
    // A count of zero stands for the full palette, 16 colours at 4 bits.
    if (bits <= 8 && paletteSize == 0) {
        paletteSize = 1u << bits;
    }
    if (bits > 8) {
        paletteSize = 0;
    }
    const qint64 paletteOffset = offset + in.u32(offset);
    const qint64 pixelOffset = paletteOffset + qint64(paletteSize) * 4;
    // Rows are padded to whole groups of 4 bytes: 33 pixels at 1 bit need 33 bits and take 8
    // bytes.
    const qint64 pixelStride = ((qint64(width) * bits + 31) / 32) * 4;
    const qint64 maskStride = ((qint64(width) + 31) / 32) * 4;
    const qint64 maskOffset = pixelOffset + pixelStride * height;
    // The last mask row ends the data, so testing its end covers the palette and colour rows
    // before it as well. This is what allows the loops below to read without further range tests.
    if (paletteSize > 256 || maskOffset + maskStride * height > offset + size ||
        !in.has(maskOffset, maskStride * height)) {
        fail(QStringLiteral("the image data is cut short"));
    }

    QImage image(width, height, QImage::Format_ARGB32);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        const qint64 row = pixelOffset + pixelStride * (height - 1 - y);  // bottom-up
        for (int x = 0; x < width; ++x) {
            QRgb colour;
            if (bits == 32) {
                const quint32 bgra = in.u32(row + qint64(x) * 4);
                colour = bgra;  // QRgb is 0xAARRGGBB, the same order
                // One pixel with non-zero alpha is enough for the whole image to use its own alpha
                // and ignore the mask.
                anyAlpha = anyAlpha || qAlpha(colour) != 0;
            } else if (bits == 24) {
                const qint64 p = row + qint64(x) * 3;
                colour = qRgb(in.u8(p + 2), in.u8(p + 1), in.u8(p));
            } else {
                // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 2 starts
                // at bit 8 and reads byte 1 with shift 4, and x = 3 reads the same byte with shift
                // 0.
                const qint64 bit = qint64(x) * bits;
                const int shift = 8 - bits - int(bit % 8);
                const quint32 index = (in.u8(row + bit / 8) >> shift) & ((1u << bits) - 1);
                // A palette may be shorter than the pixel depth allows, so an index can point past
                // its end.
                if (index >= paletteSize) {
                    fail(QStringLiteral("a pixel refers to a missing colour"));
                }
                const qint64 entry = paletteOffset + qint64(index) * 4;
                colour = qRgb(in.u8(entry + 2), in.u8(entry + 1), in.u8(entry));
            }
            image.setPixel(x, y, colour);
        }
    }
    // Without an alpha channel of its own the AND mask says which pixels are clear.
    if (!anyAlpha) {
        for (int y = 0; y < height; ++y) {
            const qint64 row = maskOffset + maskStride * (height - 1 - y);
            for (int x = 0; x < width; ++x) {
                const bool clear = (in.u8(row + x / 8) >> (7 - x % 8)) & 1;
                const QRgb colour = image.pixel(x, y);
                // Unmasked pixels are forced opaque, since 32-bit pixels whose alpha is all zero
                // would otherwise stay invisible.
                image.setPixel(x, y, clear ? qRgba(0, 0, 0, 0) : (colour | 0xff000000u));
            }
        }
    }
    return image;
}

}  // namespace

CursorImage readCursorFile(const QByteArray& data) {
    const Reader in(data);
    if (!in.has(0, kDirectoryHeaderSize) || in.u16(0) != 0 || in.u16(2) != kCursorType) {
        fail(QStringLiteral("the file is not a cursor"));
    }
    const int count = in.u16(4);
    if (count == 0 || !in.has(kDirectoryHeaderSize, qint64(count) * kDirectoryEntrySize)) {
        fail(QStringLiteral("the file holds no image"));
    }
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < count; ++i) {
        const int width = in.u8(kDirectoryHeaderSize + i * kDirectoryEntrySize);
        // A width byte of 0 means 256. Widths 16, 48 and 256 are 16, 16 and 224 away from 32; the
        // strict comparison below lets the earlier entry win a tie.
        const int distance = std::abs((width == 0 ? 256 : width) - 32);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    const qint64 entry = kDirectoryHeaderSize + qint64(best) * kDirectoryEntrySize;
    const QPoint hotSpot(in.u16(entry + 4), in.u16(entry + 6));
    const qint64 size = in.u32(entry + 8);
    const qint64 offset = in.u32(entry + 12);
    if (!in.has(offset, size) || size < 8) {
        fail(QStringLiteral("the image lies outside the file"));
    }

    QImage image;
    static const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
    // The data's first bytes decide the format, as the directory entry does not name it.
    if (data.mid(offset, 8) == pngSignature) {
        image = QImage::fromData(data.mid(offset, size), "PNG");
        if (image.isNull()) {
            fail(QStringLiteral("the PNG image cannot be decoded"));
        }
    } else {
        image = decodeBitmap(in, offset, size);
    }
    // Compared with the decoded image, not the directory's sizes. The coordinates are read
    // unsigned, so no test for negative values is needed.
    if (hotSpot.x() >= image.width() || hotSpot.y() >= image.height()) {
        fail(QStringLiteral("the hot spot lies outside the image"));
    }
    return {image, hotSpot};
}

QCursor loadCursorFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("Cannot read the cursor file %1: %2")
                        .arg(QFileInfo(path).fileName(), file.errorString()));
    }
    const CursorImage cursor = readCursorFile(file.readAll());
    // QPixmap needs a running QGuiApplication, whereas readCursorFile works with QImage alone.
    return QCursor(QPixmap::fromImage(cursor.image), cursor.hotSpot.x(), cursor.hotSpot.y());
}

}  // namespace vantrope
