#include "export/TableInRanges.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/MessageSink.h"
#include "datasource/Connection.h"
#include "datasource/Recordset.h"
#include "export/CellText.h"
#include "export/ExportProcedure.h"
#include "export/ReaderPool.h"
#include "export/RowCopier.h"
#include "export/RunTexts.h"
#include "spreadsheet/SheetRowBlock.h"
#include "spreadsheet/Worksheet.h"

namespace vantrope {

namespace {

constexpr int kOpenWaitMs = 20;

// Keeps a range's reports for the run to give, and which of them first said that another
// program changed the database (the connection then knows it has lost its state).
class CollectedReports final : public MessageSink {
public:
    CollectedReports(std::vector<QString>& reports, const Connection& connection, int& lostReport)
        : m_reports(reports), m_connection(connection), m_lostReport(lostReport) {}
    void showMessage(const QString& text) override { keep(text); }
    void showDetailedMessage(const QString& text, const QString&) override { keep(text); }
    void showErrorReport(const QString& report) override { keep(report); }

private:
    void keep(const QString& report) {
        m_reports.push_back(report);
        if (m_lostReport < 0 && m_connection.lostState()) {
            m_lostReport = int(m_reports.size()) - 1;
        }
    }

    std::vector<QString>& m_reports;
    const Connection& m_connection;
    int& m_lostReport;
};

}  // namespace

struct TableInRanges::Range {
    QString query;
    // The reader that counted it writes these; the run's thread reads them once all are counted.
    bool counted = false;
    qint64 count = 0;
    // Set by the run's thread before the range is read.
    std::unique_ptr<SheetRowBlock> cells;
    int firstRow = 0;
    // The reader that reads it writes these; the run's thread reads them once it is done.
    std::vector<QString> reports;  // finished error reports
    int lostReport = -1;           // the one that said another program changed the database
    // The reports that told of a Date column's value that is no date, and the column.
    std::vector<std::pair<std::size_t, int>> noDateReports;
    bool endsTable = false;
    bool storeFull = false;
    std::atomic<qint64> rowsDone{0};
};

TableInRanges::TableInRanges(ReaderPool& readers) : m_readers(readers) {}

std::unique_ptr<TableInRanges> TableInRanges::open(ReaderPool& readers,
                                                   const std::vector<QString>& queries,
                                                   qint64 maxRows,
                                                   const std::function<void()>& wait) {
    if (queries.empty()) {
        return nullptr;
    }
    std::unique_ptr<TableInRanges> read(new TableInRanges(readers));
    try {
        for (const QString& query : queries) {
            read->m_ranges.push_back(std::make_unique<Range>());
            read->m_ranges.back()->query = query;
        }
        // A table's counts are short: they go before the reads of the table before, so that
        // its own reads are there when a reader is done with those.
        read->submit(&TableInRanges::count, true);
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
    for (const auto& range : read->m_ranges) {
        if (!range->counted) {
            return nullptr;
        }
    }
    if (read->rowCount() > maxRows) {
        return nullptr;
    }
    return read;
}

TableInRanges::~TableInRanges() {
    m_stopping = true;
    const int dropped = m_readers.discard(this);
    std::unique_lock lock(m_mutex);
    m_jobsOut -= dropped;
    m_changed.wait(lock, [&] { return m_jobsOut == 0; });
}

void TableInRanges::submit(void (TableInRanges::*job)(Range&, Connection&), bool ahead) {
    for (const auto& range : m_ranges) {
        {
            const std::lock_guard lock(m_mutex);
            ++m_jobsOut;
        }
        try {
            ReaderPool::Job run = [this, job, &given = *range](Connection& connection) {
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

void TableInRanges::jobDone(int& finished) {
    // Told before the lock is let go: from then on the run may end the read, and with it this
    // condition.
    const std::lock_guard lock(m_mutex);
    ++finished;
    --m_jobsOut;
    m_changed.notify_all();
}

qint64 TableInRanges::rowCount() const {
    qint64 rows = 0;
    for (const auto& range : m_ranges) {
        rows += range->count;
    }
    return rows;
}

void TableInRanges::start(Worksheet& sheet, int firstRow, const QString& placeName,
                          std::vector<ColumnKind> kinds) {
    m_placeName = placeName;
    m_kinds = std::move(kinds);
    m_sheetName = sheet.name();
    int row = firstRow;
    for (const auto& range : m_ranges) {
        range->cells = sheet.startRowBlock();
        range->firstRow = row;
        row += int(range->count);
    }
    submit(&TableInRanges::read, false);
}

bool TableInRanges::waitFor(int milliseconds) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [&] { return m_done == int(m_ranges.size()); });
}

qint64 TableInRanges::rowsDone() const {
    qint64 rows = 0;
    for (const auto& range : m_ranges) {
        rows += range->rowsDone.load(std::memory_order_relaxed);
    }
    return rows;
}

std::vector<QString> TableInRanges::join(Worksheet& sheet) {
    std::vector<QString> reports;
    std::vector<int> toldNoDate;  // the columns told of already
    const auto give = [&](const Range& range, std::size_t end) {
        auto told = range.noDateReports.begin();
        for (std::size_t i = 0; i < end; ++i) {
            if (told != range.noDateReports.end() && told->first == i) {
                const int column = (told++)->second;
                if (std::find(toldNoDate.begin(), toldNoDate.end(), column) != toldNoDate.end()) {
                    continue;
                }
                toldNoDate.push_back(column);
            }
            reports.push_back(range.reports[i]);
        }
    };
    for (const auto& range : m_ranges) {
        if (range->lostReport >= 0) {
            give(*range, std::size_t(range->lostReport) + 1);
            m_stateLost = true;
            break;
        }
        give(*range, range->reports.size());
        if (!range->storeFull) {
            sheet.joinRowBlock(*range->cells);
        }
        if (range->endsTable) {
            break;
        }
    }
    return reports;
}

void TableInRanges::count(Range& range, Connection& connection) {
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

void TableInRanges::read(Range& range, Connection& connection) {
    if (!m_stopping.load(std::memory_order_relaxed)) {
        readRows(range, connection);
    }
    jobDone(m_done);
}

// The range's rows into its cells, at their rows of the sheet.
class TableInRanges::RangeRows final : public RowDestination {
public:
    RangeRows(Range& range, const std::atomic<bool>& stopping)
        : m_range(range), m_stopping(stopping) {}

    // The table's row that what fails now concerns.
    qint64 record() const { return m_record; }

    bool startRow(qint64 record) override {
        m_record = firstRecord() + record - 1;
        return !m_stopping.load(std::memory_order_relaxed);
    }
    void startField(qint64, int, int) override {}
    bool setCell(int column, const FieldValue& value, bool longBinaryColumn,
                 ColumnKind kind) override {
        try {
            // The header takes the sheet's first row.
            return setFieldCell(*m_range.cells, int(m_record) + 1, column, value, longBinaryColumn,
                                kind, m_text);
        } catch (const CellStoreError&) {
            m_range.storeFull = true;
            throw;
        }
    }
    void toldNoDate(int column) override {
        m_range.noDateReports.emplace_back(m_range.reports.size() - 1, column);
    }
    bool takesCells() const override { return !m_range.storeFull; }
    void endRow(qint64 record) override {
        m_record = firstRecord() + record;
        m_range.rowsDone.fetch_add(1, std::memory_order_relaxed);
    }

private:
    qint64 firstRecord() const { return qint64(m_range.firstRow) - 1; }

    Range& m_range;
    const std::atomic<bool>& m_stopping;
    qint64 m_record = firstRecord();
    std::string m_text;
};

void TableInRanges::readRows(Range& range, Connection& connection) {
    CollectedReports reports(range.reports, connection, range.lostReport);
    ExportProcedure steps(reports);
    RangeRows destination(range, m_stopping);
    const qint64 rangeEnd = qint64(range.firstRow) - 1 + range.count;
    steps.setPlace([&] {
        const int column = destination.cellColumn();
        if (column > 0) {
            const std::size_t field = std::size_t(column - 1);
            return cellPlaceText(m_placeName, false, int(destination.record()) + 1, column,
                                 field < m_fieldNames.size() ? m_fieldNames[field] : QString(),
                                 m_sheetName);
        }
        // A change seen once the range's rows were all read is seen, row by row, where the
        // table's rows end.
        const qint64 record = connection.lostState() && destination.record() >= rangeEnd
                                  ? rowCount() + 1
                                  : destination.record();
        return placeText(m_placeName, false, record);
    });
    // Counted already: the rows are read once more only.
    Recordset rows;
    try {
        rows.Open(range.query, connection, CursorType::ForwardOnly, LockType::ReadOnly);
    } catch (...) {
        // Its first row cannot be read, nor any after it: as a move onto that row that fails.
        steps.report(ExportStep::MoveToNextRow, describeCurrentException());
        range.endsTable = true;
        return;
    }
    range.endsTable = copyRows(steps, rows, destination, m_kinds) != RowsCopied::All;
    if (range.storeFull) {
        return;
    }
    try {
        range.cells->finish();
    } catch (const CellStoreError&) {
        steps.report(ExportStep::WriteDataCell, describeCurrentException());
        range.endsTable = true;
        range.storeFull = true;
    }
}

}  // namespace vantrope
