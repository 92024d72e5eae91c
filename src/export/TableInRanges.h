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
class Workbook;
class Worksheet;

// A big table read in ranges of its rowid by the export's reader connections, all on the state
// of the run's connection, each range into a block of one sheet's rows (SheetRowBlock); the blocks
// join the sheet in row order, so that it holds what reading the table row by row on the one
// connection would have put there. A range takes the steps of the table's rows (copyRows) and
// collects their reports; the run's own thread keeps the yields and the bar, and gives the reports.
// No range waits for more than its first row and a reader: the first one reads once a reader is
// done with the counts, each other one as soon as the ranges before it are counted, while the
// run names the table's sheet.
class TableInRanges {
public:
    // The ranges of the queries (rowidRangeQueries), read into blocks of the workbook's rows from
    // the sheet's row firstRow on, each field of the kind that kindChoices gives it by its name
    // (copyRows), their reports naming the table as placeName. Returns once every
    // range is counted (by the readers, before the reads they were given and have not begun),
    // wait() called meanwhile; null when the table is read on the one connection instead (what
    // the ranges read is then dropped): a range that cannot be counted, or more than maxRows
    // rows in all. Never throws.
    static std::unique_ptr<TableInRanges> open(ReaderPool& readers, Workbook& workbook,
                                               const std::vector<QString>& queries, int firstRow,
                                               qint64 maxRows, const QString& placeName,
                                               const ColumnKindChoices& kindChoices,
                                               const std::function<void()>& wait);
    // Stops its ranges: those not yet taken by a reader are dropped, those reading end at
    // their next row. Waits for them.
    ~TableInRanges();
    TableInRanges(const TableInRanges&) = delete;
    TableInRanges& operator=(const TableInRanges&) = delete;

    qint64 rowCount() const;
    // As the whole table's query names them.
    const std::vector<QString>& fieldNames() const { return m_fieldNames; }

    // The ranges' rows are the sheet's, its header set: their reports, which name it, and their
    // first cells' way to the temporary file (see SpillGate) wait for this.
    void chooseSheet(const Worksheet& sheet);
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
    class SheetChosen;
    TableInRanges(ReaderPool& readers, int firstRow, const QString& placeName,
                  const ColumnKindChoices& kindChoices);
    // Under m_mutex; throws when the readers cannot take it.
    void submit(Range& range, void (TableInRanges::*job)(Range&, Connection&), bool ahead);
    // Under m_mutex: the reads of the ranges whose first row is known now.
    void giveKnownReads();
    void count(Range& range, Connection& connection);
    void read(Range& range, Connection& connection);
    void readRows(Range& range, Connection& connection);
    // Under m_mutex.
    void jobDone(int& finished);
    // A report's place in the table, once its sheet is chosen.
    QString placeOf(const Range& range, const Connection& connection, qint64 record, int column);

    ReaderPool& m_readers;
    const int m_firstRow;
    const QString m_placeName;
    const ColumnKindChoices m_kindChoices;
    std::unique_ptr<SheetChosen> m_sheetChosenGate;  // the ranges' first spills wait for it
    std::vector<std::unique_ptr<Range>> m_ranges;
    // Guarded by m_mutex until every range is counted.
    std::vector<QString> m_fieldNames;
    // Set with the first range's count, guarded by m_mutex until then.
    std::vector<ColumnKind> m_kinds;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex.
    QString m_sheetName;
    bool m_sheetChosen = false;
    int m_readsGiven = 0;         // the first ranges, whose reads went to the readers
    bool m_givingFailed = false;  // a read the readers could not take
    int m_counted = 0;
    int m_done = 0;
    int m_jobsOut = 0;  // given to the readers and not yet finished
    std::atomic<bool> m_stopping{false};
    bool m_stateLost = false;
};

}  // namespace vantrope
