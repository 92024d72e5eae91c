#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "xlsx/bytes/ScratchFile.h"
#include "xlsx/store/JobPool.h"
#include "xlsx/store/RecordLog.h"
#include "xlsx/store/SheetStreamer.h"
#include "xlsx/store/SpillGate.h"
#include "xlsx/values/CellContent.h"

namespace vantrope {

// The cells of every sheet of an application, for the sheets and the workbook writer: a thin
// front over its five parts. The record log keeps every cell as a record, in one bounded buffer
// that spills into the scratch file, one private temporary file however many sheets there are.
// While a sheet's cells come in increasing (row, column) order, the sheet streamer has each chunk
// that spills made into the sheet's XML and compressed by the pool's threads; a sheet that leaves
// that order is sorted by a sorted reader and made into XML when it is written.
class CellStore {
public:
    inline static constexpr std::size_t kDefaultBufferBytes = std::size_t(1) << 20;

    // The cells of one sheet.
    class Sheet {
    public:
        Sheet() = default;
        Sheet(const Sheet&) = delete;
        Sheet& operator=(const Sheet&) = delete;

        std::uint64_t recordCount() const { return m_records.recordCount(); }
        // Strictly increasing (row, column) so far: no sorting needed, no overwrites.
        bool isInRowOrder() const { return m_stream.isInRowOrder(); }

    private:
        friend class CellStore;
        RecordLog::Sheet m_records;
        SheetStream m_stream;
    };

    // The cells of a run of a sheet's rows that a thread of its own fills while other threads
    // fill the runs around it: its records go through a buffer of its own, and its chunks are
    // kept, made into XML and compressed as the sheet's are, by that thread. Its cells must come in
    // increasing (row, column) order, after every row of the sheet and of the row blocks joined
    // before it, to be streamed; otherwise the sheet is sorted when it is written.
    class RowBlock {
    public:
        ~RowBlock();
        RowBlock(const RowBlock&) = delete;
        RowBlock& operator=(const RowBlock&) = delete;

        // As CellStore::append, from the row block's one thread.
        void append(std::uint32_t row, std::uint16_t column, const CellContent& content,
                    std::string_view text) {
            m_store.m_file.checkSound();
            if (!m_filling) {
                startFilling();
            }
            m_log.append(row, column, content, text);
            m_stream.add(row, column, content.kind != CellKind::Blank, content.width);
            if (m_log.isFull()) {
                spill();
            }
        }
        // The records still in its buffer go the way of the others; the same thread, last.
        void finish();

    private:
        friend class CellStore;
        RowBlock(CellStore& store, SpillGate* firstSpill);
        void startFilling();
        void stopFilling();
        void spill();

        CellStore& m_store;
        RecordLog m_log;
        RecordLog::Sheet m_records;
        SheetStream m_stream;
        // The row block's thread makes and compresses its own pieces, handing the pool only what a
        // processor left free by the filling threads can take, so that no more threads are busy
        // than there are processors: more would only wake and wait on each other.
        bool m_filling = false;   // counted in the store's m_fillingRowBlocks
        SpillGate* m_firstSpill;  // null once open
    };

    // A row block for one thread to fill; made on the thread that joins it, before the others
    // start. Its first spill waits for firstSpill, if given, to open.
    std::unique_ptr<RowBlock> startRowBlock(SpillGate* firstSpill = nullptr);
    // The row block's cells follow the sheet's, once its thread has finished it. Throws
    // CellStoreError.
    void joinRowBlock(Sheet& sheet, RowBlock& range);

    // One cell as the writer sees it. text (for Number, its digits) is NUL-terminated
    // and valid while the visit lasts.
    using StoredCell = CellRecord;
    // The compressed XML of a sheet's rows, between its head and tail, as writeBody gives it.
    using Body = SheetBody;

    // threads: of the compressing pool, 0 for one per processor. styleBase: where the cell
    // formats that the cells' styles name begin in the workbook (SheetRowsXml).
    explicit CellStore(std::size_t bufferBytes = kDefaultBufferBytes, int threads = 0,
                       std::uint32_t styleBase = 0);
    ~CellStore();
    CellStore(const CellStore&) = delete;
    CellStore& operator=(const CellStore&) = delete;

    // text: for a Number its digits (as set, or as a date or double was written), for a Text as
    // encodeCellText made it. Throws CellStoreError when the temporary file cannot take the record,
    // and from then on.
    void append(Sheet& sheet, std::uint32_t row, std::uint16_t column, const CellContent& content,
                std::string_view text);

    // The last value set for each cell, row by row and column by column. Reads only, so one
    // thread may visit while no other changes the store. Throws Error on a read failure.
    void visitInOrder(const Sheet& sheet,
                      const std::function<void(const StoredCell&)>& visit) const;

    // The widest value of each column (index 0 is column 1), counting last values only.
    std::vector<std::uint8_t> columnWidths(const Sheet& sheet) const;
    // The rows and columns the sheet's cells span, as writeBody will find them: known at once
    // for a sheet in row order, read through for a sorted one. Throws Error on a read failure.
    SheetExtent extent(const Sheet& sheet) const;

    // The sheet's rows as compressed XML: what was streamed and the rest, or all of it made
    // now from the sorted cells. The segments lie in file(); the store itself is unchanged, so
    // it may be called again. Throws Error (CellStoreError for the temporary file).
    Body writeBody(const Sheet& sheet);
    const ScratchFile& file() const { return m_file; }

    // The temporary file has been made (some records went beyond the buffer).
    bool hasSpilled() const { return m_file.isOpen(); }

private:
    void spill();

    ScratchFile m_file;
    RecordLog m_log;
    SheetStreamer m_streamer;
    Sheet* m_filling = nullptr;              // the sheet whose records the log's buffer takes
    std::atomic<int> m_fillingRowBlocks{0};  // row blocks between their first cell and finish()
    JobPool m_pool;  // last: its threads, which use the parts above, stop first
};

}  // namespace vantrope
