#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "xlsx/bytes/ByteBuffer.h"

class QString;

namespace vantrope {

class ChunkDeflater;
class ScratchFile;

// Threads that run the cell store's jobs, keeping records in the scratch file and compressing
// sheet XML, while the filling threads go on. One per processor the process may use: a table
// read in ranges fills from nearly every processor, and its XML must be made and compressed as
// fast as its rows are read. A job hands its result back through its own promise;
// the pool only runs it. At most a few jobs are in flight, so submit holds back a caller that fills
// faster than they work. A job that throws leaves its failure in the scratch file, where it sticks.
// Threads start with the first job, with every signal meant for the process blocked (the
// program's own threads take those), and stop, cleanly, when the pool goes: jobs not started
// by then are dropped.
class JobPool {
public:
    // What a job is lent while it runs: a compressor (made on first use, since making one may
    // fail), a buffer for the XML it compresses and one for the compressed bytes. Workspaces go
    // round from job to job, on whichever thread runs it, so that there are as many as jobs ran
    // at once, not one for every thread that might run one: each holds a few megabytes, and
    // every processor has two such threads (a pool thread and a filling thread). The buffers are
    // kept, not made per job: growing a thread's heap stalls every other thread's page faults.
    class Workspace {
    public:
        Workspace();
        ~Workspace();
        ChunkDeflater& deflater();
        ByteBuffer xml;
        ByteBuffer compressed;

    private:
        std::unique_ptr<ChunkDeflater> m_deflater;
    };
    // Move-only, so that a job may own its records and the promise of its result.
    using Job = std::packaged_task<void(Workspace&)>;

    // failures: where a job's failure sticks. threads 0: one per processor.
    JobPool(ScratchFile& failures, int threads);
    ~JobPool();
    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;

    // Blocks while the pool has its fill of jobs, unless the job is small (a few rows, a closing
    // tag: it adds next to nothing to what is in flight, and the thread that gives it may be
    // one that the filling threads wait for). Without any thread (none could start) the job
    // runs here, and its failure is thrown as CellStoreError.
    void submit(Job job, bool small = false);
    // The job runs now, on the calling thread; its failure sticks as a pool job's does, and is
    // thrown as CellStoreError.
    void runHere(Job& job);
    // To a thread of the pool while its jobs and the callers' own threads busy at the same work
    // (busyElsewhere) leave one of its processors free, else here as runHere runs it.
    void submitOrRunHere(Job job, int busyElsewhere);
    // Record buffers go round: the one a job is done with serves the next chunk (fresh memory
    // would have to be faulted in again every time). Any thread.
    std::string takeBuffer(std::size_t capacity);
    void recycle(std::string&& buffer);

    // Returns once every job submitted so far is done.
    void waitIdle() const;

private:
    void start();
    void work();
    // Runs the job in a workspace lent for the while.
    void run(Job& job);
    std::unique_ptr<Workspace> lendWorkspace();
    void takeBackWorkspace(std::unique_ptr<Workspace> workspace);
    void recordFailure(const QString& description);

    ScratchFile& m_failures;
    const int m_threadCount;
    const std::size_t m_maxInFlight;
    mutable std::mutex m_mutex;
    std::condition_variable m_jobQueued;   // for the threads: a job waits, or the pool stops
    std::condition_variable m_roomForJob;  // for submit: fewer than the most in flight
    mutable std::condition_variable m_allJobsDone;  // for waitIdle: none in flight
    std::deque<Job> m_queue;
    std::size_t m_inFlight = 0;  // queued or running
    bool m_stopping = false;
    bool m_started = false;
    std::vector<std::thread> m_threads;
    std::vector<std::string> m_spare;
    // Last in, first out: the workspace a thread gives back is the one it takes next, still in
    // its processor's cache.
    std::vector<std::unique_ptr<Workspace>> m_idleWorkspaces;
};

}  // namespace vantrope
