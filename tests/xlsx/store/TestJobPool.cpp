#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>
#include <QtTest>
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RawInflate.h"
#include "core/Error.h"
#include "xlsx/bytes/CellStoreError.h"
#include "xlsx/bytes/ScratchFile.h"
#include "xlsx/store/JobPool.h"
#include "xlsx/zip/ChunkDeflater.h"

using namespace vantrope;
using namespace vantrope::test;

namespace {

// A job's result: its piece compressed, and what the thread that ran it saw.
struct Piece {
    std::string compressed;
    std::uint32_t crc = 0;
    std::size_t rawSize = 0;
    bool signalsBlocked = false;
};

// Opens once; every job waiting on it goes on then.
class Gate {
public:
    void wait() {
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [&] { return m_open; });
    }
    void open() {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

std::string xmlOfRows(int first, int count) {
    std::string xml;
    for (int row = first; row < first + count; ++row) {
        xml += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\"><v>" +
               std::to_string(row * 7919 % 100003) + "</v></c></row>";
    }
    return xml;
}

JobPool::Job compressJob(std::string xml, std::promise<Piece> promise) {
    return JobPool::Job([xml = std::move(xml),
                         promise = std::move(promise)](JobPool::Workspace& workspace) mutable {
        workspace.compressed.clear();
        workspace.deflater().compress(xml, false, workspace.compressed);
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        Piece piece;
        piece.compressed.assign(workspace.compressed.view());
        piece.crc = crc32Of(xml);
        piece.rawSize = xml.size();
        piece.signalsBlocked = sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1;
        promise.set_value(std::move(piece));
    });
}

// The raw deflate pieces, joined and ended with an empty final block, inflated by zlib.
std::string inflateJoined(const std::vector<Piece>& pieces) {
    ChunkDeflater deflater;
    ByteBuffer end;
    deflater.compress({}, true, end);
    std::string stream;
    for (const Piece& piece : pieces) {
        stream += piece.compressed;
    }
    stream.append(end.view());
    const RawInflation inflation = inflateRaw(stream);
    return inflation.whole ? inflation.bytes : std::string("(not one sound stream)");
}

// Outcomes of a run in a process that cannot start threads; the child's exit status indexes it.
const char* const kThreadlessOutcomes[] = {
    "as expected",
    "the job ran on another thread",
    "the failure was not thrown",
    "another failure was thrown",
    "the job did not run",
};
constexpr int kNoFilter = 77;

#if defined(__SANITIZE_THREAD__)
constexpr bool kUnderThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kUnderThreadSanitizer = true;
#else
constexpr bool kUnderThreadSanitizer = false;
#endif
#else
constexpr bool kUnderThreadSanitizer = false;
#endif

// Runs body in a child process in which every clone fails as it does when a process may have
// no more threads; its exit status. kNoFilter when the kernel takes no such filter.
template <class Body>
int inProcessWithoutThreads(const Body& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 2, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            ::_exit(kNoFilter);
        }
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace

// The pool on its own: jobs run on its threads (with the process's signals blocked) and give
// back their results, a filling thread is held back while the pool has its fill, a failure
// sticks in the scratch file, and the pool goes down cleanly with jobs under way. Where no
// thread can start, a job runs on the thread that submits it, which its failure reaches.
class TestJobPool : public QObject {
    Q_OBJECT

private slots:
    void piecesComeBackWhole_data() {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("jobs");
        QTest::addRow("one thread") << 1 << 20;
        QTest::addRow("more threads than jobs") << 8 << 3;
        QTest::addRow("more jobs than fit in flight") << 3 << 40;
    }

    void piecesComeBackWhole() {
        QFETCH(int, threads);
        QFETCH(int, jobs);
        ScratchFile file;
        JobPool pool(file, threads);
        std::vector<std::future<Piece>> futures;
        std::string whole;
        for (int i = 0; i < jobs; ++i) {
            std::string xml = xmlOfRows(1 + i * 500, 1 + i % 7 * 100);
            whole += xml;
            std::promise<Piece> promise;
            futures.push_back(promise.get_future());
            pool.submit(compressJob(std::move(xml), std::move(promise)));
        }
        std::vector<Piece> pieces;
        std::uint32_t crc = 0;
        std::size_t rawSize = 0;
        for (auto& future : futures) {
            pieces.push_back(future.get());
            QVERIFY(pieces.back().signalsBlocked);
            crc = std::uint32_t(
                crc32_combine(crc, pieces.back().crc, z_off_t(pieces.back().rawSize)));
            rawSize += pieces.back().rawSize;
        }
        QCOMPARE(rawSize, whole.size());
        QCOMPARE(crc, crc32Of(whole));
        QVERIFY(inflateJoined(pieces) == whole);
        QVERIFY(!file.hasFailed());
    }

    // With every thread held up, a filling thread gets as many jobs in as the pool takes in
    // flight (threads + 2), no more, until one finishes.
    void fillingThreadIsHeldBack() {
        constexpr int kThreads = 2;
        constexpr int kMostInFlight = kThreads + 2;
        ScratchFile file;
        JobPool pool(file, kThreads);
        Gate gate;
        std::atomic<int> submitted{0};
        std::atomic<int> ran{0};
        std::thread filler([&] {
            for (int i = 0; i < 10; ++i) {
                pool.submit(JobPool::Job([&](JobPool::Workspace&) {
                    gate.wait();
                    ++ran;
                }));
                ++submitted;
            }
        });
        QTRY_COMPARE(submitted.load(), kMostInFlight);
        QTest::qWait(50);  // time enough for a filler that is not held back to go on
        QCOMPARE(submitted.load(), kMostInFlight);
        QCOMPARE(ran.load(), 0);
        gate.open();
        filler.join();
        pool.waitIdle();
        QCOMPARE(ran.load(), 10);
    }

    void failureSticks_data() {
        QTest::addColumn<int>("thrown");
        QTest::addColumn<QString>("reported");
        QTest::addRow("Error") << 0 << QStringLiteral("first failure");
        QTest::addRow("out of memory")
            << 1 << QStringLiteral("Could not keep the cells: out of memory.");
        QTest::addRow("anything else")
            << 2 << QStringLiteral("Could not keep the cells: compressing them failed.");
    }

    void failureSticks() {
        QFETCH(int, thrown);
        QFETCH(QString, reported);
        ScratchFile file;
        JobPool pool(file, 2);
        std::promise<Piece> promise;
        std::future<Piece> piece = promise.get_future();
        pool.submit(
            JobPool::Job([thrown, promise = std::move(promise)](JobPool::Workspace&) mutable {
                if (thrown == 0) {
                    throw Error(QStringLiteral("first failure"));
                }
                if (thrown == 1) {
                    throw std::bad_alloc();
                }
                throw 42;
            }));
        pool.waitIdle();
        // The job's result never comes; its failure is in the file, and a later one does not
        // replace it.
        QVERIFY_THROWS_EXCEPTION(std::future_error, piece.get());
        pool.submit(JobPool::Job(
            [](JobPool::Workspace&) { throw Error(QStringLiteral("second failure")); }));
        pool.waitIdle();
        QVERIFY(file.hasFailed());
        try {
            file.checkSound();
            QFAIL("the failure did not stick");
        } catch (const CellStoreError& error) {
            QCOMPARE(error.description(), reported);
        }
    }

    // A job goes to a thread of the pool only while the pool and the callers' busy threads
    // leave a processor free; otherwise it runs on the caller's thread, where its failure is
    // thrown at once (and sticks as any job's does).
    void submitsOrRunsHere_data() {
        QTest::addColumn<int>("busyElsewhere");
        QTest::addColumn<bool>("here");
        QTest::addRow("a processor free") << 1 << false;
        QTest::addRow("all busy") << 2 << true;
        QTest::addRow("more busy than the pool has threads") << 5 << true;
    }

    void submitsOrRunsHere() {
        QFETCH(int, busyElsewhere);
        QFETCH(bool, here);
        ScratchFile file;
        JobPool pool(file, 2);
        std::thread::id ranOn;
        pool.submitOrRunHere(
            JobPool::Job([&](JobPool::Workspace&) { ranOn = std::this_thread::get_id(); }),
            busyElsewhere);
        pool.waitIdle();
        QCOMPARE(ranOn == std::this_thread::get_id(), here);
        if (here) {
            QVERIFY_THROWS_EXCEPTION(
                CellStoreError, pool.submitOrRunHere(JobPool::Job([](JobPool::Workspace&) {
                                                         throw Error(QStringLiteral("failed here"));
                                                     }),
                                                     busyElsewhere));
            QVERIFY(file.hasFailed());
        }
    }

    // Jobs already running finish, those still queued are dropped (their results never come),
    // and the pool's going waits for neither more nor less.
    void goesWithJobsUnderWay() {
        std::vector<std::future<int>> results;
        std::atomic<int> started{0};
        std::atomic<int> ran{0};
        Gate gate;
        auto file = std::make_unique<ScratchFile>();
        auto pool = std::make_unique<JobPool>(*file, 2);
        for (int i = 0; i < 4; ++i) {
            std::promise<int> promise;
            results.push_back(promise.get_future());
            pool->submit(
                JobPool::Job([&, i, promise = std::move(promise)](JobPool::Workspace&) mutable {
                    ++started;
                    gate.wait();
                    ++ran;
                    promise.set_value(i);
                }));
        }
        QTRY_COMPARE(started.load(), 2);
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            gate.open();
        });
        pool.reset();
        opener.join();
        int finished = 0;
        for (auto& result : results) {
            try {
                QCOMPARE(result.get(), finished);
                ++finished;
            } catch (const std::future_error& error) {
                QCOMPARE(error.code(), std::make_error_code(std::future_errc::broken_promise));
            }
        }
        QCOMPARE(finished, ran.load());
        QVERIFY(finished >= 2);
        QVERIFY(!file->hasFailed());
    }

    void withoutThreads_data() {
        QTest::addColumn<bool>("fails");
        QTest::addRow("a job runs on the submitting thread") << false;
        QTest::addRow("its failure is thrown there") << true;
    }

    void withoutThreads() {
        if (kUnderThreadSanitizer) {
            QSKIP("ThreadSanitizer ends a child of a threaded process that starts a thread.");
        }
        QFETCH(bool, fails);
        const int outcome = inProcessWithoutThreads([fails] {
            ScratchFile file;
            JobPool pool(file, 2);
            std::thread::id ranOn;
            try {
                pool.submit(JobPool::Job([&](JobPool::Workspace&) {
                    ranOn = std::this_thread::get_id();
                    if (fails) {
                        throw Error(QStringLiteral("failed here"));
                    }
                }));
            } catch (const CellStoreError& error) {
                return error.description() == QStringLiteral("failed here") ? 0 : 3;
            }
            if (ranOn == std::thread::id()) {
                return 4;
            }
            if (ranOn != std::this_thread::get_id()) {
                return 1;
            }
            return fails ? 2 : 0;
        });
        if (outcome == kNoFilter) {
            QSKIP(
                "This kernel takes no system-call filter, so thread starts cannot be made to "
                "fail.");
        }
        QVERIFY(outcome >= 0 && outcome < int(std::size(kThreadlessOutcomes)));
        QCOMPARE(QString::fromLatin1(kThreadlessOutcomes[outcome]), QStringLiteral("as expected"));
    }

    // Buffers go round up to the most in flight; beyond that they are let go.
    void buffersGoRound() {
        ScratchFile file;
        JobPool pool(file, 1);
        std::string buffer = pool.takeBuffer(1000);
        buffer = "records";
        const char* const memory = buffer.data();
        pool.recycle(std::move(buffer));
        const std::string again = pool.takeBuffer(1000);
        QVERIFY(again.empty());
        QCOMPARE(again.data(), memory);
        QVERIFY(again.capacity() >= 1000);
    }
};

QTEST_GUILESS_MAIN(TestJobPool)
#include "TestJobPool.moc"
