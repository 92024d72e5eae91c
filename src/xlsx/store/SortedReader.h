#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "xlsx/store/RecordLog.h"

namespace vantrope {

// The cells of a sheet that left row order, sorted when the sheet is read: an index of every
// record by (row, column), in which the last value set for a cell wins and emptied cells go.
// The texts are read where they lie, through a mapping of the scratch file. Reads only: the
// records that spilled must be kept already, and the log must not change while this lives.
class SortedReader {
public:
    // Throws Error on a read failure.
    SortedReader(const RecordLog& log, const RecordLog::Sheet& sheet);

    // Each cell's last value, row by row and column by column. Throws Error.
    void visit(const std::function<void(const CellRecord&)>& visit) const;
    // The widest value of each column (index 0 is column 1), counting last values only.
    std::vector<std::uint8_t> columnWidths() const;

private:
    struct Entry {
        RecordLog::Location location;
        std::uint32_t row;
        std::uint16_t column;
        CellKind kind;
        std::uint8_t style;
        std::uint8_t width;
    };

    const RecordLog& m_log;
    std::vector<Entry> m_index;
};

}  // namespace vantrope
