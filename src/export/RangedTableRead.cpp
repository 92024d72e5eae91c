#include "export/RangedTableRead.h"

#include <chrono>

#include "core/Procedure.h"
#include "datasource/Connection.h"
#include "datasource/Recordset.h"
#include "export/CellText.h"
#include "export/RangeReaders.h"
#include "spreadsheet/SheetRange.h"
#include "spreadsheet/Worksheet.h"

namespace vantrope {

namespace {

constexpr int kOpenWaitMs = 20;

}  // namespace

struct RangedTableRead::Range {
    QString query;
    // The reader that counted it writes these; the run's thread reads them once all are counted.
    bool counted = false;
    qint64 count = 0;
    // Set by the run's thread before the range is read.
    std::unique_ptr<SheetRange> cells;
    int firstRow = 0;
    // The reader that reads it writes these; the run's thread reads them once it is done.
    std::vector<Report> reports;
    bool endsTable = false;
    bool storeFull = false;
    // The report that said another program changed the database, and whether it came once all
    // the range's rows were read.
    int lostReport = -1;
    bool lostAtEnd = false;
    std::atomic<qint64> rowsDone{0};
};

RangedTableRead::RangedTableRead(RangeReaders& readers) : m_readers(readers) {}

std::unique_ptr<RangedTableRead> RangedTableRead::open(RangeReaders& readers,
                                                       const std::vector<QString>& queries,
                                                       qint64 maxRows,
                                                       const std::function<void()>& wait) {
    if (queries.empty()) {
        return nullptr;
    }
    std::unique_ptr<RangedTableRead> read(new RangedTableRead(readers));
    try {
        for (const QString& query : queries) {
            read->m_ranges.push_back(std::make_unique<Range>());
            read->m_ranges.back()->query = query;
        }
        // A table's counts are short: they go before the reads of the table before, so that
        // its own reads are there when a reader is done with those.
        read->submit(&RangedTableRead::count, true);
    } catch (...) {
        return nullptr;  // the destructor drops what was given
    }
    std::unique_lock lock(read->m_mutex);
    const auto counted = [&] { return read->m_counted == int(read->m_ranges.size()); };
    while (!read->m_changed.wait_for(lock, std::chrono::milliseconds(kOpenWaitMs), counted)) {
        lock.unlock();
        wait();
        lock.lock();
    }
    lock.unlock();
    qint64 rows = 0;
    for (const auto& range : read->m_ranges) {
        if (!range->counted) {
            return nullptr;
        }
        rows += range->count;
    }
    if (rows > maxRows) {
        return nullptr;
    }
    return read;
}

RangedTableRead::~RangedTableRead() {
    m_stopping = true;
    const int dropped = m_readers.discard(this);
    std::unique_lock lock(m_mutex);
    m_jobsOut -= dropped;
    m_changed.wait(lock, [&] { return m_jobsOut == 0; });
}

void RangedTableRead::submit(void (RangedTableRead::*job)(Range&, Connection&), bool ahead) {
    for (const auto& range : m_ranges) {
        {
            const std::lock_guard lock(m_mutex);
            ++m_jobsOut;
        }
        try {
            RangeReaders::Job run = [this, job, &given = *range](Connection& connection) {
                (this->*job)(given, connection);
            };
            if (ahead) {
                m_readers.submitAhead(this, std::move(run));
            } else {
                m_readers.submit(this, std::move(run));
            }
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            --m_jobsOut;
            throw;
        }
    }
}

void RangedTableRead::jobDone(int& finished) {
    // Told before the lock is let go: from then on the run may end the read, and with it this
    // condition.
    const std::lock_guard lock(m_mutex);
    ++finished;
    --m_jobsOut;
    m_changed.notify_all();
}

qint64 RangedTableRead::rowCount() const {
    qint64 rows = 0;
    for (const auto& range : m_ranges) {
        rows += range->count;
    }
    return rows;
}

void RangedTableRead::start(Worksheet& sheet, int firstRow) {
    int row = firstRow;
    for (const auto& range : m_ranges) {
        range->cells = sheet.startRange();
        range->firstRow = row;
        row += int(range->count);
    }
    submit(&RangedTableRead::read, false);
}

bool RangedTableRead::waitFor(int milliseconds) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [&] { return m_done == int(m_ranges.size()); });
}

qint64 RangedTableRead::rowsDone() const {
    qint64 rows = 0;
    for (const auto& range : m_ranges) {
        rows += range->rowsDone.load(std::memory_order_relaxed);
    }
    return rows;
}

std::vector<RangedTableRead::Report> RangedTableRead::join(Worksheet& sheet, bool& storeFull) {
    std::vector<Report> reports;
    storeFull = false;
    for (const auto& range : m_ranges) {
        if (range->lostReport >= 0) {
            const auto lost = range->reports.begin() + range->lostReport;
            reports.insert(reports.end(), range->reports.begin(), lost);
            reports.push_back(*lost);
            if (range->lostAtEnd) {
                reports.back().record = rowCount() + 1;
            }
            m_stateLost = true;
            break;
        }
        reports.insert(reports.end(), range->reports.begin(), range->reports.end());
        storeFull = range->storeFull;
        if (!storeFull) {
            sheet.joinRange(*range->cells);
        }
        if (range->endsTable) {
            break;
        }
    }
    return reports;
}

void RangedTableRead::count(Range& range, Connection& connection) {
    if (!m_stopping.load(std::memory_order_relaxed)) {
        try {
            Recordset rows;
            rows.Open(range.query, connection, CursorType::Static, LockType::ReadOnly);
            range.count = rows.RecordCount();
            if (&range == m_ranges.front().get()) {
                for (int k = 0; k < rows.FieldCount(); ++k) {
                    m_fieldNames.push_back(rows.Fields(k).Name());
                }
            }
            range.counted = true;
        } catch (...) {
            range.counted = false;  // the table is read on the one connection instead
        }
    }
    jobDone(m_counted);
}

void RangedTableRead::read(Range& range, Connection& connection) {
    if (!m_stopping.load(std::memory_order_relaxed)) {
        readRows(range, connection);
    }
    jobDone(m_done);
}

void RangedTableRead::readRows(Range& range, Connection& connection) {
    int row = range.firstRow;
    const auto fail = [&](int line, bool ends) {
        // The header takes the sheet's first row.
        range.reports.push_back({line, describeCurrentException(), qint64(row) - 1});
        range.endsTable = range.endsTable || ends;
        if (range.lostReport < 0 && connection.lostState()) {
            range.lostReport = int(range.reports.size()) - 1;
            range.lostAtEnd = row - range.firstRow >= range.count;
        }
    };
    // Counted already: the rows are read once more only.
    Recordset rows;
    try {
        rows.Open(range.query, connection, CursorType::ForwardOnly, LockType::ReadOnly);
    } catch (...) {
        fail(202, true);  // its first row cannot be read, nor any after it
        return;
    }
    SheetRange& cells = *range.cells;
    const int fieldCount = rows.FieldCount();
    std::vector<bool> binary;
    for (int k = 0; k < fieldCount; ++k) {
        binary.push_back(rows.Fields(k).Type() == field_type::kLongVarBinary);
    }
    std::string text;
    while (!rows.Eof() && !m_stopping.load(std::memory_order_relaxed)) {
        for (int k = 0; k < fieldCount; ++k) {
            const bool longBinary = binary[std::size_t(k)];
            try {
                setFieldCell(cells, row, k + 1, Field(rows, k).Value(kLargestCellValueBytes),
                             longBinary, text);
            } catch (const CellStoreError&) {
                fail(longBinary ? 196 : 198, true);
                range.storeFull = true;
                return;
            } catch (...) {
                fail(longBinary ? 196 : 198, false);
            }
        }
        ++row;
        range.rowsDone.fetch_add(1, std::memory_order_relaxed);
        try {
            rows.MoveNext();
        } catch (...) {
            fail(202, true);  // the rows after a failed move cannot be read
        }
    }
    try {
        cells.finish();
    } catch (const CellStoreError&) {
        fail(198, true);
        range.storeFull = true;
    }
}

}  // namespace vantrope
