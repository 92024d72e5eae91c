/*
 * Runs jobs on a set of worker threads, or on the caller's thread when there is no worker or none
 * to spare. One mutex guards the queue, the count of jobs in flight and the idle workspaces and
 * buffers; it is released before a job runs, because running one locks it again. A queued job
 * stays in flight until a worker has run and destroyed it. Failures go to the scratch file, and
 * callers learn of them through its checkSound.
 */
#include "xlsx/store/JobPool.h"

#include <QString>
#include <algorithm>
#include <system_error>

#include "core/Error.h"
#include "core/WorkerThreads.h"
#include "xlsx/bytes/ScratchFile.h"
#include "xlsx/zip/ChunkDeflater.h"

namespace vantrope {

namespace {

// Only a bound against a wrong processor count: every processor may be filling.
constexpr int kMaxThreads = 256;

}  // namespace

// Defined here, where ChunkDeflater is a complete type, as the unique_ptr's deleter needs; the
// header only declares it.
JobPool::Workspace::Workspace() = default;
JobPool::Workspace::~Workspace() = default;

ChunkDeflater& JobPool::Workspace::deflater() {
    if (!m_deflater) {
        m_deflater = std::make_unique<ChunkDeflater>();
    }
    return *m_deflater;
}

// With 8 threads, 10 jobs may be in flight: 8 running and 2 waiting. m_maxInFlight is worked out
// from m_threadCount, so it must stay declared after it.
JobPool::JobPool(ScratchFile& failures, int threads)
    : m_failures(failures),
      m_threadCount(std::clamp(threads > 0 ? threads : processorsAvailable(), 1, kMaxThreads)),
      m_maxInFlight(std::size_t(m_threadCount + 2)) {}

JobPool::~JobPool() {
    // Declared outside the lock, so that the dropped jobs, with whatever they own, are destroyed
    // once the mutex is free and the threads are joined.
    std::deque<Job> dropped;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Jobs that will not run leave the count: with 10 in flight, 2 of them queued, it becomes
        // 8, which the running ones bring down to 0.
        m_inFlight -= m_queue.size();
        dropped.swap(m_queue);
    }
    m_jobQueued.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

// Called with m_mutex held, so new workers wait in work() until the caller lets it go. m_started
// is set first: a failed start is not tried again.
void JobPool::start() {
    m_started = true;
    // With the room made beforehand, push_back cannot throw while it holds a running thread, whose
    // destruction unjoined would end the process.
    m_threads.reserve(std::size_t(m_threadCount));
    for (int i = 0; i < m_threadCount; ++i) {
        try {
            m_threads.push_back(startWorkerThread("job pool", [this] { work(); }));
        } catch (const std::system_error&) {
            break;  // fewer threads; with none, submit does the work itself
        }
    }
}

void JobPool::submit(Job job, bool small) {
    std::unique_lock lock(m_mutex);
    if (!m_started) {
        start();
    }
    if (m_threads.empty()) {
        lock.unlock();
        runHere(job);
        return;
    }
    m_roomForJob.wait(lock, [&] { return small || m_inFlight < m_maxInFlight; });
    m_queue.push_back(std::move(job));
    ++m_inFlight;
    lock.unlock();
    m_jobQueued.notify_one();
}

void JobPool::runHere(Job& job) {
    run(job);
    m_failures.checkSound();
}

void JobPool::submitOrRunHere(Job job, int busyElsewhere) {
    {
        std::unique_lock lock(m_mutex);
        if (!m_started) {
            start();
        }
        // With 8 threads, 3 jobs in flight and 4 callers busy, 7 < 8 queues the job; with 5 busy
        // it runs here. A negative busyElsewhere counts as 0, since the cast would make it huge.
        // Without threads the test cannot hold.
        if (m_inFlight + std::size_t(std::max(busyElsewhere, 0)) < m_threads.size()) {
            m_queue.push_back(std::move(job));
            ++m_inFlight;
            lock.unlock();
            m_jobQueued.notify_one();
            return;
        }
    }
    runHere(job);
}

std::unique_ptr<JobPool::Workspace> JobPool::lendWorkspace() {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_idleWorkspaces.empty()) {
            std::unique_ptr<Workspace> workspace = std::move(m_idleWorkspaces.back());
            m_idleWorkspaces.pop_back();
            return workspace;
        }
    }
    return std::make_unique<Workspace>();
}

void JobPool::takeBackWorkspace(std::unique_ptr<Workspace> workspace) {
    const std::lock_guard lock(m_mutex);
    try {
        m_idleWorkspaces.push_back(std::move(workspace));
    } catch (const std::bad_alloc&) {
        // Not kept: the next job makes a new one.
    }
}

std::string JobPool::takeBuffer(std::size_t capacity) {
    std::string buffer;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_spare.empty()) {
            buffer = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    buffer.clear();
    buffer.reserve(capacity);
    return buffer;
}

void JobPool::recycle(std::string&& buffer) {
    // Taken over before the lock, so that a buffer that is not kept is freed after the mutex is
    // released.
    std::string spare = std::move(buffer);
    const std::lock_guard lock(m_mutex);
    if (m_spare.size() < m_maxInFlight && spare.capacity() > 0) {
        m_spare.push_back(std::move(spare));
    }
}

void JobPool::waitIdle() const {
    std::unique_lock lock(m_mutex);
    m_allJobsDone.wait(lock, [&] { return m_inFlight == 0; });
}

void JobPool::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_jobQueued.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) {
                return;
            }
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        run(job);
        job = Job();  // what it owned goes before the job counts as done
        bool idle;
        {
            const std::lock_guard lock(m_mutex);
            --m_inFlight;
            idle = m_inFlight == 0;
        }
        m_roomForJob.notify_one();
        if (idle) {
            m_allJobsDone.notify_all();
        }
    }
}

// The packaged task stores what the job throws, and outcome.get() throws it again here. The
// failure must be recorded before the job is destroyed: destroying it breaks the promise it owned,
// which wakes SheetStreamer::await, whose checkSound then has to find the failure.
void JobPool::run(Job& job) {
    std::future<void> outcome = job.get_future();
    std::unique_ptr<Workspace> workspace;
    try {
        workspace = lendWorkspace();
    } catch (const std::bad_alloc&) {
        recordFailure(QStringLiteral("Could not keep the cells: out of memory."));
        return;
    }
    job(*workspace);
    takeBackWorkspace(std::move(workspace));
    try {
        outcome.get();
    } catch (const Error& error) {
        recordFailure(error.description());
    } catch (const std::bad_alloc&) {
        recordFailure(QStringLiteral("Could not keep the cells: out of memory."));
    } catch (...) {
        recordFailure(QStringLiteral("Could not keep the cells: compressing them failed."));
    }
}

void JobPool::recordFailure(const QString& description) {
    try {
        m_failures.fail(description);
    } catch (const Error&) {
        // Recorded: the filling thread and the write see it.
    }
}

}  // namespace vantrope
