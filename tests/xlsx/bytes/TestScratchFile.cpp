/*
 * Tests ScratchFile through its public calls: a caller opens it, reserves a range of bytes, then
 * writes or reads at the offset that reserve gave. One test has several threads do this at once
 * and compares the bytes afterwards, while others look at the process's descriptors and at the
 * temporary folder. The last provokes a failure, through a FileSizeLimit or through fail(), and
 * checks that later calls throw the same description.
 */
#include <fcntl.h>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "FileSizeLimit.h"
#include "xlsx/bytes/CellStoreError.h"
#include "xlsx/bytes/ScratchFile.h"

using namespace vantrope;
using namespace vantrope::test;

// The scratch file: ranges reserved and written by several threads read back as written, its
// parts are closed when it goes, it leaves no name behind, and its first failure sticks.
class TestScratchFile : public QObject {
    Q_OBJECT

private slots:
    void rangesFromManyThreadsReadBack() {
        ScratchFile file;
        file.open();
        constexpr int kThreads = 4;
        constexpr int kRanges = 200;
        std::vector<std::vector<std::pair<std::uint64_t, std::string>>> written(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kRanges; ++i) {
                    // Lengths run from 1 byte up and differ from one range to the next, and each
                    // thread has its own letter, so a range written over by another thread shows
                    // up when read back.
                    const std::string bytes(std::size_t(1 + (i * 37 + t) % 3000), char('a' + t));
                    const std::uint64_t offset = file.reserve(bytes.size());
                    file.write(bytes.data(), bytes.size(), offset);
                    // No lock is needed: the outer vector has its full size before the threads
                    // start, and each thread appends only to its own element.
                    written[t].emplace_back(offset, bytes);
                }
            });
        }
        std::uint64_t total = 0;
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (const auto& ranges : written) {
            for (const auto& [offset, bytes] : ranges) {
                std::string back(bytes.size(), '\0');
                file.read(back.data(), back.size(), offset);
                QVERIFY(back == bytes);
                total += bytes.size();
            }
        }
        // The size is the sum of the reserved lengths, with no padding between ranges counted in.
        QCOMPARE(file.size(), total);
        // Near the end of what was reserved, readUpTo stops there and read fails.
        const std::uint64_t last = file.reserve(8);
        file.write("12345678", 8, last);
        char tail[16];
        // Of the 8 bytes reserved, 5 are left from last + 3, so a request for 16 gives 5.
        QCOMPARE(file.readUpTo(tail, sizeof tail, last + 3), std::size_t(5));
        QVERIFY_THROWS_EXCEPTION(Error, file.read(tail, sizeof tail, last + 3));
    }

    // Every part is closed when the store goes, the big ones (closed on threads of their own)
    // and the small ones alike.
    void closesEveryPart() {
        std::vector<int> descriptors;
        {
            ScratchFile file;
            file.open();
            std::vector<std::thread> threads;
            for (int t = 0; t < ScratchFile::kParts; ++t) {
                threads.emplace_back([&file, t] {
                    // Half of the parts get more than a few megabytes.
                    const std::string bytes(std::size_t(t % 2 == 0 ? 5 << 20 : 100), 'x');
                    file.write(bytes.data(), bytes.size(), file.reserve(bytes.size()));
                });
            }
            for (std::thread& thread : threads) {
                thread.join();
            }
            for (int part = 0; part < ScratchFile::kParts; ++part) {
                // F_GETFD succeeds only on an open descriptor. The numbers are noted here because
                // the file that hands them out is gone by the time they are checked again.
                QVERIFY(::fcntl(file.descriptor(part), F_GETFD) >= 0);
                descriptors.push_back(file.descriptor(part));
            }
        }
        for (const int fd : descriptors) {
            // EBADF says that the number names no open file. Nothing may open a file between the
            // end of the block and this loop, since the system could give it one of these numbers.
            QVERIFY2(::fcntl(fd, F_GETFD) < 0 && errno == EBADF, qPrintable(QString::number(fd)));
        }
    }

    void leavesNoNameBehind() {
        QTemporaryDir dir;
        const QByteArray previous = qgetenv("TMPDIR");
        // This has to come before open(), which is when the folder for temporary files matters.
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        {
            ScratchFile file;
            QVERIFY(!file.isOpen());
            file.open();
            QVERIFY(file.isOpen());
            file.write("x", 1, file.reserve(1));
            // Looked at while the file is still open and holds a byte, so a name removed only on
            // closing would be found.
            QCOMPARE(
                QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                QStringList());
        }
        qputenv("TMPDIR", previous);
    }

    void firstFailureSticks_data() {
        QTest::addColumn<bool>("fromAWrite");
        QTest::addRow("a write that failed") << true;
        QTest::addRow("a failure recorded elsewhere") << false;
    }

    void firstFailureSticks() {
        QFETCH(bool, fromAWrite);
        ScratchFile file;
        file.open();
        QString first;
        if (fromAWrite) {
            // The 8192 bytes written below cross this limit of 4096. It is lifted at the end of
            // this branch, so the later calls cannot fail because of it, only because of the
            // failure already recorded.
            FileSizeLimit limit(4096);
            if (!limit.isActive()) {
                QSKIP("the file size limit cannot be set here");
            }
            const std::string bytes(8192, 'b');
            try {
                file.write(bytes.data(), bytes.size(), file.reserve(bytes.size()));
                QFAIL("the write went beyond the limit");
            } catch (const CellStoreError& error) {
                first = error.description();
            }
            QVERIFY2(
                first.startsWith(QStringLiteral("Could not keep the cells in a temporary file")),
                qPrintable(first));
        } else {
            first = QStringLiteral("elsewhere");
            QVERIFY_THROWS_EXCEPTION(CellStoreError, file.fail(first));
        }
        QVERIFY(file.hasFailed());
        // True only when the action throws a CellStoreError with the first description; an action
        // that succeeds gives false.
        const auto failsWithFirst = [&](const auto& action) {
            try {
                action();
                return false;
            } catch (const CellStoreError& error) {
                return error.description() == first;
            }
        };
        QVERIFY(failsWithFirst([&] { file.checkSound(); }));
        QVERIFY(failsWithFirst([&] { file.write("x", 1, file.reserve(1)); }));
        // A second failure does not replace the first: what is thrown is still the first
        // description.
        QVERIFY(failsWithFirst([&] { file.fail(QStringLiteral("a later failure")); }));
        QVERIFY(failsWithFirst([&] { file.open(); }));
    }
};

QTEST_GUILESS_MAIN(TestScratchFile)
#include "TestScratchFile.moc"
