#include <fcntl.h>
#include <sys/resource.h>
#include <QJsonArray>
#include <QtTest>
#include <csignal>
#include <map>

#include "FileSizeLimit.h"
#include "TestPaths.h"
#include "WorkbookReadBack.h"
#include "core/Error.h"
#include "handoff/FileDescriptor.h"
#include "handoff/SpreadsheetProgram.h"
#include "spreadsheet/Application.h"
#include "spreadsheet/Workbook.h"
#include "spreadsheet/Worksheet.h"

using namespace vantrope;
using namespace vantrope::test;

namespace {

const QDateTime kFixedTime(QDate(2021, 8, 31), QTime(12, 0), Qt::UTC);

struct Put {
    int sheet;  // position, from 1
    int row;
    int column;
    QByteArray text;
};
using Puts = QList<Put>;
using Grid = std::map<std::tuple<int, int, int>, QByteArray>;

// Numbers, texts to escape, texts longer than a chunk, emptied cells and skipped rows on the
// first sheet; nothing on the second; one cell on the third.
Puts mixed() {
    Puts puts;
    for (int row = 1; row <= 120; ++row) {
        if (row >= 50 && row <= 52) {
            continue;
        }
        puts << Put{1, row, 1, QByteArray::number(row)};
        puts << Put{1, row, 2, "name " + QByteArray::number(row) + " & <co>"};
        puts << Put{1, row, 3,
                    row % 5 == 0 ? QByteArray()
                                 : " a\x01"
                                   "b\r\n "};
        if (row % 30 == 0) {
            puts << Put{1, row, 4, QByteArray(3000, 'x') + QByteArray::number(row)};
        }
        if (row % 11 == 0) {
            puts << Put{1, row, 700, "-" + QByteArray::number(row) + ".25"};
        }
    }
    puts << Put{3, 9, 3, "alone"};
    return puts;
}

// Ten records of 23 bytes each: with a buffer of 230 bytes, exactly one chunk.
Puts oneChunk() {
    Puts puts;
    for (int column = 1; column <= 10; ++column) {
        puts << Put{1, 1, column, "abcdefghij"};
    }
    return puts;
}

// Streamed first, then earlier cells rewritten, emptied and added: the sheet leaves row order.
Puts rewritten() {
    Puts puts = mixed();
    puts << Put{1, 3, 2, "rewritten"} << Put{1, 2, 5, "added"} << Put{1, 4, 1, ""}
         << Put{1, 51, 1, "in the gap"} << Put{1, 120, 1, "last one"};
    return puts;
}

// Three sheets that take their cells in turn, each in row order.
Puts alternating() {
    Puts puts;
    for (int row = 1; row <= 150; ++row) {
        for (int sheet = 1; sheet <= 3; ++sheet) {
            for (int column = 1; column <= 2; ++column) {
                puts << Put{sheet, row, column,
                            QByteArray::number(row * 10 + sheet) + (column == 2 ? " text" : "")};
            }
        }
    }
    return puts;
}

Puts cellsOfShape(const QString& name) {
    if (name == "one chunk") {
        return oneChunk();
    }
    if (name == "rewritten") {
        return rewritten();
    }
    if (name == "alternating") {
        return alternating();
    }
    return mixed();
}

// The last value of every cell that keeps one.
Grid finalCells(const Puts& puts) {
    Grid grid;
    for (const Put& put : puts) {
        const auto key = std::make_tuple(put.sheet, put.row, put.column);
        if (put.text.isEmpty()) {
            grid.erase(key);
        } else {
            grid[key] = put.text;
        }
    }
    return grid;
}

// The same cells, set once each, sheet by sheet in row order.
Puts inOrder(const Grid& grid) {
    Puts puts;
    for (const auto& [key, text] : grid) {
        puts << Put{std::get<0>(key), std::get<1>(key), std::get<2>(key), text};
    }
    return puts;
}

QMap<QString, QByteArray> write(const QString& path, const Puts& puts, std::size_t bufferBytes,
                                int threads) {
    {
        ApplicationOptions options;
        options.creationTime = kFixedTime;
        options.cellBufferBytes = bufferBytes;
        options.compressionThreads = threads;
        Application application(makeFileHandOff(path), nullptr, options);
        Workbook& book = application.workbooks().add();
        for (const Put& put : puts) {
            book.worksheets().item(put.sheet).setCell(
                put.row, put.column, std::string_view(put.text.constData(), put.text.size()));
        }
        book.worksheets().item(1).autoFitColumns();
        application.setVisible(true);
    }
    return zipMembers(path);
}

// Every workbook goes to a device that is always full.
class FullDeviceHandOff final : public HandOff {
public:
    HandOffTarget prepareTarget() override {
        m_fd.reset(::open("/dev/full", O_WRONLY | O_CLOEXEC));
        return {m_fd.get(), QStringLiteral("/dev/full")};
    }
    void complete() override { m_fd.reset(); }
    void abandon() override { m_fd.reset(); }

private:
    FileDescriptor m_fd;
};

}  // namespace

// A sheet comes out the same whether its XML was made while it filled, in pieces of any size,
// or from its sorted cells at the end; and the pieces join into one valid member.
class TestSheetStreaming : public QObject {
    Q_OBJECT

private slots:
    void sameFileWhateverThePieces_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<qsizetype>("bufferBytes");
        QTest::addColumn<int>("threads");
        for (const char* name : {"mixed", "rewritten", "alternating"}) {
            // 1: a piece a cell; 64: rows and long texts across pieces; 5000: a few pieces.
            for (const qsizetype buffer : {1, 64, 5000}) {
                for (const int threads : {1, 3}) {
                    QTest::addRow("%s, %lld bytes, %d threads", name, qlonglong(buffer), threads)
                        << QString::fromLatin1(name) << buffer << threads;
                }
            }
        }
        QTest::addRow("one chunk") << QStringLiteral("one chunk") << qsizetype(230) << 2;
    }

    void sameFileWhateverThePieces() {
        QFETCH(QString, shape);
        QFETCH(qsizetype, bufferBytes);
        QFETCH(int, threads);
        const Puts puts = cellsOfShape(shape);
        const auto reference = write(m_dir.filePath("reference.xlsx"), inOrder(finalCells(puts)),
                                     std::size_t(1) << 30, 1);
        const auto made =
            write(m_dir.filePath("made.xlsx"), puts, std::size_t(bufferBytes), threads);
        QVERIFY(!reference.isEmpty());
        QCOMPARE(made.keys(), reference.keys());
        for (auto it = reference.begin(); it != reference.end(); ++it) {
            QVERIFY2(made.value(it.key()) == it.value(), qPrintable(it.key()));
        }
    }

    // What the pieces make, as an independent reader sees it.
    void readBackGivesTheLastValues() {
        const QString path = m_dir.filePath("rewritten.xlsx");
        const Puts puts = rewritten();
        write(path, puts, 64, 2);
        const QJsonObject book = readWorkbook(path);
        QCOMPARE(sheetNamesOf(book), (QStringList{"Sheet1", "Sheet2", "Sheet3"}));
        Grid got;
        for (int sheet = 0; sheet < 3; ++sheet) {
            const QJsonArray rows = sheetRowsOf(book, sheet);
            for (int r = 0; r < rows.size(); ++r) {
                const QJsonArray cells = rows.at(r).toArray();
                for (int c = 0; c < cells.size(); ++c) {
                    const QJsonValue value = cells.at(c);
                    if (value.isNull()) {
                        continue;
                    }
                    got[{sheet + 1, r + 1, c + 1}] =
                        value.isDouble() ? QByteArray::number(value.toDouble(), 'g', 15)
                                         : decodeEscapes(value.toString()).toUtf8();
                }
            }
        }
        const Grid expected = finalCells(puts);
        QCOMPARE(got.size(), expected.size());
        for (const auto& [key, text] : expected) {
            QCOMPARE(got[key], text);
        }
    }

    // Once the temporary file cannot grow, every later cell fails the same way (so that a
    // caller can stop after one report), so does the write, and the application still goes
    // down cleanly.
    void fullTemporaryFileStopsEveryLaterCell() {
        const QString path = m_dir.filePath(QStringLiteral("full.xlsx"));
        QString firstFailure;
        {
            ApplicationOptions options;
            options.cellBufferBytes = 4096;
            Application application(makeFileHandOff(path), nullptr, options);
            Workbook& book = application.workbooks().add();
            Worksheet& sheet = book.activeSheet();
            const std::string text(100, 't');
            FileSizeLimit limit(256 * 1024);
            if (!limit.isActive()) {
                QSKIP("the file size limit cannot be set here");
            }
            int row = 1;
            for (; row <= 100000 && firstFailure.isEmpty(); ++row) {
                try {
                    sheet.setCell(row, 1, text);
                } catch (const CellStoreError& error) {
                    firstFailure = error.description();
                }
            }
            limit.lift();  // the failure sticks even though the file could grow again
            QVERIFY2(firstFailure.contains(QStringLiteral("temporary file")),
                     qPrintable(firstFailure));
            const auto failsAlike = [&](Worksheet& target, int targetRow) {
                try {
                    target.setCell(targetRow, 2, std::string_view("more"));
                    return false;
                } catch (const CellStoreError& error) {
                    return error.description() == firstFailure;
                }
            };
            QVERIFY(failsAlike(sheet, row));
            QVERIFY(failsAlike(sheet, 1));  // out of order too
            QVERIFY(failsAlike(book.worksheets().item(2), 1));
            QVERIFY(failsAlike(application.workbooks().add().activeSheet(), 1));
            QVERIFY_THROWS_EXCEPTION(CellStoreError, application.setVisible(true));
            QVERIFY(!QFile::exists(path));
        }
        // The process is sound: the next application writes its workbook.
        const auto members = write(path, mixed(), 4096, 2);
        QVERIFY(members.contains(QStringLiteral("xl/worksheets/sheet1.xml")));
    }

    // The compressing threads stop before the cells they work on go, whether the workbook was
    // never written or its write failed.
    void goneWithPiecesInFlight_data() {
        QTest::addColumn<bool>("write");
        QTest::addRow("never written") << false;
        QTest::addRow("write failed") << true;
    }

    void goneWithPiecesInFlight() {
        QFETCH(bool, write);
        for (int round = 0; round < 3; ++round) {
            ApplicationOptions options;
            options.cellBufferBytes = 64;
            options.compressionThreads = 3;
            Application application(std::make_unique<FullDeviceHandOff>(), nullptr, options);
            Workbook& book = application.workbooks().add();
            for (int row = 1; row <= 700; ++row) {
                book.worksheets().item(1 + row % 2).setCell(row, 1, std::string_view("cell"));
                book.worksheets().item(3).setCell(701 - row, 1, std::string_view("sorted"));
            }
            if (write) {
                QVERIFY_THROWS_EXCEPTION(Error, application.setVisible(true));
            }
        }
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSheetStreaming)
#include "TestSheetStreaming.moc"
