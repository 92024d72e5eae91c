#include <unistd.h>
#include <QtTest>
#include <string>
#include <vector>

#include "core/Error.h"
#include "xlsx/bytes/ScratchFile.h"
#include "xlsx/store/JobPool.h"
#include "xlsx/store/RecordLog.h"

using namespace vantrope;

namespace {

struct Cell {
    std::uint32_t row;
    std::uint16_t column;
    CellKind kind;
    std::uint8_t style;
    std::uint8_t width;
    std::string text;

    bool operator==(const Cell& other) const {
        return row == other.row && column == other.column && kind == other.kind &&
               style == other.style && width == other.width && text == other.text;
    }
};

// Every kind, the largest style and width, a NUL inside a text, a text longer than any buffer
// here, and cells out of order: the log keeps what it is given.
std::vector<Cell> cellsOfSheet(int sheet) {
    std::vector<Cell> cells;
    for (std::uint32_t row = 1; row <= 60; ++row) {
        const std::string tag = std::to_string(sheet) + "/" + std::to_string(row);
        cells.push_back({row, 1, CellKind::Number, 0, 5, std::to_string(row * 17)});
        cells.push_back({row, 3, CellKind::Text, 63, 255, "text " + tag});
        if (row % 10 == 0) {
            cells.push_back({row, 2, CellKind::Blank, 0, 0, {}});
            cells.push_back({row, 16384, CellKind::Text, 1, 9, std::string("a\0b", 3) + tag});
        }
        if (row == 33) {
            cells.push_back({1, 1, CellKind::Text, 2, 200, std::string(5000, 'L') + tag});
        }
    }
    return cells;
}

void append(RecordLog& log, const Cell& cell) {
    CellContent content;
    content.kind = cell.kind;
    content.style = cell.style;
    content.width = cell.width;
    log.append(cell.row, cell.column, content, cell.text);
}

std::vector<Cell> readBack(const RecordLog& log, const RecordLog::Sheet& sheet) {
    std::vector<Cell> cells;
    RecordLog::Reader reader(log, sheet);
    CellRecord record;
    std::uint8_t width;
    RecordLog::Location location;
    while (reader.next(record, width, location)) {
        cells.push_back({record.row, record.column, record.kind, record.style, width,
                         record.text ? std::string(record.text, record.length) : std::string()});
    }
    return cells;
}

}  // namespace

// Records read back exactly as they were appended, each sheet its own, whether they spilled
// only when the other sheet took the buffer, now and then, or one by one; kept in the
// background or at once.
class TestRecordLog : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data() {
        QTest::addColumn<int>("bufferBytes");
        QTest::addColumn<bool>("inBackground");
        QTest::addRow("spilled when the other sheet takes the buffer") << (1 << 20) << true;
        QTest::addRow("spilled now and then") << 700 << true;
        QTest::addRow("spilled now and then, kept at once") << 700 << false;
        QTest::addRow("every record spilled") << 1 << true;
    }

    void roundTrip() {
        QFETCH(int, bufferBytes);
        QFETCH(bool, inBackground);
        ScratchFile file;
        JobPool pool(file, 2);
        RecordLog log(file, pool, std::size_t(bufferBytes));
        RecordLog::Sheet first, second;
        const std::vector<Cell> firstCells = cellsOfSheet(1);
        const std::vector<Cell> secondCells = cellsOfSheet(2);
        const auto spill = [&] {
            RecordLog::Chunk chunk = log.spill();
            if (chunk.records.empty()) {
                return;
            }
            if (inBackground) {
                log.keepInBackground(std::move(chunk));
            } else {
                log.keep(chunk);
            }
        };
        // The sheets take turns every few cells, as sheets filled side by side do.
        for (std::size_t i = 0; i < firstCells.size() || i < secondCells.size(); ++i) {
            RecordLog::Sheet& sheet = i / 5 % 2 == 0 ? first : second;
            const std::vector<Cell>& cells = &sheet == &first ? firstCells : secondCells;
            if (i >= cells.size()) {
                continue;
            }
            if (!log.isFilling(sheet)) {
                spill();
                log.startFilling(sheet);
            }
            append(log, cells[i]);
            if (log.isFull()) {
                spill();
            }
        }
        pool.waitIdle();
        std::vector<Cell> expectFirst, expectSecond;
        for (std::size_t i = 0; i < firstCells.size() || i < secondCells.size(); ++i) {
            const bool toFirst = i / 5 % 2 == 0;
            const std::vector<Cell>& cells = toFirst ? firstCells : secondCells;
            if (i < cells.size()) {
                (toFirst ? expectFirst : expectSecond).push_back(cells[i]);
            }
        }
        QCOMPARE(first.recordCount(), std::uint64_t(expectFirst.size()));
        QVERIFY(readBack(log, first) == expectFirst);
        QVERIFY(readBack(log, second) == expectSecond);
    }

    // Where a record lies: in the buffer or in the file, read back there; also when the buffer
    // holds far more records than one stage of them.
    void locationsReadBack_data() {
        QTest::addColumn<int>("bufferBytes");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("someInFile");
        QTest::addRow("in the buffer and in the file") << 64 << 22 << true;
        QTest::addRow("many stages, all in the buffer") << (1 << 20) << 5000 << false;
    }

    void locationsReadBack() {
        QFETCH(int, bufferBytes);
        QFETCH(int, rows);
        QFETCH(bool, someInFile);
        ScratchFile file;
        JobPool pool(file, 1);
        RecordLog log(file, pool, std::size_t(bufferBytes));
        RecordLog::Sheet sheet;
        log.startFilling(sheet);
        for (std::uint32_t row = 1; row <= std::uint32_t(rows); ++row) {
            append(log, {row, 1, CellKind::Text, 0, 0, "value " + std::to_string(row)});
            if (log.isFull()) {
                log.keep(log.spill());
            }
        }
        RecordLog::Reader reader(log, sheet);
        CellRecord record;
        std::uint8_t width;
        RecordLog::Location location;
        bool sawMemory = false, sawFile = false;
        std::uint32_t expectedRow = 1;
        while (reader.next(record, width, location)) {
            QCOMPARE(record.row, expectedRow++);
            QCOMPARE(std::string(record.text, record.length),
                     "value " + std::to_string(record.row));
            (RecordLog::isInMemory(location) ? sawMemory : sawFile) = true;
            const std::size_t size =
                record::kHeaderBytes + record::kLengthBytes + record.length + 1;
            std::string bytes(size, '\0');
            log.readAll(bytes.data(), size, location);
            CellRecord again;
            QCOMPARE(record::read(bytes.data(), again), bytes.data() + size);
            QCOMPARE(again.row, record.row);
            QCOMPARE(std::string(again.text, again.length),
                     std::string(record.text, record.length));
        }
        QCOMPARE(expectedRow, std::uint32_t(rows) + 1);
        QVERIFY(sawMemory);
        QCOMPARE(sawFile, someInFile);
    }

    // A record whose length runs past the end of its segment is damage, even when the bytes of
    // the next segment would make up the difference: read on, it would swallow the next record
    // whole and every record after it would still read back, one short.
    void recordCutShortAtASegmentEnd() {
        ScratchFile file;
        JobPool pool(file, 1);
        RecordLog log(file, pool, 1 << 20);
        RecordLog::Sheet sheet;
        log.startFilling(sheet);
        const std::string text = "v1";
        const std::size_t recordBytes = record::kHeaderBytes + record::kLengthBytes + 3;
        for (std::uint32_t row = 1; row <= 3; ++row) {
            append(log, {row, 1, CellKind::Text, 0, 0, text});
        }
        const RecordLog::Chunk spilled = log.spill();
        log.keep(spilled);  // rows 1 to 3 in the file, 4 and 5 in the buffer
        append(log, {4, 1, CellKind::Text, 0, 0, text});
        append(log, {5, 1, CellKind::Text, 0, 0, text});
        const auto claimed = std::uint32_t(text.size() + recordBytes);  // takes in row 4
        const ScratchFile::Place row3Length =
            file.place(spilled.fileOffset + 2 * recordBytes + record::kHeaderBytes);
        QCOMPARE(
            ::pwrite(row3Length.descriptor, &claimed, sizeof claimed, off_t(row3Length.offset)),
            ssize_t(sizeof claimed));
        RecordLog::Reader reader(log, sheet);
        CellRecord cell;
        std::uint8_t width;
        RecordLog::Location location;
        QVERIFY(reader.next(cell, width, location));
        QVERIFY(reader.next(cell, width, location));
        QVERIFY_THROWS_EXCEPTION(Error, reader.next(cell, width, location));
    }
};

QTEST_GUILESS_MAIN(TestRecordLog)
#include "TestRecordLog.moc"
