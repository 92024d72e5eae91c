/*
 * Turns jobs of cell records or ready XML into compressed pieces in a scratch file, using a few
 * worker threads. A job passes from submit through a queue to a worker's work loop, and process
 * then keeps the records, formats them, compresses the XML and fills in the job's segment. One
 * mutex guards the queue, the count of jobs in flight and the spare buffers, and one condition
 * variable serves the waits for work, for room and for idleness, so changes wake all waiters. A
 * job's failure is recorded in the scratch file instead of leaving the worker. Deflater, a wrapper
 * round a zlib stream, uses none of this shared state.
 */
#include "spreadsheet/DeflatePool.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <zlib.h>
#include <QString>
#include <algorithm>
#include <system_error>

#include "core/Error.h"
#include "spreadsheet/ChunkDeflater.h"
#include "spreadsheet/ScratchFile.h"

namespace vantrope {

namespace {

constexpr int kMaxThreads = 8;

int processorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        // The affinity mask counts only processors this process may run on: pinned to 2 of 64, it
        // gets 2.
        return std::max(1, CPU_COUNT(&set));
    }
    // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of 1.
    return std::max(1, int(std::thread::hardware_concurrency()));
}

// Every signal but those the kernel sends a thread for its own fault: signals meant for the
// process (an interrupt, a termination) are taken by the program's own threads, whose handlers
// know what the program is doing, never by a worker in the middle of a job.
sigset_t signalsForTheProcess() {
    sigset_t set;
    sigfillset(&set);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
        sigdelset(&set, fault);
    }
    return set;
}

}  // namespace

Deflater::Deflater(int level) : m_stream(std::make_unique<z_stream>()) {
    // Raw deflate (negative window bits), the full 32 KB window.
    if (deflateInit2(m_stream.get(), level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        m_stream.reset();
        throw Error(QStringLiteral("Could not write the workbook: out of memory for compression."));
    }
}

Deflater::~Deflater() {
    if (m_stream) {
        deflateEnd(m_stream.get());
    }
}

void Deflater::compress(std::string_view data, std::string_view dictionary, bool finish,
                        ByteBuffer& out) {
    z_stream& z = *m_stream;
    // A reset keeps zlib's allocated memory and the level, so one Deflater serves many pieces. The
    // dictionary must be set after it and before the first deflate call.
    if (deflateReset(&z) != Z_OK) {
        throw Error(QStringLiteral("Could not write the workbook: compression failed."));
    }
    if (!dictionary.empty()) {
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                             uInt(dictionary.size()));
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    const int flush = finish ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        const std::size_t room = deflateBound(&z, uLong(z.avail_in)) + 64;
        z.next_out = reinterpret_cast<Bytef*>(out.reserve(room));
        z.avail_out = uInt(room);
        const int result = deflate(&z, flush);
        out.commit(room - z.avail_out);
        // With finish, only Z_STREAM_END is the end. A sync flush is over once the input is used
        // up and room is left in the output; a completely filled buffer may mean that zlib still
        // holds bytes, so the loop goes round with more room.
        if (result == Z_STREAM_END ||
            (result == Z_OK && !finish && z.avail_in == 0 && z.avail_out > 0)) {
            return;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            throw Error(QStringLiteral("Could not write the workbook: compression failed."));
        }
    }
}

// A thread count of 0 or less means one per available processor, and 16 becomes 8. Two more jobs
// than threads may be in flight (8 threads, 10 jobs), so that a worker that finishes can find the
// next one waiting.
DeflatePool::DeflatePool(ScratchFile& file, int threads)
    : m_file(file),
      m_threadCount(std::clamp(threads > 0 ? threads : processorsAvailable(), 1, kMaxThreads)),
      m_maxInFlight(std::size_t(m_threadCount + 2)) {}

DeflatePool::~DeflatePool() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Queued jobs are dropped without being done, while running ones finish before the join.
        // With 5 in flight and 3 of them queued, 2 remain to be counted down by their workers.
        m_inFlight -= m_queue.size();
        m_queue.clear();
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

// Runs with m_mutex held by submit. m_started is set even when no thread can be made, so later
// jobs don't try again.
void DeflatePool::start() {
    m_started = true;
    // A new thread starts with its creator's signal mask.
    const sigset_t blocked = signalsForTheProcess();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    for (int i = 0; i < m_threadCount; ++i) {
        try {
            m_threads.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;  // fewer threads; with none, submit does the work itself
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void DeflatePool::submit(std::shared_ptr<DeflateJob> job) {
    std::unique_lock lock(m_mutex);
    if (!m_started) {
        start();
    }
    if (m_threads.empty()) {
        // process takes m_mutex itself when it recycles the records, so holding the lock here
        // would deadlock.
        lock.unlock();
        try {
            ChunkDeflater deflater;
            ByteBuffer compressed;
            process(*job, deflater, compressed);
        } catch (const Error& error) {
            recordFailure(error.description());
        } catch (const std::bad_alloc&) {
            recordFailure(QStringLiteral("Could not keep the cells: out of memory."));
        }
        m_file.checkSound();
        return;
    }
    // In flight means queued or running: room appears when a job is done, not when a worker picks
    // it up.
    m_changed.wait(lock, [&] { return m_inFlight < m_maxInFlight; });
    m_queue.push_back(std::move(job));
    ++m_inFlight;
    lock.unlock();
    m_changed.notify_all();
}

std::string DeflatePool::takeBuffer(std::size_t capacity) {
    std::string buffer;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_spare.empty()) {
            buffer = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    buffer.clear();
    // Growing happens outside the lock, so a large allocation doesn't hold up the workers.
    buffer.reserve(capacity);
    return buffer;
}

void DeflatePool::recycle(std::string&& buffer) {
    // Declared before the lock, so a buffer that isn't kept is freed only after the mutex is
    // released.
    std::string spare = std::move(buffer);
    const std::lock_guard lock(m_mutex);
    if (m_spare.size() < m_maxInFlight && spare.capacity() > 0) {
        m_spare.push_back(std::move(spare));
    }
}

void DeflatePool::waitIdle() const {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_inFlight == 0; });
}

void DeflatePool::work() {
    std::unique_ptr<ChunkDeflater> deflater;
    ByteBuffer compressed;
    for (;;) {
        // The job, and the segmentOwner it holds, is let go at the end of each pass, after the
        // count has dropped; a thread woken from waitIdle may run before that.
        std::shared_ptr<DeflateJob> job;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            // Stopping is looked at before the queue, so no new job begins once the pool is going.
            if (m_stopping) {
                return;
            }
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        try {
            // Made inside the try, so running out of memory here is recorded like any job's
            // failure, and the next job tries again.
            if (!deflater) {
                deflater = std::make_unique<ChunkDeflater>();
            }
            process(*job, *deflater, compressed);
        } catch (const Error& error) {
            recordFailure(error.description());
        } catch (const std::bad_alloc&) {
            recordFailure(QStringLiteral("Could not keep the cells: out of memory."));
        } catch (...) {
            recordFailure(QStringLiteral("Could not keep the cells: compressing them failed."));
        }
        {
            const std::lock_guard lock(m_mutex);
            // Reached after a failure too; otherwise submit and waitIdle could wait for ever.
            --m_inFlight;
        }
        m_changed.notify_all();
    }
}

void DeflatePool::recordFailure(const QString& description) {
    try {
        m_file.fail(description);
    } catch (const Error&) {
        // Recorded: the filling thread and the write see it.
    }
}

void DeflatePool::process(DeflateJob& job, ChunkDeflater& deflater, ByteBuffer& compressed) {
    // The submitter chose recordsOffset beforehand, so the order in which workers finish doesn't
    // move the records.
    if (job.keepRecords) {
        m_file.write(job.records.data(), job.records.size(), job.recordsOffset);
    }
    if (job.segment == nullptr) {
        recycle(std::move(job.records));
        return;
    }
    // Without a formatter, job.xml already holds the XML to compress.
    if (job.format != nullptr) {
        job.format(job.records, job.openRow, job.xml);
    }
    recycle(std::move(job.records));
    // Each piece stands alone, so pieces of one sheet compress at the same time.
    const std::string_view xml = job.xml.view();
    compressed.clear();
    deflater.compress(xml, false, compressed);
    const std::uint32_t crc = crc32Of(xml);
    // The compressed size is known only now, so pieces take their places in the order they finish
    // compressing, not in sheet order; the segment tells where each one went. It is filled in
    // after the write, so a write that throws leaves it unchanged.
    const std::uint64_t offset = m_file.reserve(compressed.size());
    m_file.write(compressed.data(), compressed.size(), offset);
    *job.segment = {offset, compressed.size(), xml.size(), crc};
    // Whoever still shares the job would otherwise keep the raw XML in memory.
    job.xml.release();
}

}  // namespace vantrope
