#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/CellContent.h"
#include "spreadsheet/DeflatePool.h"
#include "spreadsheet/ScratchFile.h"
#include "spreadsheet/SheetXml.h"

namespace vantrope {

// The cells of every sheet of an application, as append-only binary records. One bounded
// memory buffer, shared by all sheets, spills into one private temporary file however many
// sheets there are. While a sheet's cells come in increasing (row, column) order, each chunk
// that spills is also made into the sheet's XML and compressed by a pool of threads, so that
// writing the workbook only has to put the pieces together; a sheet that leaves that order is
// sorted and made into XML when it is written.
class CellStore {
public:
    inline static constexpr std::size_t kDefaultBufferBytes = std::size_t(1) << 20;

    // The compressed XML made so far of a sheet in row order, a piece for each chunk that
    // spilled.
    struct Stream {
        std::deque<DeflateSegment> segments;  // in order; filled in by the pool
    };

    // The records of one sheet, in the order they were set.
    class Sheet {
    public:
        Sheet() = default;
        Sheet(const Sheet&) = delete;
        Sheet& operator=(const Sheet&) = delete;

        std::uint64_t recordCount() const { return m_records; }
        // Strictly increasing (row, column) so far: no sorting needed, no overwrites.
        bool isInRowOrder() const { return m_inRowOrder; }

    private:
        friend class CellStore;
        struct Segment {
            std::uint64_t fileOffset;
            std::uint64_t size;
        };
        std::vector<Segment> m_segments;  // in the file, in order
        std::uint64_t m_records = 0;
        bool m_inRowOrder = true;
        std::uint32_t m_lastRow = 0;
        std::uint16_t m_lastColumn = 0;
        std::vector<std::uint8_t> m_widths;  // widest value per column while in row order
        // While in row order: the cells so far, the row of the last one (its XML element
        // stays open), that row when the chunk in the buffer began, and the XML made of them.
        SheetExtent m_extent;
        std::uint32_t m_openRow = 0;
        std::uint32_t m_chunkOpenRow = 0;
        std::shared_ptr<Stream> m_stream;
    };

    // One cell as the writer sees it. text (for Number, its digits) is NUL-terminated
    // and valid while the visit lasts.
    struct StoredCell {
        std::uint32_t row;     // from 1
        std::uint16_t column;  // from 1
        CellKind kind;
        std::uint8_t style;
        const char* text;
        std::size_t length;
    };

    // The compressed XML of a sheet's rows, between its head and tail, as writeBody gives it.
    struct Body {
        std::vector<DeflateSegment> segments;
        SheetExtent extent;
        std::uint32_t openRow = 0;
    };

    // threads: of the compressing pool, 0 for one per processor.
    explicit CellStore(std::size_t bufferBytes = kDefaultBufferBytes, int threads = 0);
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

    // The sheet's rows as compressed XML: what was streamed and the rest, or all of it made
    // now from the sorted cells. The segments lie in file(); the store itself is unchanged, so
    // it may be called again. Throws Error (CellStoreError for the temporary file).
    Body writeBody(const Sheet& sheet);
    const ScratchFile& file() const { return m_file; }

    // The temporary file has been made (some records went beyond the buffer).
    bool hasSpilled() const { return m_file.isOpen(); }

private:
    class Reader;
    struct IndexEntry;

    void spill();
    void readAll(char* data, std::size_t size, std::uint64_t offset) const;
    std::size_t readUpTo(char* data, std::size_t size, std::uint64_t offset) const;
    std::vector<IndexEntry> sortedIndex(const Sheet& sheet) const;

    std::size_t m_capacity;
    std::string m_buffer;
    Sheet* m_bufferOwner = nullptr;  // the sheet whose records the buffer holds
    ScratchFile m_file;
    DeflatePool m_pool;  // after the file: its threads stop before the file closes
};

}  // namespace vantrope
