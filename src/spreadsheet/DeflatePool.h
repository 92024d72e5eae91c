#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "spreadsheet/ByteBuffer.h"

class QString;

typedef struct z_stream_s z_stream;

namespace vantrope {

class ChunkDeflater;
class ScratchFile;

// Raw deflate (no zlib or gzip wrapper), as a zip container holds it, in pieces that join up:
// each piece may refer back into the bytes just before it (the dictionary) and ends on a byte
// boundary, or ends the stream.
class Deflater {
public:
    explicit Deflater(int level);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Appends the compressed form of data to out. Throws Error when zlib cannot go on.
    void compress(std::string_view data, std::string_view dictionary, bool finish, ByteBuffer& out);

private:
    std::unique_ptr<z_stream> m_stream;
};

inline constexpr int kSheetCompressionLevel = 1;

// A compressed piece of a sheet's XML in the scratch file.
struct DeflateSegment {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t rawSize = 0;
    std::uint32_t crc = 0;  // CRC-32 of the raw bytes
};

// Makes a piece of sheet XML out of records of the cell store.
using RecordFormatter = void (*)(std::string_view records, std::uint32_t openRow, ByteBuffer& xml);

// One piece of work for the pool: records to keep in the scratch file, XML to make of them (or
// XML given), compressed into *segment.
struct DeflateJob {
    std::string records;
    bool keepRecords = false;
    std::uint64_t recordsOffset = 0;
    RecordFormatter format = nullptr;
    std::uint32_t openRow = 0;
    ByteBuffer xml;
    DeflateSegment* segment = nullptr;  // null: keep the records only
    std::shared_ptr<void> segmentOwner;
};

// A few threads (one per processor the process may use) that keep records, make XML and
// compress it while the caller goes on. At most a few jobs wait at a time, so submit blocks a
// caller that fills faster than they compress. Failures go to the scratch file, where they
// stick. Threads start with the first job, with every signal meant for the process blocked (the
// program's own threads take those), and stop, cleanly, when the pool goes.
class DeflatePool {
public:
    DeflatePool(ScratchFile& file, int threads);  // threads 0: one per processor
    ~DeflatePool();
    DeflatePool(const DeflatePool&) = delete;
    DeflatePool& operator=(const DeflatePool&) = delete;

    void submit(std::shared_ptr<DeflateJob> job);
    // Record buffers go round: the one a job is done with serves the next chunk (fresh memory
    // would have to be faulted in again every time).
    std::string takeBuffer(std::size_t capacity);
    void recycle(std::string&& buffer);

    // Returns once every job submitted so far is done.
    void waitIdle() const;

private:
    void start();
    void work();
    void process(DeflateJob& job, ChunkDeflater& deflater, ByteBuffer& compressed);
    void recordFailure(const QString& description);

    ScratchFile& m_file;
    const int m_threadCount;
    const std::size_t m_maxInFlight;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<std::shared_ptr<DeflateJob>> m_queue;
    std::size_t m_inFlight = 0;
    bool m_stopping = false;
    bool m_started = false;
    std::vector<std::thread> m_threads;
    std::vector<std::string> m_spare;
};

}  // namespace vantrope
