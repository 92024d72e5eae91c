#include "export/RangedTableRead.h"

#include <chrono>

#include "core/Procedure.h"
#include "core/WorkerThreads.h"
#include "datasource/Connection.h"
#include "datasource/Recordset.h"
#include "datasource/RowidRanges.h"
#include "export/CellText.h"
#include "spreadsheet/SheetRange.h"
#include "spreadsheet/Worksheet.h"

namespace vantrope {

namespace {

constexpr char kHoldQuery[] = "SELECT count(*) FROM main.sqlite_master";
constexpr int kOpenWaitMs = 20;

}  // namespace

struct RangedTableRead::Range {
    SnapshotReaders::Reader reader;
    QString query;
    std::unique_ptr<Recordset> rows;
    bool opened = false;
    qint64 count = 0;
    // Set by the run's thread before the range starts.
    std::unique_ptr<SheetRange> cells;
    int firstRow = 0;
    // The range's own thread writes these; the run's thread reads them once it is done.
    std::vector<Report> reports;
    bool endsTable = false;
    bool storeFull = false;
    std::atomic<qint64> rowsDone{0};
    std::thread thread;
};

std::unique_ptr<RangedTableRead> RangedTableRead::open(Connection& main, const QString& quotedTable,
                                                       int readers, qint64 minRowsPerRange,
                                                       qint64 maxRows,
                                                       const std::function<void()>& wait) {
    std::unique_ptr<RangedTableRead> read(new RangedTableRead);
    try {
        read->m_mainHold = std::make_unique<Recordset>();
        read->m_mainHold->Open(QLatin1String(kHoldQuery), main, CursorType::ForwardOnly,
                               LockType::ReadOnly);
    } catch (...) {
        return nullptr;
    }
    const std::vector<QString> queries =
        rowidRangeQueries(main, quotedTable, readers, minRowsPerRange);
    if (queries.empty()) {
        return nullptr;
    }
    std::vector<SnapshotReaders::Reader> snapshot =
        SnapshotReaders::open(main, int(queries.size()));
    if (snapshot.size() != queries.size()) {
        return nullptr;
    }
    {
        const ProcessSignalsHeld held;  // a new thread starts with its creator's signal mask
        try {
            for (std::size_t i = 0; i < queries.size(); ++i) {
                auto range = std::make_unique<Range>();
                range->reader = std::move(snapshot[i]);
                range->query = queries[i];
                Range& started = *range;
                read->m_ranges.push_back(std::move(range));
                started.thread =
                    std::thread([&reading = *read, &started] { reading.run(started); });
            }
        } catch (const std::system_error&) {
            return nullptr;  // the destructor stops those that started
        }
    }
    std::unique_lock lock(read->m_mutex);
    while (read->m_opened < int(read->m_ranges.size())) {
        if (!read->m_changed.wait_for(lock, std::chrono::milliseconds(kOpenWaitMs), [&] {
                return read->m_opened == int(read->m_ranges.size());
            })) {
            lock.unlock();
            wait();
            lock.lock();
        }
    }
    lock.unlock();
    qint64 rows = 0;
    for (const auto& range : read->m_ranges) {
        if (!range->opened) {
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
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (const auto& range : m_ranges) {
        if (range->thread.joinable()) {
            range->thread.join();
        }
    }
}

qint64 RangedTableRead::rowCount() const {
    qint64 rows = 0;
    for (const auto& range : m_ranges) {
        rows += range->count;
    }
    return rows;
}

const Recordset& RangedTableRead::fields() const {
    return *m_ranges.front()->rows;
}

void RangedTableRead::start(Worksheet& sheet, int firstRow) {
    int row = firstRow;
    for (const auto& range : m_ranges) {
        range->cells = sheet.startRange();
        range->firstRow = row;
        row += int(range->count);
    }
    {
        const std::lock_guard lock(m_mutex);
        m_started = true;
    }
    m_changed.notify_all();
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

void RangedTableRead::run(Range& range) {
    try {
        range.rows = std::make_unique<Recordset>();
        range.rows->Open(range.query, *range.reader.connection, CursorType::Static,
                         LockType::ReadOnly);
        range.count = range.rows->RecordCount();
        range.opened = true;
    } catch (...) {
        range.opened = false;  // the table is read on the one connection instead
    }
    {
        std::unique_lock lock(m_mutex);
        ++m_opened;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_started || m_stopping; });
        if (!m_started) {
            return;
        }
    }
    read(range);
    const std::lock_guard lock(m_mutex);
    ++m_done;
    m_changed.notify_all();
}

void RangedTableRead::read(Range& range) {
    Recordset& rows = *range.rows;
    SheetRange& cells = *range.cells;
    const int fieldCount = rows.FieldCount();
    std::vector<bool> binary;
    for (int k = 0; k < fieldCount; ++k) {
        binary.push_back(rows.Fields(k).Type() == field_type::kLongVarBinary);
    }
    std::string text;
    int row = range.firstRow;
    const auto fail = [&](int line, bool ends) {
        // The header takes the sheet's first row.
        range.reports.push_back({line, describeCurrentException(), qint64(row) - 1});
        range.endsTable = range.endsTable || ends;
    };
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
