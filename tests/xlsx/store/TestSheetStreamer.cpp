#include <zlib.h>
#include <QtTest>
#include <string>
#include <vector>

#include "RawInflate.h"
#include "xlsx/bytes/ScratchFile.h"
#include "xlsx/store/JobPool.h"
#include "xlsx/store/RecordLog.h"
#include "xlsx/store/SheetStreamer.h"
#include "xlsx/store/SortedReader.h"
#include "xlsx/zip/ChunkDeflater.h"

using namespace vantrope;
using namespace vantrope::test;

namespace {

struct Cell {
    std::uint32_t row;
    std::uint16_t column;
    CellKind kind;
    std::string text;
};

// Numbers and texts to escape, a skipped row, cells emptied before they were set, a row that
// starts with an empty cell, a text longer than any chunk here, a row that carries on across
// many chunks, and a last row that holds only an empty cell (no row of the XML is left open
// for it).
std::vector<Cell> cellsInRowOrder() {
    std::vector<Cell> cells;
    for (std::uint32_t row = 1; row <= 300; ++row) {
        if (row == 50) {
            continue;
        }
        if (row == 70) {
            cells.push_back({row, 1, CellKind::Blank, std::string()});
            cells.push_back({row, 2, CellKind::Text, "after an empty cell"});
            continue;
        }
        cells.push_back({row, 1, CellKind::Number, std::to_string(row * 31)});
        cells.push_back({row, 2, row % 9 == 0 ? CellKind::Blank : CellKind::Text,
                         row % 9 == 0 ? std::string() : "name & <" + std::to_string(row) + ">"});
        if (row == 120) {
            cells.push_back({row, 3, CellKind::Text, std::string(5000, 'x')});
        }
    }
    for (std::uint16_t column = 1; column <= 400; ++column) {
        cells.push_back({301, column, CellKind::Number, std::to_string(column)});
    }
    cells.push_back({302, 1, CellKind::Blank, std::string()});
    return cells;
}

// What the pieces of a sheet make, joined and ended with an empty final block, inflated by
// zlib; "(...)" when they do not make one sound stream.
std::string inflatedBody(const ScratchFile& file, const SheetBody& body) {
    std::string stream;
    for (const DeflateSegment& segment : body.segments) {
        std::string piece(segment.size, '\0');
        file.read(piece.data(), piece.size(), segment.offset);
        stream += piece;
    }
    ChunkDeflater deflater;
    ByteBuffer end;
    deflater.compress({}, true, end);
    stream.append(end.view());
    const RawInflation inflation = inflateRaw(stream);
    return inflation.whole ? inflation.bytes : std::string("(not one sound stream)");
}

// The pieces' CRCs and sizes, combined as the zip entry does, against the XML itself.
bool crcsAndSizesAdd(const SheetBody& body, const std::string& xml) {
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    for (const DeflateSegment& segment : body.segments) {
        crc = std::uint32_t(crc32_combine64(crc, segment.crc, z_off64_t(segment.rawSize)));
        size += segment.rawSize;
    }
    return size == xml.size() && crc == crc32Of(xml);
}

// The XML of cells in order, made in one go.
std::string rowsXml(const std::vector<Cell>& cells, std::uint32_t* openRow, SheetExtent* extent) {
    ByteBuffer xml;
    SheetRowsXml rows(xml);
    for (const Cell& cell : cells) {
        if (cell.kind != CellKind::Blank) {
            rows.cell(cell.row, cell.column, cell.kind, cell.text);
            extent->add(cell.row, cell.column);
        }
    }
    *openRow = rows.openRow();
    return std::string(xml.view());
}

// The cell log, the pool and the streamer, filled with one sheet as the cell store does it.
struct Streaming {
    Streaming(std::size_t bufferBytes, int threads)
        : log(file, pool, bufferBytes), streamer(log, file, pool), pool(file, threads) {
        file.open();
        log.startFilling(records);
        stream.startChunk();
    }

    void add(const Cell& cell) {
        CellContent content;
        content.kind = cell.kind;
        log.append(cell.row, cell.column, content, cell.text);
        stream.add(cell.row, cell.column, cell.kind != CellKind::Blank, 0);
        if (log.isFull()) {
            RecordLog::Chunk chunk = log.spill();
            if (stream.isInRowOrder()) {
                streamer.stream(stream, std::move(chunk));
            } else {
                log.keepInBackground(std::move(chunk));
            }
        }
    }

    ScratchFile file;
    RecordLog log;
    SheetStreamer streamer;
    RecordLog::Sheet records;
    SheetStream stream;
    JobPool pool;  // last: its threads stop before what their jobs use goes
};

}  // namespace

// The pieces the streamer makes of a sheet join into one raw deflate stream whose bytes are
// exactly the XML of its cells made in one go, and their CRCs and sizes add up, however the
// sheet was cut into chunks and however many threads compressed them; the same for a sheet
// that left row order and was sorted.
class TestSheetStreamer : public QObject {
    Q_OBJECT

private slots:
    void piecesJoinIntoTheSheetsXml_data() {
        QTest::addColumn<int>("bufferBytes");
        QTest::addColumn<int>("threads");
        QTest::addRow("one piece, from the buffer") << (1 << 20) << 4;
        QTest::addRow("chunks of a few cells, one thread") << 200 << 1;
        QTest::addRow("chunks of a few cells, many threads") << 200 << 8;
        QTest::addRow("a chunk for every cell") << 1 << 3;
    }

    void piecesJoinIntoTheSheetsXml() {
        QFETCH(int, bufferBytes);
        QFETCH(int, threads);
        Streaming streaming(std::size_t(bufferBytes), threads);
        const std::vector<Cell> cells = cellsInRowOrder();
        for (const Cell& cell : cells) {
            streaming.add(cell);
        }
        std::uint32_t openRow = 0;
        SheetExtent extent;
        const std::string xml = rowsXml(cells, &openRow, &extent);
        // Twice: collecting leaves the sheet as it was.
        for (int round = 0; round < 2; ++round) {
            const SheetBody body = streaming.streamer.collect(
                streaming.stream, streaming.log.buffered(streaming.records));
            QVERIFY(inflatedBody(streaming.file, body) == xml);
            QVERIFY(crcsAndSizesAdd(body, xml));
            QCOMPARE(body.openRow, openRow);
            QCOMPARE(body.extent.lastRow, extent.lastRow);
            QCOMPARE(body.extent.lastColumn, extent.lastColumn);
            QCOMPARE(body.segments.size() > 1, bufferBytes < (1 << 20));
        }
    }

    void sortedPiecesJoinIntoTheSheetsXml_data() {
        QTest::addColumn<int>("bufferBytes");
        QTest::addRow("in memory, one piece") << (1 << 20);
        QTest::addRow("spilled, many pieces") << 300;
    }

    void sortedPiecesJoinIntoTheSheetsXml() {
        QFETCH(int, bufferBytes);
        Streaming streaming(std::size_t(bufferBytes), 3);
        std::vector<Cell> cells = cellsInRowOrder();
        // Backwards, with a first value for every cell that a later one replaces.
        for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell) {
            streaming.add({cell->row, cell->column, CellKind::Text, "replaced"});
        }
        for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell) {
            streaming.add(*cell);
        }
        QVERIFY(!streaming.stream.isInRowOrder());
        streaming.pool.waitIdle();
        const SortedReader sorted(streaming.log, streaming.records);
        const SheetBody body = streaming.streamer.collectSorted(sorted, std::size_t(bufferBytes));
        std::uint32_t openRow = 0;
        SheetExtent extent;
        const std::string xml = rowsXml(cells, &openRow, &extent);
        QVERIFY(inflatedBody(streaming.file, body) == xml);
        QVERIFY(crcsAndSizesAdd(body, xml));
        QCOMPARE(body.openRow, openRow);
        QCOMPARE(body.segments.size() > 1, bufferBytes < (1 << 20));
    }
};

QTEST_GUILESS_MAIN(TestSheetStreamer)
#include "TestSheetStreamer.moc"
