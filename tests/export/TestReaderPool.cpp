// The readers' one queue: jobs are taken in the order given, short ones given ahead go before
// the long ones that wait (after those given ahead before them), and an owner's waiting jobs
// can be dropped.

#include <QtTest>
#include <condition_variable>
#include <mutex>

#include "SqliteFixture.h"
#include "datasource/Connection.h"
#include "datasource/ConnectionString.h"
#include "datasource/ReadSession.h"
#include "datasource/Recordset.h"
#include "export/ReaderPool.h"

using namespace vantrope;
using vantrope::test::createDatabase;

namespace {

// What the jobs did, in the order they ran, and a gate that holds the pool's one thread.
class Ledger {
public:
    void record(const QString& name) {
        const std::lock_guard lock(m_mutex);
        m_ran << name;
        m_changed.notify_all();
    }
    void hold() {
        std::unique_lock lock(m_mutex);
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_closed; });
    }
    void waitUntilHeld() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_held; });
    }
    void open() {
        const std::lock_guard lock(m_mutex);
        m_closed = false;
        m_changed.notify_all();
    }
    QStringList waitFor(qsizetype count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_ran.size() >= count; });
        return m_ran;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_ran;
    bool m_held = false;
    bool m_closed = true;
};

}  // namespace

class TestReaderPool : public QObject {
    Q_OBJECT

private slots:
    void jobOrder_data() {
        // Each a job given while the pool's one thread is busy: "owner name" submitted,
        // "owner name ahead" by submitAhead; "owner -n" discards owner's jobs, n of them.
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("ran");

        QTest::addRow("in the order given")
            << QStringList{"a r1", "a r2", "b r3"} << QStringList{"r1", "r2", "r3"};
        QTest::addRow("ahead before the waiting, in their own order")
            << QStringList{"a r1", "a c1 ahead", "b r2", "b c2 ahead"}
            << QStringList{"c1", "c2", "r1", "r2"};
        QTest::addRow("an owner's waiting jobs dropped, the others kept")
            << QStringList{"a r1", "b r2", "a c1 ahead", "a -2"} << QStringList{"r2"};
        QTest::addRow("discarding an owner without jobs drops none")
            << QStringList{"a r1", "c -0"} << QStringList{"r1"};
        QTest::addRow("ahead after a discard goes after the aheads kept")
            << QStringList{"a c1 ahead", "b c2 ahead", "a r1", "b r2", "a -2", "c c3 ahead", "c r3"}
            << QStringList{"c2", "c3", "r2", "r3"};
    }

    void jobOrder() {
        QFETCH(QStringList, given);
        QFETCH(QStringList, ran);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.db"));
        QVERIFY(createDatabase(path, QStringLiteral("CREATE TABLE t(v);")));
        Connection main;
        main.Open(BuildConnectionString(path));
        const ReadSession session(main);
        Recordset reading;
        reading.Open(QStringLiteral("SELECT * FROM t"), main, CursorType::ForwardOnly,
                     LockType::ReadOnly);
        const std::unique_ptr<ReaderPool> pool = ReaderPool::open(main, 1);
        QVERIFY(pool != nullptr);

        Ledger ledger;
        int held = 0;
        pool->submit(&held, [&](Connection&) { ledger.hold(); });
        ledger.waitUntilHeld();
        const QStringList owners{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        for (const QString& job : given) {
            const QStringList parts = job.split(QLatin1Char(' '));
            const void* owner = &owners[owners.indexOf(parts.at(0))];
            if (parts.at(1).startsWith(QLatin1Char('-'))) {
                QCOMPARE(pool->discard(owner), -parts.at(1).toInt());
                continue;
            }
            ReaderPool::Job run = [&ledger, name = parts.at(1)](Connection&) {
                ledger.record(name);
            };
            if (parts.size() > 2) {
                pool->submitAhead(owner, std::move(run));
            } else {
                pool->submit(owner, std::move(run));
            }
        }
        ledger.open();
        QCOMPARE(ledger.waitFor(ran.size()), ran);
    }
};

QTEST_GUILESS_MAIN(TestReaderPool)
#include "TestReaderPool.moc"
