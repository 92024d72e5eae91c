/*
 * Runs jobs from one shared queue on a fixed set of threads, each bound to its own snapshot
 * connection. Submitting adds to the queue under m_mutex and wakes one thread; serve takes from
 * the front and runs the job unlocked. Jobs given ahead stay at the front, and m_ahead counts
 * them.
 */
#include "export/ReaderPool.h"

#include <algorithm>
#include <system_error>

#include "core/WorkerThreads.h"

namespace vantrope {

std::unique_ptr<ReaderPool> ReaderPool::open(const Connection& main, int count) {
    std::unique_ptr<ReaderPool> readers(new ReaderPool);
    readers->m_readers = SnapshotConnections::open(main, count);
    // Fewer readers than asked for count as failure; a count of 0 would match an empty list, so it
    // is tested too.
    if (readers->m_readers.size() != std::size_t(count) || count <= 0) {
        return nullptr;
    }
    readers->m_threads.reserve(readers->m_readers.size());
    try {
        for (SnapshotConnections::Reader& reader : readers->m_readers) {
            readers->m_threads.push_back(startWorkerThread(
                "reader pool", [&serving = *readers, &connection = *reader.connection] {
                    serving.serve(connection);
                }));
        }
    } catch (const std::system_error&) {
        return nullptr;  // the destructor stops those that started
    }
    return readers;
}

ReaderPool::~ReaderPool() {
    {
        const std::lock_guard lock(m_mutex);
        // Set under the lock, so that no thread can test the flag, miss the notification and sleep
        // on.
        m_stopping = true;
    }
    m_queued.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

void ReaderPool::submit(const void* owner, Job job) {
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back({owner, std::move(job), false});
    }
    m_queued.notify_one();
}

void ReaderPool::submitAhead(const void* owner, Job job) {
    {
        const std::lock_guard lock(m_mutex);
        // With two jobs ahead and one read waiting, the new job goes to index 2, before the read,
        // and m_ahead becomes 3.
        m_jobs.insert(m_jobs.begin() + std::ptrdiff_t(m_ahead), {owner, std::move(job), true});
        ++m_ahead;
    }
    m_queued.notify_one();
}

// A job already taken is not in the returned number: its owner still has to wait for it.
int ReaderPool::discard(const void* owner) {
    const std::lock_guard lock(m_mutex);
    const std::size_t dropped =
        std::erase_if(m_jobs, [owner](const Queued& queued) { return queued.owner == owner; });
    m_ahead = std::size_t(std::count_if(m_jobs.begin(), m_jobs.end(),
                                        [](const Queued& queued) { return queued.ahead; }));
    return int(dropped);
}

void ReaderPool::serve(Connection& connection) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
        // Stopping comes before jobs still queued.
        if (m_stopping) {
            return;
        }
        Job job = std::move(m_jobs.front().job);
        m_ahead -= m_jobs.front().ahead ? 1 : 0;
        m_jobs.pop_front();
        lock.unlock();
        job(connection);
        job = nullptr;  // what it holds goes before the next wait
        lock.lock();
    }
}

}  // namespace vantrope
