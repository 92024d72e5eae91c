/*
 * Runs a table of cell writes through a record log and checks what a sorted reader makes of them.
 * Each list of puts is appended in its own order, spilled or kept in the buffer as the row's tag
 * says, and read only once the pool is idle. Visited cells become "row,column=text" strings, so
 * order, values and missing cells are checked in one comparison; column widths are compared after
 * them.
 */
#include <QtTest>
#include <string>
#include <vector>

#include "xlsx/bytes/ScratchFile.h"
#include "xlsx/store/JobPool.h"
#include "xlsx/store/RecordLog.h"
#include "xlsx/store/SortedReader.h"

using namespace vantrope;

namespace {

struct Put {
    int row;
    int column;
    QByteArray text;  // empty: the cell is emptied
    int width;
};

}  // namespace

// Lets the test table carry the puts as a column; it stands at global scope because the macro
// specialises a Qt template.
Q_DECLARE_METATYPE(QList<Put>)

// A sheet out of row order reads back sorted by row and column, each cell with the last value
// set for it (emptied cells gone), and its widths count those values only, wherever the
// records lie: in the buffer, in the file through its mapping, or both.
class TestSortedReader : public QObject {
    Q_OBJECT

private slots:
    void lastValueWinsInOrder_data() {
        QTest::addColumn<QList<Put>>("puts");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QList<int>>("widths");

        const QList<std::pair<const char*, QList<Put>>> cases{
            {"backwards", {{2, 2, "d", 1}, {2, 1, "c", 1}, {1, 2, "b", 1}, {1, 1, "a", 1}}},
            {"overwritten, the last longest",
             {{1, 1, "x", 1},
              {2, 2, "d", 1},
              {1, 1, "y", 1},
              {2, 1, "c", 1},
              {1, 2, "b", 1},
              {1, 1, "a", 1}}},
            {"a long value overwritten by a short one",
             {{1, 1, "a long value", 9},
              {1, 2, "b", 1},
              {2, 1, "c", 1},
              {2, 2, "d", 1},
              {1, 1, "a", 1}}},
            {"emptied cells go",
             {{3, 3, "gone", 4},
              {2, 2, "d", 1},
              {1, 1, "a", 1},
              {3, 3, "", 0},
              {2, 1, "c", 1},
              {1, 2, "b", 1},
              {4, 1, "gone too", 8},
              {4, 1, "", 0}}},
        };
        for (const char* where : {"in memory", "spilled", "spilled but the last"}) {
            for (const auto& [name, puts] : cases) {
                // The four cases differ only in history: all end in the same four cells, so they
                // share one expectation. Widths 9, 4 and 8 belong to values later replaced or
                // emptied, and column 3 ends up empty, hence just {1, 1}.
                QTest::addRow("%s, %s", name, where)
                    << puts << QStringList{"1,1=a", "1,2=b", "2,1=c", "2,2=d"} << QList<int>{1, 1};
            }
        }
    }

    void lastValueWinsInOrder() {
        QFETCH(QList<Put>, puts);
        QFETCH(QStringList, cells);
        QFETCH(QList<int>, widths);
        // Case names may hold commas themselves, so only the last part counts: "overwritten, the
        // last longest, spilled" gives "spilled".
        const QByteArray where = QByteArray(QTest::currentDataTag()).split(',').last().trimmed();
        ScratchFile file;
        JobPool pool(file, 2);
        RecordLog log(file, pool, where == "in memory" ? 1 << 20 : 1);
        RecordLog::Sheet sheet;
        log.startFilling(sheet);
        for (qsizetype i = 0; i < puts.size(); ++i) {
            const Put& put = puts[i];
            CellContent content;
            content.kind = put.text.isEmpty() ? CellKind::Blank : CellKind::Text;
            content.width = std::uint8_t(put.width);
            log.append(std::uint32_t(put.row), std::uint16_t(put.column), content,
                       std::string_view(put.text.constData(), std::size_t(put.text.size())));
            // Leaving out the final spill keeps the last put in the buffer while the earlier ones
            // go to the file.
            if (log.isFull() && !(where == "spilled but the last" && i + 1 == puts.size())) {
                log.keepInBackground(log.spill());
            }
        }
        // Chunks are kept by pool jobs, which must finish before the reader looks for their
        // records.
        pool.waitIdle();
        // Proves that the row really took the path its tag names.
        QCOMPARE(file.isOpen(), where != "in memory");
        const SortedReader reader(log, sheet);
        QStringList got;
        reader.visit([&](const CellRecord& cell) {
            got << QStringLiteral("%1,%2=%3")
                       .arg(cell.row)
                       .arg(cell.column)
                       .arg(QString::fromUtf8(cell.text, qsizetype(cell.length)));
            // The text must end in a NUL just past its length, wherever it lies.
            QCOMPARE(cell.text[cell.length], '\0');
        });
        QCOMPARE(got, cells);
        QList<int> gotWidths;
        for (const std::uint8_t width : reader.columnWidths()) {
            gotWidths << width;
        }
        QCOMPARE(gotWidths, widths);
    }
};

QTEST_GUILESS_MAIN(TestSortedReader)
#include "TestSortedReader.moc"
