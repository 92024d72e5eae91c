#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "datasource/SnapshotReaders.h"

namespace vantrope {

class Connection;
class Recordset;
class SheetRange;
class Worksheet;

// A big table read in ranges of its rowid, each by a connection and a thread of its own, all on
// the snapshot of the run's connection, each into a range of one sheet's rows; the ranges join
// the sheet in row order, so that it holds what reading the table row by row on the one
// connection would have put there. The run's own thread keeps the steps, the yields and the
// reports: a range only collects what failed, and where.
class RangedTableRead {
public:
    // A failed step of a range, to be reported by the run, in row order.
    struct Report {
        int line;
        QString description;
        qint64 record;  // the table's row it concerns, from 1
    };

    // The ranges of the table, opened and counted, wait() called meanwhile; null when the table
    // is read on the one connection: too small for `readers` ranges of minRowsPerRange rows, not
    // readable in ranges, with more than maxRows rows, or on a state the other connections
    // cannot be shown to share. A record set must be open on main, or none (then one is opened
    // here for as long as the ranges read). Never throws.
    static std::unique_ptr<RangedTableRead> open(Connection& main, const QString& quotedTable,
                                                 int readers, qint64 minRowsPerRange,
                                                 qint64 maxRows, const std::function<void()>& wait);
    ~RangedTableRead();  // stops the ranges still reading, and waits for them
    RangedTableRead(const RangedTableRead&) = delete;
    RangedTableRead& operator=(const RangedTableRead&) = delete;

    qint64 rowCount() const;
    // The first range: the fields' names and types, as the whole table's query gives them.
    const Recordset& fields() const;

    // From now on the ranges fill the sheet, the first one from firstRow on. Throws Error when
    // the sheet takes no cells.
    void start(Worksheet& sheet, int firstRow);
    // Waits at most milliseconds; true once every range is done.
    bool waitFor(int milliseconds);
    qint64 rowsDone() const;
    // Once every range is done: their cells join the sheet, in row order, up to the range whose
    // read failed or whose cells could not be kept (the rows after it are not the table's next
    // ones, or have nowhere to go). Returns what failed, in row order; storeFull says whether
    // the workbook can keep no more cells.
    std::vector<Report> join(Worksheet& sheet, bool& storeFull);

private:
    struct Range;
    RangedTableRead() = default;
    void run(Range& range);
    void read(Range& range);

    std::unique_ptr<Recordset> m_mainHold;
    std::vector<std::unique_ptr<Range>> m_ranges;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_opened = 0;
    int m_done = 0;
    bool m_started = false;
    std::atomic<bool> m_stopping{false};
};

}  // namespace vantrope
