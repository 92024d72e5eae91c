#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "export/ExportPorts.h"

namespace vantrope {

class Connection;
class ReaderPool;
class TableInRanges;

// The run's reader connections: opened for the first table read in ranges, they read every
// later one too, and are not tried again once they could not be opened.
class RangeReadPlanner {
public:
    explicit RangeReadPlanner(const RangeReadSettings& setting);
    ~RangeReadPlanner();
    RangeReadPlanner(const RangeReadPlanner&) = delete;
    RangeReadPlanner& operator=(const RangeReadPlanner&) = delete;

    // The table's ranges, counted, wait() called meanwhile; null when the table is read on the
    // run's connection instead. quotedTable: its name as an SQL quoted identifier.
    std::unique_ptr<TableInRanges> open(Connection& connection, const QString& quotedTable,
                                        qint64 maxRows, const std::function<void()>& wait);
    // Their read transactions end (the workbook is written after). Every table read is done.
    void close();

private:
    RangeReadSettings m_setting;
    std::unique_ptr<ReaderPool> m_readers;
    bool m_failed = false;
};

}  // namespace vantrope
