#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "datasource/SnapshotConnections.h"

namespace vantrope {

class Connection;

// The reader connections of one export, opened once on the state that the run's connection
// reads (see SnapshotConnections) and kept inside their read transactions for the rest of the run,
// each with a thread of its own that stays as long: the threads take the jobs in the order
// they were given, each the next one as soon as it is done with the one before, so that the
// jobs of one table follow those of the table before without a pause.
class ReaderPool {
public:
    // Runs on one of the threads with that thread's connection, which no other thread uses
    // meanwhile. Must not throw.
    using Job = std::function<void(Connection&)>;

    // count readers on the state of main's open read transaction, which must go on for as long
    // as they live (a ReadSession), each on its thread; null when they cannot be opened, shown
    // to read that state, or given their threads. Never throws.
    static std::unique_ptr<ReaderPool> open(const Connection& main, int count);
    // Stops the threads once each is done with its job, and joins them; jobs that no thread
    // took are dropped. Their owners discard them first (see discard).
    ~ReaderPool();
    ReaderPool(const ReaderPool&) = delete;
    ReaderPool& operator=(const ReaderPool&) = delete;

    // The job goes after every job given so far; owner names who gave it, for discard.
    void submit(const void* owner, Job job);
    // The job goes before those given by submit that wait still, after those given so before
    // it: a short one (a count) that a long one (a read) should not hold up.
    void submitAhead(const void* owner, Job job);
    // Drops the jobs of owner that no thread has taken yet; returns how many.
    int discard(const void* owner);

private:
    struct Queued {
        const void* owner;
        Job job;
        bool ahead;
    };

    ReaderPool() = default;
    void serve(Connection& connection);

    std::vector<SnapshotConnections::Reader> m_readers;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<Queued> m_jobs;
    std::size_t m_ahead = 0;  // the first jobs, given by submitAhead
    bool m_stopping = false;
};

}  // namespace vantrope
