#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/store/RecordFormat.h"

namespace vantrope {

class JobPool;
class ScratchFile;

// The cells of every sheet as append-only records (RecordFormat.h). One bounded memory buffer,
// shared by all sheets and holding one sheet's records at a time, spills into one scratch file
// however many sheets there are; a sheet's records are read back in the order they were set.
// One thread fills the log; reading needs the records that spilled to be kept already.
// Records are first laid out in a small stage that stays in the filling thread's cache and go
// into the buffer a stage at a time, never record by record: the buffer's memory was last read
// by a compression thread, and each store into it waits for those cache lines to come back.
class RecordLog {
public:
    // The records of one sheet: where they lie in the scratch file, in order.
    class Sheet {
    public:
        Sheet() = default;
        Sheet(const Sheet&) = delete;
        Sheet& operator=(const Sheet&) = delete;

        std::uint64_t recordCount() const { return m_records; }

    private:
        friend class RecordLog;
        struct Segment {
            std::uint64_t fileOffset;
            std::uint64_t size;
        };
        std::vector<Segment> m_segments;
        std::uint64_t m_records = 0;
    };

    // Whole records that left the buffer, and the place of the scratch file reserved for them.
    struct Chunk {
        std::string records;
        std::uint64_t fileOffset = 0;
    };

    // Where a record was read from: an offset in the scratch file, or in the buffer.
    using Location = std::uint64_t;
    static bool isInMemory(Location location) { return (location & kInMemory) != 0; }

    class Reader;

    RecordLog(ScratchFile& file, JobPool& pool, std::size_t bufferBytes);

    std::size_t bufferBytes() const { return m_capacity; }

    // The records of `later`, all spilled, go on after those of sheet, none of which may be in
    // the buffer: a range of rows filled through a log of its own joins its sheet.
    static void appendSpilled(Sheet& sheet, const Sheet& later);

    // Whether the buffer takes this sheet's records.
    bool isFilling(const Sheet& sheet) const { return m_filling == &sheet; }
    // From now on the buffer takes sheet's records. Spill what it holds first.
    void startFilling(Sheet& sheet) { m_filling = &sheet; }
    // Into the buffer, for the sheet it takes.
    void append(std::uint32_t row, std::uint16_t column, const CellContent& content,
                std::string_view text) {
        record::append(m_stage, row, column, content, text);
        ++m_filling->m_records;
        if (m_stage.size() >= kStageBytes) {
            moveStageToBuffer();
        }
    }
    bool isFull() const { return m_buffer.size() + m_stage.size() >= m_capacity; }

    // The records in the buffer, with their place in the scratch file (made on first use); the
    // buffer starts again, empty. records is empty when there was nothing to spill. The chunk
    // must still be kept (keep or keepInBackground) before the sheet is read. Throws
    // CellStoreError.
    Chunk spill();
    // Writes a spilled chunk to its place. Any thread; throws CellStoreError.
    void keep(const Chunk& chunk) const;
    // keep, on a thread of the pool; its buffer then goes round.
    void keepInBackground(Chunk chunk);
    // Once spilled, for a log that takes no more records: its empty buffer goes round too,
    // rather than back to the heap when the log goes.
    void giveBackBuffer();

    // The records of sheet that are still in the buffer (not spilled).
    std::string_view buffered(const Sheet& sheet) const {
        return isFilling(sheet) ? std::string_view(records()) : std::string_view();
    }

    // Reads at a location a Reader gave. Throws Error.
    void readAll(char* data, std::size_t size, Location location) const;
    // As readAll, but stops at the end; returns how much it read.
    std::size_t readUpTo(char* data, std::size_t size, Location location) const;
    const ScratchFile& file() const { return m_file; }

private:
    static constexpr std::uint64_t kInMemory = std::uint64_t(1) << 63;
    static constexpr std::size_t kStageBytes = 16 * 1024;

    void moveStageToBuffer() const {
        if (m_buffer.empty()) {
            takeBuffer();
        }
        m_buffer.append(m_stage);
        m_stage.clear();
    }
    // A buffer that went round, if there is one, in place of one grown step by step in this
    // thread's heap (whose every smaller step stays there, freed but in memory).
    void takeBuffer() const;
    // What a buffer is made with: the records of one spill, the last one over a little.
    std::size_t bufferCapacity() const;
    // Every record of the buffer, the staged ones moved in first.
    const std::string& records() const {
        moveStageToBuffer();
        return m_buffer;
    }

    ScratchFile& m_file;
    JobPool& m_pool;
    const std::size_t m_capacity;
    // The stage is part of the buffer's content wherever it stands: moving it is no change.
    mutable std::string m_buffer;
    mutable std::string m_stage;
    Sheet* m_filling = nullptr;
};

// Reads a sheet's records in the order they were appended. Records never straddle two segments,
// since the buffer spills only whole records.
class RecordLog::Reader {
public:
    Reader(const RecordLog& log, const Sheet& sheet);

    // The next record (its text valid until the next call), its width and where it lies; false
    // at the end. Throws Error for records cut short. Inline: a sorted sheet's index is built
    // by a call for every record.
    bool next(CellRecord& cell, std::uint8_t& width, Location& location) {
        if (!available(record::kHeaderBytes)) {
            return false;
        }
        location = m_sources[m_source].start + (m_sourceRead - (m_end - m_pos));
        width = record::readHeader(m_buffer.data() + m_pos, cell);
        m_pos += record::kHeaderBytes;
        if (cell.kind != CellKind::Blank) {
            require(record::kLengthBytes);
            const std::uint32_t length = record::readLength(m_buffer.data() + m_pos);
            m_pos += record::kLengthBytes;
            require(std::size_t(length) + 1);
            cell.text = m_buffer.data() + m_pos;
            cell.length = length;
            m_pos += std::size_t(length) + 1;
        }
        return true;
    }

private:
    struct Source {
        std::uint64_t start;
        std::uint64_t size;
    };

    // At least `bytes` unread bytes of the current source in the buffer.
    bool available(std::size_t bytes) { return m_end - m_pos >= bytes || refill(bytes); }
    void require(std::size_t bytes) {
        if (!available(bytes)) {
            record::throwDamaged();
        }
    }
    bool refill(std::size_t bytes);

    const RecordLog& m_log;
    std::vector<char> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::vector<Source> m_sources;
    std::size_t m_source = 0;
    std::uint64_t m_sourceRead = 0;
};

}  // namespace vantrope
