#include "export/RangeReadPlanner.h"

#include <algorithm>
#include <vector>

#include "core/WorkerThreads.h"
#include "datasource/RowidRangeQueries.h"
#include "export/ReaderPool.h"
#include "export/TableInRanges.h"

namespace vantrope {

RangeReadPlanner::RangeReadPlanner(const RangeReadSettings& setting) : m_setting(setting) {}

RangeReadPlanner::~RangeReadPlanner() = default;

std::unique_ptr<TableInRanges> RangeReadPlanner::open(Connection& connection, Workbook& workbook,
                                                      const QString& quotedTable,
                                                      const QString& placeName, int firstRow,
                                                      qint64 maxRows,
                                                      const ColumnKindChoices& kindChoices,
                                                      const std::function<void()>& wait) {
    // The run's thread only waits while the ranges read, and the readers compress their own
    // pieces when no processor is free, so every processor reads.
    const int readers = m_setting.readers > 0 ? m_setting.readers : processorsAvailable();
    if (readers < 2 || m_failed) {
        return nullptr;
    }
    // On two processors the two ranges end together anyway, and more of them only add their
    // counts and seams.
    const int ranges = readers > 2 ? readers * std::max(m_setting.rangesPerReader, 1) : readers;
    const std::vector<QString> queries =
        rowidRangeQueries(connection, quotedTable, ranges, m_setting.minRowsPerRange);
    if (queries.empty()) {
        return nullptr;
    }
    if (m_readers == nullptr) {
        // Shown once to read the session's state, they read it for the rest of the run.
        m_readers = ReaderPool::open(connection, readers);
        m_failed = m_readers == nullptr;
        if (m_failed) {
            return nullptr;
        }
    }
    return TableInRanges::open(*m_readers, workbook, queries, firstRow, maxRows, placeName,
                               kindChoices, wait);
}

void RangeReadPlanner::close() {
    m_readers.reset();
}

}  // namespace vantrope
