#include <zlib.h>
#include <QtTest>
#include <random>
#include <string>
#include <vector>

#include "RawInflate.h"
#include "xlsx/zip/ChunkDeflater.h"

using namespace vantrope;
using namespace vantrope::test;

namespace {

std::string repetitive(std::size_t size) {
    std::string text;
    for (std::uint32_t row = 1; text.size() < size; ++row) {
        text += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\"><v>" +
                std::to_string(row * 7919 % 100000) + "</v></c></row>";
    }
    text.resize(size);
    return text;
}

std::string random(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = char(generator());
    }
    return bytes;
}

}  // namespace

class TestChunkDeflater : public QObject {
    Q_OBJECT

private slots:
    // Pieces compressed on their own join into one stream that holds them in order, whatever
    // blocks the compressor chose for each (stored for noise, several for a long piece, where the
    // last block ends at any bit) and however little a piece holds.
    void piecesJoinIntoOneStream_data() {
        QTest::addColumn<std::vector<std::string>>("pieces");
        QTest::addRow("one piece") << std::vector<std::string>{repetitive(100'000)};
        QTest::addRow("empty pieces") << std::vector<std::string>{"", repetitive(5000), "", ""};
        QTest::addRow("single bytes") << std::vector<std::string>{"<", "r", "o", "w"};
        QTest::addRow("noise between text")
            << std::vector<std::string>{repetitive(70'000), random(200'000, 1), repetitive(3)};
        QTest::addRow("long pieces of many blocks") << std::vector<std::string>{
            repetitive(3'000'000), random(1'000'000, 2), repetitive(2'500'001)};
        std::vector<std::string> many;
        for (unsigned i = 0; i < 64; ++i) {
            many.push_back(i % 2 == 0 ? repetitive(i * 997) : random(i * 31, i));
        }
        QTest::addRow("every padding") << many;
    }

    void piecesJoinIntoOneStream() {
        QFETCH(std::vector<std::string>, pieces);
        for (const bool finishWithPiece : {false, true}) {
            ChunkDeflater deflater;
            ByteBuffer stream;
            std::string expected;
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                const bool last = finishWithPiece && i + 1 == pieces.size();
                deflater.compress(pieces[i], last, stream);
                expected += pieces[i];
            }
            if (!finishWithPiece) {
                deflater.compress({}, true, stream);
            }
            const RawInflation out = inflateRaw(stream.view());
            QVERIFY(out.whole);
            QCOMPARE(out.bytes.size(), expected.size());
            QVERIFY(out.bytes == expected);
        }
    }

    // A piece given in parts (a slice of XML at a time) is one piece all the same: it joins the
    // pieces around it, ends flushed whatever the compressor held back of the parts before,
    // and an empty part or piece changes nothing.
    void piecesGivenInPartsJoinIntoOneStream_data() { piecesJoinIntoOneStream_data(); }

    void piecesGivenInPartsJoinIntoOneStream() {
        QFETCH(std::vector<std::string>, pieces);
        ChunkDeflater deflater;
        ByteBuffer stream;
        std::string expected;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const std::string& piece = pieces[i];
            if (i % 2 == 1) {
                deflater.compress(piece, false, stream);  // between pieces made in parts
            } else {
                const std::size_t third = piece.size() / 3;
                deflater.startPiece();
                deflater.compressPart(std::string_view(piece).substr(0, third), false, stream);
                deflater.compressPart({}, false, stream);
                deflater.compressPart(std::string_view(piece).substr(third, third), false, stream);
                deflater.compressPart(std::string_view(piece).substr(2 * third), true, stream);
            }
            expected += piece;
        }
        deflater.compress({}, true, stream);
        const RawInflation out = inflateRaw(stream.view());
        QVERIFY(out.whole);
        QCOMPARE(out.bytes.size(), expected.size());
        QVERIFY(out.bytes == expected);
    }

    void crcAsZlibComputesIt() {
        const std::string bytes = random(100'001, 3);
        QCOMPARE(
            crc32Of(bytes),
            std::uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size())));
        QCOMPARE(crc32Of({}), 0u);
        const std::string_view view(bytes);
        QCOMPARE(crc32Of(view.substr(40'000), crc32Of(view.substr(0, 40'000))), crc32Of(bytes));
    }
};

QTEST_GUILESS_MAIN(TestChunkDeflater)
#include "TestChunkDeflater.moc"
