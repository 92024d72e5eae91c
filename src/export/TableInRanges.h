#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "export/ColumnKinds.h"

namespace vantrope {

class Connection;
class ReaderPool;
class SheetRowBlock;
class Worksheet;

// A big table read in ranges of its rowid by the export's reader connections, all on the state
// of the run's connection, each range into a block of one sheet's rows (SheetRowBlock); the blocks
// join the sheet in row order, so that it holds what reading the table row by row on the one
// connection would have put there. A range takes the steps of the table's rows (copyRows) and
// collects their reports; the run's own thread keeps the yields and the bar, and gives the reports.
class TableInRanges {
public:
    // The ranges of the queries (rowidRangeQueries), counted by the readers before the reads
    // they were given and have not begun, wait() called meanwhile; null when the table is read on
    // the one connection instead: a range that cannot be counted, or more than maxRows rows in all.
    // Never throws.
    static std::unique_ptr<TableInRanges> open(ReaderPool& readers,
                                               const std::vector<QString>& queries, qint64 maxRows,
                                               const std::function<void()>& wait);
    // Stops its ranges: those not yet taken by a reader are dropped, those reading end at
    // their next row. Waits for them.
    ~TableInRanges();
    TableInRanges(const TableInRanges&) = delete;
    TableInRanges& operator=(const TableInRanges&) = delete;

    qint64 rowCount() const;
    // As the whole table's query names them.
    const std::vector<QString>& fieldNames() const { return m_fieldNames; }

    // From now on the ranges fill the sheet, the first one from firstRow on, each field of the
    // kind that kinds gives (copyRows), their reports naming the table as placeName: their reads
    // go after the jobs the readers were given before. Throws Error when the sheet takes no
    // cells.
    void start(Worksheet& sheet, int firstRow, const QString& placeName,
               std::vector<ColumnKind> kinds);
    // Waits at most milliseconds; true once every range is done.
    bool waitFor(int milliseconds);
    qint64 rowsDone() const;
    // Once every range is done: their cells join the sheet, in row order, up to the range whose
    // read failed or whose cells could not be kept (the rows after it are not the table's next
    // ones, or have nowhere to go). Returns what failed, in row order. The reports are finished
    // error reports. A range that met another program's change ends it all (see stateLost): what is
    // returned ends with that one report, at the row where its read failed, or at the table's end
    // when it was seen there (where a row-by-row read sees it too), and what the later ranges read,
    // perhaps of the new state, is left out. A Date column's value that is no date is told by
    // the first range that meets one only, as the one copy of the whole table tells it.
    std::vector<QString> join(Worksheet& sheet);
    // After join: whether a range met another program's change.
    bool stateLost() const { return m_stateLost; }

private:
    struct Range;
    class RangeRows;
    explicit TableInRanges(ReaderPool& readers);
    void submit(void (TableInRanges::*job)(Range&, Connection&), bool ahead);
    void count(Range& range, Connection& connection);
    void read(Range& range, Connection& connection);
    void readRows(Range& range, Connection& connection);
    void jobDone(int& finished);

    ReaderPool& m_readers;
    std::vector<std::unique_ptr<Range>> m_ranges;
    std::vector<QString> m_fieldNames;
    QString m_placeName;
    std::vector<ColumnKind> m_kinds;
    QString m_sheetName;  // the sheet's name once the ranges fill it, for their reports
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_counted = 0;
    int m_done = 0;
    int m_jobsOut = 0;  // given to the readers and not yet finished
    std::atomic<bool> m_stopping{false};
    bool m_stateLost = false;
};

}  // namespace vantrope
