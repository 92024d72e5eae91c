#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/CellContent.h"

namespace vantrope {

// The cells of every sheet of an application, as append-only binary records. One bounded
// memory buffer, shared by all sheets, spills into one private temporary file (unlinked as soon
// as it is made, so nothing is left behind), however many sheets there are.
class CellStore {
public:
    inline static constexpr std::size_t kDefaultBufferBytes = std::size_t(1) << 20;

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
    };

    // One cell as the writer sees it. text is NUL-terminated and valid while the visit lasts.
    struct StoredCell {
        std::uint32_t row;     // from 1
        std::uint16_t column;  // from 1
        CellKind kind;
        double number;
        const char* text;
    };

    explicit CellStore(std::size_t bufferBytes = kDefaultBufferBytes);
    ~CellStore();
    CellStore(const CellStore&) = delete;
    CellStore& operator=(const CellStore&) = delete;

    // Throws Error when the temporary file cannot take the record.
    void append(Sheet& sheet, std::uint32_t row, std::uint16_t column, const CellContent& content,
                std::string_view text);

    // The last value set for each cell, row by row and column by column. Reads only, so one
    // thread may visit while no other changes the store. Throws Error on a read failure.
    void visitInOrder(const Sheet& sheet,
                      const std::function<void(const StoredCell&)>& visit) const;

    // The widest value of each column (index 0 is column 1), counting last values only.
    std::vector<std::uint8_t> columnWidths(const Sheet& sheet) const;

    // The temporary file has been made (some records went beyond the buffer).
    bool hasSpilled() const { return m_fd >= 0; }
    std::uint64_t bytesStored() const { return m_fileSize + m_buffer.size(); }

private:
    class Reader;
    struct IndexEntry;

    void spill();
    void writeAll(const char* data, std::size_t size, std::uint64_t offset);
    void readAll(char* data, std::size_t size, std::uint64_t offset) const;
    std::vector<IndexEntry> sortedIndex(const Sheet& sheet) const;

    std::size_t m_capacity;
    std::string m_buffer;
    Sheet* m_bufferOwner = nullptr;  // the sheet whose records the buffer holds
    int m_fd = -1;
    std::uint64_t m_fileSize = 0;
};

}  // namespace vantrope
