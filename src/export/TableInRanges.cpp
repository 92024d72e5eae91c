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
#include "spreadsheet/Workbook.h"
#include "spreadsheet/Worksheet.h"

namespace vantrope {

namespace {

constexpr int kOpenWaitMs = 20;
constexpr std::size_t kCacheLine = 64;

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

// Lines of the processor's cache of its own: each range's thread writes its range's row counter
// row by row, and a line shared with another range's block stalled that range's every cell
// (1m × 10 on two processors took a third longer).
struct alignas(kCacheLine) TableInRanges::Range {
    QString query;
    // Guarded by m_mutex until every range is counted.
    bool counted = false;
    qint64 count = 0;
    // Set before the range is read.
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

// The sheet's own rows above the ranges' (its header) are set once its sheet is chosen.
class TableInRanges::SheetChosen final : public SpillGate {
public:
    explicit SheetChosen(TableInRanges& table) : m_table(table) {}
    void waitOpen() override {
        std::unique_lock lock(m_table.m_mutex);
        m_table.m_changed.wait(lock, [&] { return m_table.m_sheetChosen || m_table.m_stopping; });
    }

private:
    TableInRanges& m_table;
};

TableInRanges::TableInRanges(ReaderPool& readers, int firstRow, const QString& placeName,
                             const ColumnKindChoices& kindChoices)
    : m_readers(readers),
      m_firstRow(firstRow),
      m_placeName(placeName),
      m_kindChoices(kindChoices),
      m_sheetChosenGate(std::make_unique<SheetChosen>(*this)) {}

std::unique_ptr<TableInRanges> TableInRanges::open(ReaderPool& readers, Workbook& workbook,
                                                   const std::vector<QString>& queries,
                                                   int firstRow, qint64 maxRows,
                                                   const QString& placeName,
                                                   const ColumnKindChoices& kindChoices,
                                                   const std::function<void()>& wait) {
    if (queries.empty()) {
        return nullptr;
    }
    std::unique_ptr<TableInRanges> read(
        new TableInRanges(readers, firstRow, placeName, kindChoices));
    std::unique_lock lock(read->m_mutex);
    try {
        for (const QString& query : queries) {
            read->m_ranges.push_back(std::make_unique<Range>());
            read->m_ranges.back()->query = query;
        }
        for (const auto& range : read->m_ranges) {
            range->cells = workbook.startRowBlock(read->m_sheetChosenGate.get());
        }
        // A range's read is given once its first row and the fields' kinds are known: the first
        // one's once it is counted (its count gives the fields), the others' as the counts come
        // in. A table's counts are short: they go before every read, its own and the
        // table before's, so that its reads are there when a reader is done with those. A read
        // ahead of them left its reader's share of the counts to the others (on two processors
        // the two counts took 71 to 75 ms on the one reader left, against 29 to 31 ms), and the
        // rows it read waited for the header (SpillGate) once its buffer was full.
        for (const auto& range : read->m_ranges) {
            read->submit(*range, &TableInRanges::count, true);
        }
    } catch (...) {
        return nullptr;  // the destructor drops what was given
    }
    const auto counted = [&] { return read->m_counted == int(read->m_ranges.size()); };
    while (!read->m_changed.wait_for(lock, std::chrono::milliseconds(kOpenWaitMs), counted)) {
        lock.unlock();
        wait();
        lock.lock();
    }
    for (const auto& range : read->m_ranges) {
        if (!range->counted) {
            return nullptr;
        }
    }
    if (read->m_givingFailed || read->rowCount() > maxRows) {
        return nullptr;
    }
    return read;
}

TableInRanges::~TableInRanges() {
    m_stopping = true;
    const int dropped = m_readers.discard(this);
    std::unique_lock lock(m_mutex);
    m_jobsOut -= dropped;
    m_changed.notify_all();  // a report that waits for the sheet
    m_changed.wait(lock, [&] { return m_jobsOut == 0; });
}

void TableInRanges::submit(Range& range, void (TableInRanges::*job)(Range&, Connection&),
                           bool ahead) {
    ReaderPool::Job run = [this, job, &range](Connection& connection) {
        (this->*job)(range, connection);
    };
    if (ahead) {
        m_readers.submitAhead(this, std::move(run));
    } else {
        m_readers.submit(this, std::move(run));
    }
    ++m_jobsOut;
}

// A range's first row follows the rows of the ranges before it; a range that could not be
// counted leaves those after it unread.
void TableInRanges::giveKnownReads() {
    while (m_readsGiven < int(m_ranges.size()) && !m_givingFailed &&
           !m_stopping.load(std::memory_order_relaxed)) {
        Range& range = *m_ranges[std::size_t(m_readsGiven)];
        if (m_readsGiven == 0) {
            if (!range.counted) {
                return;  // the fields' kinds come with its count
            }
            range.firstRow = m_firstRow;
        } else {
            const Range& before = *m_ranges[std::size_t(m_readsGiven - 1)];
            if (!before.counted) {
                return;
            }
            range.firstRow = before.firstRow + int(before.count);
        }
        try {
            submit(range, &TableInRanges::read, false);
        } catch (...) {
            m_givingFailed = true;  // the table is read on the one connection instead
            return;
        }
        ++m_readsGiven;
    }
}

void TableInRanges::jobDone(int& finished) {
    // Told before the lock is let go: from then on the run may end the read, and with it this
    // condition.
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

void TableInRanges::chooseSheet(const Worksheet& sheet) {
    const std::lock_guard lock(m_mutex);
    m_sheetName = sheet.name();
    m_sheetChosen = true;
    m_changed.notify_all();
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
    qint64 rowCount = 0;
    std::vector<QString> names;
    bool counted = false;
    if (!m_stopping.load(std::memory_order_relaxed)) {
        try {
            Recordset rows;
            rows.Open(range.query, connection, CursorType::Static, LockType::ReadOnly);
            rowCount = rows.RecordCount();
            if (&range == m_ranges.front().get()) {
                for (int k = 0; k < rows.FieldCount(); ++k) {
                    names.push_back(rows.Fields(k).Name());
                }
            }
            counted = true;
        } catch (...) {
            // the table is read on the one connection instead
        }
    }
    const std::lock_guard lock(m_mutex);
    range.count = rowCount;
    range.counted = counted;
    if (counted && &range == m_ranges.front().get()) {
        m_fieldNames = std::move(names);
        m_kinds = columnKindsOf(m_kindChoices, int(m_fieldNames.size()),
                                [&](int k) { return m_fieldNames[std::size_t(k)]; });
    }
    giveKnownReads();
    jobDone(m_counted);
}

void TableInRanges::read(Range& range, Connection& connection) {
    if (!m_stopping.load(std::memory_order_relaxed)) {
        readRows(range, connection);
    }
    const std::lock_guard lock(m_mutex);
    jobDone(m_done);
}

QString TableInRanges::placeOf(const Range& range, const Connection& connection, qint64 record,
                               int column) {
    m_sheetChosenGate->waitOpen();
    const std::lock_guard lock(m_mutex);
    if (column > 0) {
        const std::size_t field = std::size_t(column - 1);
        return cellPlaceText(m_placeName, false, int(record) + 1, column,
                             field < m_fieldNames.size() ? m_fieldNames[field] : QString(),
                             m_sheetName);
    }
    // A change seen once the range's rows were all read is seen, row by row, where the table's
    // rows end.
    const qint64 rangeEnd = qint64(range.firstRow) - 1 + range.count;
    return placeText(m_placeName, false,
                     connection.lostState() && record >= rangeEnd ? rowCount() + 1 : record);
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
    steps.setPlace(
        [&] { return placeOf(range, connection, destination.record(), destination.cellColumn()); });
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
