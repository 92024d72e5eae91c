/*
 * Moves a sheet's records from the filling thread's buffer to the scratch file and reads them back
 * in order. spill only reserves a place and notes it in the sheet's segments; keep writes the
 * bytes there, possibly later and on another thread, and must be done before a Reader gets to
 * them. A location with the kInMemory bit is an offset in the buffer instead, and means nothing
 * once that buffer has spilled.
 */
#include "xlsx/store/RecordLog.h"

#include <QString>
#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "xlsx/bytes/ScratchFile.h"
#include "xlsx/store/JobPool.h"

namespace vantrope {

namespace {

constexpr std::size_t kReadBufferBytes = std::size_t(1) << 20;
// next hands out text that points into the reader's buffer, so the longest record has to fit there
// in one piece.
static_assert(kReadBufferBytes >= record::kMaxBytes);

}  // namespace

RecordLog::RecordLog(ScratchFile& file, JobPool& pool, std::size_t bufferBytes)
    : m_file(file), m_pool(pool), m_capacity(std::max<std::size_t>(bufferBytes, 1)) {}

RecordLog::Chunk RecordLog::spill() {
    Chunk chunk;
    // Staged records belong to the same sheet and must leave with the buffer, or they would end up
    // among the records of the next one.
    moveStageToBuffer();
    if (m_buffer.empty() || m_filling == nullptr) {
        return chunk;
    }
    m_file.open();
    chunk.fileOffset = m_file.reserve(m_buffer.size());
    auto& segments = m_filling->m_segments;
    // A spill that starts where the last segment ends extends it: {0, 100} and then 50 bytes at
    // 100 become {0, 150}. If anything else was reserved in between, a new segment starts.
    if (!segments.empty() &&
        segments.back().fileOffset + segments.back().size == chunk.fileOffset) {
        segments.back().size += m_buffer.size();
    } else {
        segments.push_back({chunk.fileOffset, m_buffer.size()});
    }
    chunk.records = std::move(m_buffer);
    m_buffer = m_pool.takeBuffer(bufferCapacity());
    return chunk;
}

std::size_t RecordLog::bufferCapacity() const {
    return std::min(m_capacity, kReadBufferBytes) + 64;
}

void RecordLog::takeBuffer() const {
    if (m_buffer.capacity() < bufferCapacity()) {
        m_buffer = m_pool.takeBuffer(bufferCapacity());
    }
}

// Joins lists of places without moving any bytes. A Reader takes buffered records after all
// segments, so records of sheet still in the buffer would be read after those of later, out of
// order.
void RecordLog::appendSpilled(Sheet& sheet, const Sheet& later) {
    sheet.m_segments.insert(sheet.m_segments.end(), later.m_segments.begin(),
                            later.m_segments.end());
    sheet.m_records += later.m_records;
}

void RecordLog::keep(const Chunk& chunk) const {
    m_file.write(chunk.records.data(), chunk.records.size(), chunk.fileOffset);
}

void RecordLog::giveBackBuffer() {
    m_pool.recycle(std::move(m_buffer));
    m_buffer = std::string();
}

// The job owns the chunk but only points to the log, which must outlive it. A failed write sticks
// in the scratch file, as the job returns nothing to wait for.
void RecordLog::keepInBackground(Chunk chunk) {
    m_pool.submit(JobPool::Job([this, chunk = std::move(chunk)](JobPool::Workspace&) mutable {
        keep(chunk);
        m_pool.recycle(std::move(chunk.records));
    }));
}

std::size_t RecordLog::readUpTo(char* data, std::size_t size, Location location) const {
    if (isInMemory(location)) {
        const std::string& buffer = records();
        const std::size_t from = std::size_t(location & ~kInMemory);
        // Stops at the end of the buffer: 64 bytes asked for at offset 90 of 100 give 10.
        const std::size_t count = std::min(size, buffer.size() - std::min(from, buffer.size()));
        std::memcpy(data, buffer.data() + from, count);
        return count;
    }
    return m_file.readUpTo(data, size, location);
}

void RecordLog::readAll(char* data, std::size_t size, Location location) const {
    if (isInMemory(location)) {
        std::memcpy(data, records().data() + (location & ~kInMemory), size);
        return;
    }
    m_file.read(data, size, location);
}

RecordLog::Reader::Reader(const RecordLog& log, const Sheet& sheet)
    : m_log(log), m_buffer(kReadBufferBytes) {
    for (const Sheet::Segment& segment : sheet.m_segments) {
        m_sources.push_back({segment.fileOffset, segment.size});
    }
    const std::string_view buffered = log.buffered(sheet);
    if (!buffered.empty()) {
        // Last, since buffered records are the newest. Starting at kInMemory keeps the bit in each
        // location next works out: the record at byte 40 gets kInMemory + 40.
        m_sources.push_back({kInMemory, buffered.size()});
    }
}

void record::throwDamaged() {
    throw Error(QStringLiteral("The temporary file of the cells is damaged."));
}

bool RecordLog::Reader::refill(std::size_t bytes) {
    while (m_end - m_pos < bytes) {
        if (m_source >= m_sources.size()) {
            return false;
        }
        const Source& source = m_sources[m_source];
        if (m_sourceRead == source.size) {
            // The next source starts only when no byte of this one is left unread, because next
            // works out locations from the current source alone.
            if (m_pos != m_end) {
                return false;  // a record cut short
            }
            ++m_source;
            m_sourceRead = 0;
            continue;
        }
        // Unread bytes move to the front and new ones follow them, so a record split by the
        // buffer's end becomes whole. This overwrites the text of the cell returned before.
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
        const std::size_t chunk = std::size_t(
            std::min<std::uint64_t>(m_buffer.size() - m_end, source.size - m_sourceRead));
        m_log.readAll(m_buffer.data() + m_end, chunk, source.start + m_sourceRead);
        m_end += chunk;
        m_sourceRead += chunk;
    }
    return true;
}

}  // namespace vantrope
