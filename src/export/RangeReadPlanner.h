#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "export/ColumnKinds.h"
#include "export/ExportPorts.h"

namespace vantrope {

class Connection;
class ReaderPool;
class TableInRanges;
class Workbook;

// The run's reader connections: opened for the first table read in ranges, they read every
// later one too, and are not tried again once they could not be opened.
class RangeReadPlanner {
public:
    explicit RangeReadPlanner(const RangeReadSettings& setting);
    ~RangeReadPlanner();
    RangeReadPlanner(const RangeReadPlanner&) = delete;
    RangeReadPlanner& operator=(const RangeReadPlanner&) = delete;

    // The table's ranges, counted, reading into the workbook's rows from the sheet's firstRow on
    // (see TableInRanges::open), wait() called meanwhile; null when the table is read on the
    // run's connection instead. quotedTable: its name as an SQL quoted identifier; placeName: as
    // its reports name it.
    std::unique_ptr<TableInRanges> open(Connection& connection, Workbook& workbook,
                                        const QString& quotedTable, const QString& placeName,
                                        int firstRow, qint64 maxRows,
                                        const ColumnKindChoices& kindChoices,
                                        const std::function<void()>& wait);
    // Their read transactions end (the workbook is written after). Every table read is done.
    void close();

private:
    RangeReadSettings m_setting;
    std::unique_ptr<ReaderPool> m_readers;
    bool m_failed = false;
};

}  // namespace vantrope
