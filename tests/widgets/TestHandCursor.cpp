/*
 * Tests the reading of .CUR files, with the built hand cursor and with small files put together in
 * memory. The helpers write a 3 by 2 picture as a bitmap of a given depth or as a PNG, and
 * cursorFile() puts the directory in front. The format test reads these back and compares the
 * pixels with the picture they were made from. The rejection test feeds in damaged, shortened or
 * foreign bytes and expects an Error whose text speaks of an invalid cursor file.
 */
#include <QBuffer>
#include <QtEndian>
#include <QtTest>

#include "TestPaths.h"
#include "core/Error.h"
#include "widgets/HandCursor.h"

using namespace vantrope;

namespace {

// Low byte first, the order of .CUR and bitmap fields: 40 is written as 28 00 in hex.
void put16(QByteArray& out, int value) {
    out.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
}
void put32(QByteArray& out, quint32 value) {
    put16(out, int(value & 0xffff));
    put16(out, int(value >> 16));
}

// A small picture: black, white, clear / white, clear, black (red in colour formats).
QList<QRgb> picture(bool colour) {
    const QRgb clear = qRgba(0, 0, 0, 0);
    return {qRgb(0, 0, 0), qRgb(255, 255, 255),
            clear,         colour ? qRgb(255, 0, 0) : qRgb(255, 255, 255),
            clear,         qRgb(0, 0, 0)};
}
constexpr int kWidth = 3;
constexpr int kHeight = 2;

// A .CUR file of one kWidth x kHeight image, given as its bitmap or PNG bytes.
QByteArray cursorFile(QPoint hot, const QByteArray& image) {
    // Six bytes of header and sixteen of directory entry make up the 22 bytes before the image.
    QByteArray file;
    put16(file, 0);
    put16(file, 2);  // a cursor, not an icon
    put16(file, 1);
    file.append(char(kWidth)).append(char(kHeight)).append('\0').append('\0');
    // In a cursor these two fields hold the hot spot; an icon keeps planes and bit depth there.
    put16(file, hot.x());
    put16(file, hot.y());
    put32(file, quint32(image.size()));
    put32(file, 22);  // the image follows the one directory entry
    return file + image;
}

// A one-image cursor file in the bitmap form, as cursor editors write them.
QByteArray bitmapCursor(int bits, const QList<QRgb>& pixels, QPoint hot, bool alpha) {
    // Opaque colours in order of first use: black, white and red for the colour picture, which 4
    // and 8 bits can index, while 1 bit needs the black and white one.
    QList<QRgb> palette;
    if (bits <= 8) {
        for (QRgb p : pixels) {
            if (qAlpha(p) != 0 && !palette.contains(p)) {
                palette << p;
            }
        }
        if (palette.isEmpty()) {
            palette << qRgb(0, 0, 0);
        }
    }
    // Rows are padded to whole groups of four bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) /
    // 32 = 3 groups, 12 bytes.
    const int stride = ((kWidth * bits + 31) / 32) * 4;
    const int maskStride = ((kWidth + 31) / 32) * 4;
    QByteArray image;
    put32(image, 40);
    put32(image, kWidth);
    // The height counts the colour rows and the mask rows together, 4 for this picture.
    put32(image, kHeight * 2);
    put16(image, 1);
    put16(image, bits);
    put32(image, 0);
    put32(image, 0);
    put32(image, 0);
    put32(image, 0);
    put32(image, bits <= 8 ? quint32(palette.size()) : 0);
    put32(image, 0);
    for (QRgb p : palette) {
        image.append(char(qBlue(p))).append(char(qGreen(p))).append(char(qRed(p))).append('\0');
    }
    // Bitmap rows are stored from the bottom up.
    for (int y = kHeight - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < kWidth; ++x) {
            const QRgb p = pixels[y * kWidth + x];
            if (bits == 32) {
                // Without alpha the top byte is zero in every pixel, and the mask alone tells
                // which are clear.
                const quint32 value = alpha ? p : (p & 0x00ffffffu);
                qToLittleEndian<quint32>(value, row.data() + x * 4);
            } else if (bits == 24) {
                row[x * 3] = char(qBlue(p));
                row[x * 3 + 1] = char(qGreen(p));
                row[x * 3 + 2] = char(qRed(p));
            } else {
                // A clear pixel takes index 0; its mask bit hides the colour.
                const int index = qAlpha(p) != 0 ? int(palette.indexOf(p)) : 0;
                const int bit = x * bits;
                // The leftmost pixel sits in the highest bits: at 4 bits, pixel 1 has bit 4 and
                // shift 0, the low half of byte 0, and pixel 2 has bit 8 and shift 4, the high
                // half of byte 1.
                row[bit / 8] = char(row[bit / 8] | (index << (8 - bits - bit % 8)));
            }
        }
        image += row;
    }
    for (int y = kHeight - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < kWidth; ++x) {
            if (qAlpha(pixels[y * kWidth + x]) == 0) {
                // A set mask bit means clear, so the top row, clear at x = 2, gives 0x20. Writing
                // to byte 0 alone works for widths up to 8.
                row[0] = char(row[0] | (0x80 >> x));
            }
        }
        image += row;
    }
    return cursorFile(hot, image);
}

QByteArray pngCursor(const QList<QRgb>& pixels, QPoint hot) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    for (int i = 0; i < pixels.size(); ++i) {
        image.setPixel(i % kWidth, i / kWidth, pixels[i]);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return cursorFile(hot, png);
}

QList<QRgb> decoded(const QImage& image) {
    QList<QRgb> out;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Clear pixels compare as equal whatever colour lies beneath, since formats differ in
            // what they keep there.
            out << (qAlpha(p) == 0 ? qRgba(0, 0, 0, 0) : p);
        }
    }
    return out;
}

}  // namespace

class TestHandCursor : public QObject {
    Q_OBJECT

private slots:
    void theBuiltHandPointsWithItsFingertip() {
        QFile file(QString::fromUtf8(test::kBinDir) + QStringLiteral("/HAND-M.CUR"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const CursorImage cursor = readCursorFile(file.readAll());
        QCOMPARE(cursor.image.size(), QSize(32, 32));
        QCOMPARE(cursor.hotSpot, QPoint(6, 0));
        QCOMPARE(cursor.image.pixel(6, 0), qRgb(0, 0, 0));          // the outline of the tip
        QCOMPARE(qAlpha(cursor.image.pixel(0, 0)), 0);              // clear around it
        QCOMPARE(cursor.image.pixel(10, 14), qRgb(255, 255, 255));  // the palm
        const QCursor loaded = loadCursorFile(file.fileName());
        QCOMPARE(loaded.hotSpot(), QPoint(6, 0));
    }

    void imageFormatsOfCursorFiles_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("colour");
        QTest::addRow("1 bit") << bitmapCursor(1, picture(false), {1, 1}, false) << false;
        QTest::addRow("4 bits") << bitmapCursor(4, picture(true), {1, 1}, false) << true;
        QTest::addRow("8 bits") << bitmapCursor(8, picture(true), {1, 1}, false) << true;
        QTest::addRow("24 bits") << bitmapCursor(24, picture(true), {1, 1}, false) << true;
        QTest::addRow("32 bits, alpha") << bitmapCursor(32, picture(true), {1, 1}, true) << true;
        QTest::addRow("32 bits, mask only")
            << bitmapCursor(32, picture(true), {1, 1}, false) << true;
        QTest::addRow("PNG") << pngCursor(picture(true), {1, 1}) << true;
    }
    void imageFormatsOfCursorFiles() {
        QFETCH(QByteArray, data);
        QFETCH(bool, colour);
        const CursorImage cursor = readCursorFile(data);
        QCOMPARE(cursor.hotSpot, QPoint(1, 1));
        QCOMPARE(decoded(cursor.image), picture(colour));
    }

    void filesThatAreNoCursor_data() {
        QTest::addColumn<QByteArray>("data");
        // Each altered copy below changes one byte of this 94-byte file (22 + 40 + 24 + 8), so
        // that one fault at a time is tested.
        const QByteArray good = bitmapCursor(32, picture(true), {1, 1}, true);
        QByteArray icon = good;
        icon[2] = 1;  // an icon file, not a cursor
        QByteArray none = good;
        none[4] = 0;
        QByteArray outside = good;
        outside[18] = char(0x7f);  // image offset far beyond the end
        QByteArray depth = good;
        // Byte 14 of the bitmap header is the low byte of the bit depth.
        depth[22 + 14] = 16;
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("text") << QByteArray("not a cursor at all");
        QTest::addRow("icon") << icon;
        QTest::addRow("no image") << none;
        QTest::addRow("image outside the file") << outside;
        QTest::addRow("cut short") << good.left(good.size() - 5);
        QTest::addRow("16 bits") << depth;
        QTest::addRow("hot spot outside") << bitmapCursor(32, picture(true), {5, 0}, true);
        // Leaves the 22 bytes before the image and 18 of the PNG, so its eight-byte signature is
        // still whole.
        QTest::addRow("broken PNG") << pngCursor(picture(true), {0, 0}).left(40);
    }
    void filesThatAreNoCursor() {
        QFETCH(QByteArray, data);
        try {
            readCursorFile(data);
            QFAIL("read as a cursor");
        } catch (const Error& error) {
            QVERIFY(error.description().startsWith(QLatin1String("Invalid cursor file: ")));
        }
    }

    void anUnreadableFileIsAnError() {
        QVERIFY_THROWS_EXCEPTION(Error, loadCursorFile(QStringLiteral("/nonexistent/HAND-M.CUR")));
    }
};

// QCursor needs a GUI application, so the guiless main will not do.
QTEST_MAIN(TestHandCursor)
#include "TestHandCursor.moc"
