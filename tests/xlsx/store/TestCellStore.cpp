/*
 * Fills CellStore sheets through the put helpers and reads them back with visitInOrder, rendered
 * as strings, or with columnWidths. The helpers encode a cell's text first and then append it,
 * either straight to a sheet or to a RowBlock that is filled on another thread, finished there and
 * joined to the sheet afterwards. The buffer size given to the store steers the tests: a few bytes
 * force records out to the scratch file, while the default keeps these small sheets in memory.
 */
#include <QDir>
#include <QtTest>
#include <algorithm>
#include <thread>

#include "xlsx/store/CellStore.h"

using namespace vantrope;

namespace {

// Rows and columns count from 1. An empty text empties the cell, so that the store no longer gives
// it back.
struct Put {
    int row;
    int column;
    QByteArray text;
};

// The encoder decides whether the text is a number. A number is appended as its original text,
// anything else as the encoded form. That form is a view into the local string, so append has to
// be done with it before this function returns.
template <typename Append>
void put(const Put& cell, const Append& append) {
    std::string encoded;
    const std::string_view text(cell.text.constData(), std::size_t(cell.text.size()));
    const CellContent content = encodeCellText(text, encoded);
    append(std::uint32_t(cell.row), std::uint16_t(cell.column), content,
           content.kind == CellKind::Number ? text : std::string_view(encoded));
}

void put(CellStore& store, CellStore::Sheet& sheet, const Put& cell) {
    put(cell, [&](auto... args) { store.append(sheet, args...); });
}

void put(CellStore::RowBlock& range, const Put& cell) {
    put(cell, [&](auto... args) { range.append(args...); });
}

// "row,column=value" for every cell the store gives back, in the order it gives them.
QStringList contents(const CellStore& store, const CellStore::Sheet& sheet) {
    QStringList cells;
    store.visitInOrder(sheet, [&](const CellStore::StoredCell& cell) {
        const QString text = QString::fromUtf8(cell.text, qsizetype(cell.length));
        // The # tells a number from a text with the same characters: the put of "7" comes back as
        // "#7".
        const QString value = cell.kind == CellKind::Number ? QStringLiteral("#") + text : text;
        cells << QStringLiteral("%1,%2=%3").arg(cell.row).arg(cell.column).arg(value);
    });
    return cells;
}

// Linux only. The count also takes in entries that have nothing to do with the store, such as the
// descriptor that reads this directory, so only the difference between two calls means anything.
int openFileCount() {
    return int(QDir(QStringLiteral("/proc/self/fd")).count());
}

}  // namespace

Q_DECLARE_METATYPE(QList<Put>)

// The cell store gives back each cell's last value in row order, whether the records stayed in
// memory or spilled to the temporary file, and however the sheets' writes interleave.
class TestCellStore : public QObject {
    Q_OBJECT

private slots:
    // The lists of puts all come down to the same three cells, so one expected list serves them
    // all, in memory and spilled. In the last one, cell 3,3 is set and then emptied and must not
    // show up.
    void lastValuesInRowOrder_data() {
        QTest::addColumn<QList<Put>>("puts");
        QTest::addColumn<QStringList>("cells");

        const QList<std::pair<const char*, QList<Put>>> cases{
            {"in row order", {{1, 1, "a"}, {1, 2, "7"}, {2, 1, "b"}}},
            {"rows backwards", {{2, 1, "b"}, {1, 2, "7"}, {1, 1, "a"}}},
            {"columns backwards", {{1, 2, "7"}, {1, 1, "a"}, {2, 1, "b"}}},
            {"same cell twice in a row", {{1, 1, "x"}, {1, 1, "a"}, {1, 2, "7"}, {2, 1, "b"}}},
            {"overwritten later", {{1, 1, "x"}, {1, 2, "7"}, {2, 1, "b"}, {1, 1, "a"}}},
            {"overwritten many times",
             {{2, 1, "1"}, {1, 1, "a"}, {2, 1, "2"}, {1, 2, "7"}, {2, 1, "b"}}},
            {"emptied cells go", {{1, 1, "a"}, {1, 2, "7"}, {3, 3, "x"}, {2, 1, "b"}, {3, 3, ""}}},
        };
        const QStringList expected{"1,1=a", "1,2=#7", "2,1=b"};
        for (const std::size_t buffer : {std::size_t(1) << 20, std::size_t(16)}) {
            for (const auto& [name, puts] : cases) {
                QTest::addRow("%s, %s", name, buffer > 16 ? "in memory" : "spilled")
                    << puts << expected;
            }
        }
    }

    void lastValuesInRowOrder() {
        QFETCH(QList<Put>, puts);
        QFETCH(QStringList, cells);
        // The row's name carries the choice of buffer, so a tag has to go on ending in "spilled"
        // for the 16-byte store to be used.
        const bool spills = QByteArray(QTest::currentDataTag()).endsWith("spilled");
        CellStore store(spills ? 16 : CellStore::kDefaultBufferBytes);
        CellStore::Sheet sheet;
        for (const Put& cell : puts) {
            put(store, sheet, cell);
        }
        QCOMPARE(store.hasSpilled(), spills);
        QCOMPARE(contents(store, sheet), cells);
    }

    void interleavedSheetsKeepTheirOwnCells() {
        CellStore store(64);
        CellStore::Sheet first, second, third;
        QStringList expectFirst, expectSecond;
        for (int row = 1; row <= 500; ++row) {
            const QByteArray a = "first " + QByteArray::number(row);
            const QByteArray b = "second " + QByteArray::number(row);
            put(store, first, {row, 1, a});
            put(store, second, {row, 2, b});
            // Column 1 is put after column 2 of the same row, which breaks the column order, yet
            // it is expected first: row 7 gives "7,1=#7" and then "7,2=second 7".
            if (row % 7 == 0) {
                put(store, second, {row, 1, QByteArray::number(row)});
                expectSecond << QStringLiteral("%1,1=#%1").arg(row);
            }
            expectFirst << QStringLiteral("%1,1=%2").arg(row).arg(QString::fromLatin1(a));
            expectSecond << QStringLiteral("%1,2=%2").arg(row).arg(QString::fromLatin1(b));
        }
        QVERIFY(store.hasSpilled());
        QCOMPARE(contents(store, first), expectFirst);
        QCOMPARE(contents(store, second), expectSecond);
        QCOMPARE(contents(store, third), QStringList{});
    }

    void recordLargerThanTheBuffer() {
        CellStore store(16);
        CellStore::Sheet sheet;
        // 32767 bytes against a buffer of 16. The short texts on either side show that the records
        // around the long one keep their place.
        const QByteArray longest(32767, 'L');
        put(store, sheet, {1, 1, "before"});
        put(store, sheet, {1, 2, longest});
        put(store, sheet, {1, 3, "after"});
        const QStringList cells = contents(store, sheet);
        QCOMPARE(cells.size(), 3);
        QCOMPARE(cells[1], QStringLiteral("1,2=") + QString::fromLatin1(longest));
        QCOMPARE(cells[2], QStringLiteral("1,3=after"));
    }

    // The scratch file's parts, however many sheets there are.
    void oneFileForAllSheets() {
        const int before = openFileCount();
        CellStore store(32);
        std::vector<std::unique_ptr<CellStore::Sheet>> sheets;
        // Each text is 42 characters against a buffer of 32, so the sheets spill, yet the number
        // of open files must not grow with them.
        for (int i = 0; i < 300; ++i) {
            sheets.push_back(std::make_unique<CellStore::Sheet>());
            put(store, *sheets.back(), {1, 1, "a text longer than the buffer of the store"});
        }
        QVERIFY(store.hasSpilled());
        QCOMPARE(openFileCount(), before + ScratchFile::kParts);
    }

    // A cell that two ranges set, each filled on a thread of its own, holds the value of the
    // range joined last, also when the other thread's records lie later in the scratch file.
    void rangeJoinedLastWins() {
        CellStore store(64);
        CellStore::Sheet sheet;
        put(store, sheet, {1, 1, "head"});
        struct Filled {
            std::unique_ptr<CellStore::RowBlock> range;
            QByteArray value;
            int part = 0;  // where its thread reserves
        };
        std::vector<Filled> filled;
        const auto partsDiffer = [&] {
            return std::any_of(filled.begin(), filled.end(),
                               [&](const Filled& f) { return f.part != filled.front().part; });
        };
        // Goes on until two ranges were filled by threads that reserve in different parts; a
        // single range never differs from itself, so there are at least two. Each thread is joined
        // within its pass, before the next emplace_back can move the elements its reference points
        // to.
        while (filled.empty() || !partsDiffer()) {
            Filled& range = filled.emplace_back();
            range.range = store.startRowBlock();
            range.value = "set by range " + QByteArray::number(filled.size());
            std::thread([&range] {
                // A throwaway scratch file shows which part this thread reserves in. The test
                // relies on the store's own file using the same part for it.
                range.part = ScratchFile::partOf(ScratchFile().reserve(1));
                put(*range.range, {2, 1, range.value});
                range.range->finish();
            }).join();
        }
        const auto byPart = [](const Filled& a, const Filled& b) { return a.part < b.part; };
        Filled& lower = *std::min_element(filled.begin(), filled.end(), byPart);
        Filled& higher = *std::max_element(filled.begin(), filled.end(), byPart);
        // The range in the higher part is joined first, so the value that must win lies in the
        // lower part. Taking the records in the order of the file would give the wrong one. Ranges
        // not joined must leave no trace.
        store.joinRowBlock(sheet, *higher.range);
        store.joinRowBlock(sheet, *lower.range);
        QVERIFY(!sheet.isInRowOrder());
        QCOMPARE(contents(store, sheet), QStringList({QStringLiteral("1,1=head"),
                                                      "2,1=" + QString::fromLatin1(lower.value)}));
    }

    void columnWidthsCountLastValues_data() {
        QTest::addColumn<QList<Put>>("puts");
        QTest::addColumn<QList<QByteArray>>("widest");  // per column, the value that counts

        QTest::addRow("in row order") << QList<Put>{{1, 1, "abc"}, {1, 3, "12.5"}, {2, 1, "abcdef"}}
                                      << QList<QByteArray>{"abcdef", "", "12.5"};
        QTest::addRow("out of order") << QList<Put>{{2, 1, "abcdef"}, {1, 3, "12.5"}, {1, 1, "abc"}}
                                      << QList<QByteArray>{"abcdef", "", "12.5"};
        // A running maximum would keep the width of "a long value" for column 1; the width has to
        // come from "ab", the value that is left.
        QTest::addRow("a long value overwritten by a short one")
            << QList<Put>{{1, 1, "a long value"}, {1, 2, "x"}, {1, 1, "ab"}}
            << QList<QByteArray>{"ab", "x"};
        QTest::addRow("emptied") << QList<Put>{{1, 1, "a long value"}, {1, 1, ""}}
                                 << QList<QByteArray>{};
    }

    void columnWidthsCountLastValues() {
        QFETCH(QList<Put>, puts);
        QFETCH(QList<QByteArray>, widest);
        QList<int> widths;
        // The expected widths come from the same encoder that put uses, so this checks which value
        // counts, not how a width is worked out.
        for (const QByteArray& text : widest) {
            std::string encoded;
            widths << encodeCellText(std::string_view(text.constData(), std::size_t(text.size())),
                                     encoded)
                          .width;
        }
        CellStore store;
        CellStore::Sheet sheet;
        for (const Put& cell : puts) {
            put(store, sheet, cell);
        }
        QList<int> got;
        for (const std::uint8_t width : store.columnWidths(sheet)) {
            got << width;
        }
        // Columns of width 0 at the end are cut off, so the result does not depend on how many
        // columns the store lists. A gap such as column 2 between two filled ones stays and is
        // compared.
        while (!got.isEmpty() && got.last() == 0) {
            got.removeLast();
        }
        QCOMPARE(got, widths);
    }
};

QTEST_GUILESS_MAIN(TestCellStore)
#include "TestCellStore.moc"
