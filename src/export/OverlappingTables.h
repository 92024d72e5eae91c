#pragma once

#include <QString>
#include <deque>
#include <memory>

#include "export/HeldOutput.h"

namespace vantrope {

struct ExportContext;
class ExportProcedure;
class TableInRanges;
class Worksheet;

// The tables whose ranges read while the run goes on with the next ones, and the order in which
// the user sees what every table gives: the only owner of that order. Every step of the run
// reports through output(); what a table's steps give while tables before it read waits until
// those have given their reports, so that the user sees what reading the tables one after the
// other would show.
class OverlappingTables {
public:
    explicit OverlappingTables(const ExportContext& context);
    // Ends the tables that still read, unreported.
    ~OverlappingTables();
    OverlappingTables(const OverlappingTables&) = delete;
    OverlappingTables& operator=(const OverlappingTables&) = delete;

    // Where every step reports.
    MessageSink& output() { return m_output; }
    // Runs show now, or in its turn while a table before reads; what it gives is shown then.
    void whenShown(std::function<void()> show) { m_output.whenShown(std::move(show)); }

    // The table, named as listed, reads in ranges into sheet from now on. The tables before
    // that are done give their reports, the oldest is waited for only when too many read.
    void add(std::unique_ptr<TableInRanges> ranges, Worksheet& sheet, const QString& name,
             qint64 rowCount);
    // The oldest reading table's progress, while the run waits for it or for another table's
    // counts.
    void showProgress();
    // One turn of waiting for the tables that read: the page stays live, shows the progress, and
    // the yield is the run's step under the caller's place.
    void waitWhileReading(ExportProcedure& steps);
    // Waits for every reading table, oldest first, and gives its reports.
    void finishAll();
    // Whether a table's ranges met another program's change. Read row by row, the run would
    // have stopped there: that table's reports end with the one report of it, and the tables
    // after it, read or reading, give nothing more and are not read on.
    bool stateLost() const { return m_stateLost; }

private:
    struct ReadingTable;
    void finishOldest();

    const ExportContext& m_context;
    HeldOutput m_output;
    std::deque<std::unique_ptr<ReadingTable>> m_reading;  // oldest first
    bool m_stateLost = false;
};

}  // namespace vantrope
