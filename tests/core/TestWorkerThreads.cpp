/*
 * Checks what startWorkerThread gives a new thread, its signal mask and its name, and that the
 * starter's own mask comes out as it went in. A worker records its state into a local of the test,
 * which joins it before looking. Masks are read by currentMask and compared by sameMask.
 */
#include <pthread.h>
#include <signal.h>
#include <QtTest>

#include "core/WorkerThreads.h"

using namespace vantrope;

namespace {

// With a null new set the first argument is ignored and nothing changes. The mask is that of the
// calling thread, so the worker has to call this itself.
sigset_t currentMask() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return mask;
}

bool sameMask(const sigset_t& first, const sigset_t& second) {
    for (int signal = 1; signal < SIGRTMAX; ++signal) {
        if (sigismember(&first, signal) != sigismember(&second, signal)) {
            return false;
        }
    }
    return true;
}

}  // namespace

class TestWorkerThreads : public QObject {
    Q_OBJECT

private slots:
    // The signals meant for the process wait on a worker, for its starter to take; the faults
    // of its own doing reach it.
    void workerHoldsTheProcessSignals_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("held");
        QTest::addRow("interrupt") << int(SIGINT) << true;
        QTest::addRow("terminate") << int(SIGTERM) << true;
        QTest::addRow("hang up") << int(SIGHUP) << true;
        QTest::addRow("quit") << int(SIGQUIT) << true;
        QTest::addRow("file too large") << int(SIGXFSZ) << true;
        QTest::addRow("user") << int(SIGUSR1) << true;
        QTest::addRow("real-time") << int(SIGRTMIN) << true;
        QTest::addRow("segmentation fault") << int(SIGSEGV) << false;
        QTest::addRow("bus error") << int(SIGBUS) << false;
        QTest::addRow("arithmetic") << int(SIGFPE) << false;
        QTest::addRow("illegal instruction") << int(SIGILL) << false;
    }

    void workerHoldsTheProcessSignals() {
        QFETCH(int, signal);
        QFETCH(bool, held);
        const sigset_t before = currentMask();
        // A new thread inherits its creator's mask, so a signal already blocked here would look
        // held by the worker whatever startWorkerThread did.
        QVERIFY(!sigismember(&before, signal));
        sigset_t workerMask;
        std::thread worker = startWorkerThread("test worker", [&] { workerMask = currentMask(); });
        worker.join();
        // sigismember returns an int; the comparison with 1 makes it a bool, as QCOMPARE wants
        // both sides of one type.
        QCOMPARE(sigismember(&workerMask, signal) == 1, held);
        QVERIFY2(sameMask(currentMask(), before), "the starter's mask changed");
    }

    // A signal the starter holds already stays held once the worker is started.
    void startersOwnHoldStays() {
        sigset_t usr2;
        sigemptyset(&usr2);
        sigaddset(&usr2, SIGUSR2);
        sigset_t old;
        pthread_sigmask(SIG_BLOCK, &usr2, &old);
        const sigset_t before = currentMask();
        startWorkerThread("test worker", [] {}).join();
        const sigset_t after = currentMask();
        // Restored ahead of the check, because a failing QVERIFY returns at once and would leave
        // SIGUSR2 blocked for the tests that follow on this thread.
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        QVERIFY(sameMask(after, before));
    }

    void workerHasItsName() {
        // Linux limits a thread name to 16 bytes with its terminator; "test worker" takes 12.
        char name[16] = {};
        startWorkerThread("test worker", [&name] {
            pthread_getname_np(pthread_self(), name, sizeof name);
        }).join();
        QCOMPARE(QByteArray(name), QByteArray("test worker"));
    }
};

QTEST_GUILESS_MAIN(TestWorkerThreads)
#include "TestWorkerThreads.moc"
