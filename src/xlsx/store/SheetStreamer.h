#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/sheet/SheetXml.h"
#include "xlsx/store/JobPool.h"
#include "xlsx/store/RecordLog.h"
#include "xlsx/zip/DeflateSegment.h"

namespace vantrope {

class ScratchFile;
class SortedReader;

// The compressed XML of a sheet's rows, to go between its head and tail.
struct SheetBody {
    std::vector<DeflateSegment> segments;  // in order
    SheetExtent extent;
    std::uint32_t openRow = 0;  // the row the last piece left open (0: none)
};

// What is known of one sheet while its cells come in increasing (row, column) order: its
// extent and column widths so far, and the compressed pieces made of its chunks. The first cell
// out of that order ends it: the sheet is then sorted when it is written.
class SheetStream {
public:
    SheetStream() = default;
    SheetStream(const SheetStream&) = delete;
    SheetStream& operator=(const SheetStream&) = delete;

    bool isInRowOrder() const { return m_inRowOrder; }
    // The widest value per column (index 0 is column 1) while in row order.
    const std::vector<std::uint8_t>& widths() const { return m_widths; }
    // The cells that hold something span this, while in row order.
    const SheetExtent& extent() const { return m_extent; }

    // A cell just logged for the sheet.
    void add(std::uint32_t row, std::uint16_t column, bool hasText, std::uint8_t width) {
        if (!m_inRowOrder) {
            return;
        }
        if (row < m_lastRow || (row == m_lastRow && column <= m_lastColumn)) {
            leaveRowOrder();
            return;
        }
        if (m_lastRow == 0) {
            m_firstRow = row;
        }
        m_lastRow = row;
        m_lastColumn = column;
        if (hasText) {
            m_extent.add(row, column);
            m_openRow = row;
        }
        if (width > 0) {
            if (m_widths.size() < column) {
                m_widths.resize(column);
            }
            m_widths[column - 1] = std::max(m_widths[column - 1], width);
        }
    }
    // The log's buffer starts taking this sheet's records: a new chunk begins.
    void startChunk() { m_chunkOpenRow = m_openRow; }

private:
    friend class SheetStreamer;
    void leaveRowOrder();

    bool m_inRowOrder = true;
    std::uint32_t m_firstRow = 0;
    std::uint32_t m_lastRow = 0;
    std::uint16_t m_lastColumn = 0;
    std::vector<std::uint8_t> m_widths;
    SheetExtent m_extent;
    // The row of the last cell (its XML element stays open), and that row when the chunk now
    // being filled began: the XML of the chunk joins up with what came before through it.
    std::uint32_t m_openRow = 0;
    std::uint32_t m_chunkOpenRow = 0;
    // By sequence number, which gives the order in the sheet whatever order they finish in.
    std::map<std::uint64_t, std::shared_future<DeflateSegment>> m_pieces;
    std::uint64_t m_nextSequence = 0;
};

// Makes the XML of sheets in row order and has the pool compress it, a piece per chunk of
// records as it spills (kept in the scratch file on the way), so that writing the workbook only
// has to put the pieces together. Each piece stands alone (no dictionary from the one before),
// so pieces of one sheet compress at the same time; what a piece needs of the one before, the
// row left open, is given to its job as a value. Pieces lie in the scratch file.
class SheetStreamer {
public:
    // styleBase: as SheetRowsXml takes it.
    SheetStreamer(RecordLog& log, ScratchFile& file, JobPool& pool, std::uint32_t styleBase = 0);

    // A chunk of the sheet's records that just spilled: kept, made into XML and compressed, as
    // the sheet's next piece. Blocks while the pool has its fill.
    void stream(SheetStream& sheet, RecordLog::Chunk chunk);
    // The same, done on the calling thread unless the pool has a processor to spare beyond the
    // busyElsewhere threads that fill at the same time (see JobPool::submitOrRunHere): the
    // thread of a range of rows does most of it itself, as it goes. Throws CellStoreError.
    void streamHere(SheetStream& sheet, RecordLog::Chunk chunk, int busyElsewhere);

    // The pieces of a range of rows, filled on another thread, go on the sheet after its own:
    // its extent and widths join the sheet's, and its first row closes the row the sheet left
    // open. A range whose rows do not all follow the sheet's takes the sheet out of row order.
    void join(SheetStream& sheet, const SheetStream& range);

    // The pieces of a sheet in row order: those streamed, and a piece made now of the records
    // still in the buffer (which stay there: the sheet may yet grow). The sheet is unchanged,
    // so this may be called again. Throws Error (CellStoreError for the scratch file).
    SheetBody collect(const SheetStream& sheet, std::string_view buffered);
    // The pieces of a sorted sheet's cells, made now, each of about chunkBytes of XML. Throws
    // as collect.
    SheetBody collectSorted(const SortedReader& cells, std::size_t chunkBytes);

private:
    std::shared_future<DeflateSegment> submitRecords(RecordLog::Chunk chunk, bool keep,
                                                     std::uint32_t openRow);
    // The job that keeps the records (if keep) and makes their piece, which `made` then gives.
    JobPool::Job recordsJob(RecordLog::Chunk chunk, bool keep, std::uint32_t openRow,
                            std::shared_future<DeflateSegment>& made);
    // The sheet's next piece, made of the chunk that began with openRow left open.
    std::uint32_t takeChunkOpenRow(SheetStream& sheet);
    // The job that compresses xml as a piece, which `made` then gives.
    JobPool::Job xmlJob(ByteBuffer xml, std::shared_future<DeflateSegment>& made);
    std::shared_future<DeflateSegment> submitXml(ByteBuffer xml);
    // The piece made now, on the calling thread; a failure sticks as a pool job's does.
    std::shared_future<DeflateSegment> compressHere(ByteBuffer xml);
    std::vector<DeflateSegment> await(
        const std::vector<std::shared_future<DeflateSegment>>& pieces);

    RecordLog& m_log;
    ScratchFile& m_file;
    JobPool& m_pool;
    std::uint32_t m_styleBase;
};

}  // namespace vantrope
