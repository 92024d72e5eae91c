#include "export/OverlappingTables.h"

#include <algorithm>

#include "core/Yielder.h"
#include "export/ExportPorts.h"
#include "export/ExportProcedure.h"
#include "export/RunTexts.h"
#include "export/TableInRanges.h"

namespace vantrope {

namespace {

// How often the run looks at the ranges of a table read in ranges, between its yields.
constexpr int kRangeProgressMs = 10;
// Tables whose ranges read while the run goes on: enough that a range that takes long does not
// hold up the next tables' start.
constexpr std::size_t kMostReadingTables = 3;

}  // namespace

struct OverlappingTables::ReadingTable {
    std::unique_ptr<TableInRanges> ranges;
    Worksheet& sheet;
    QString name;  // as listed: the bar and the reports name it so
    qint64 rowCount;
};

OverlappingTables::OverlappingTables(const ExportContext& context)
    : m_context(context), m_output(context.messages) {}

OverlappingTables::~OverlappingTables() = default;

void OverlappingTables::add(std::unique_ptr<TableInRanges> ranges, Worksheet& sheet,
                            const QString& name, qint64 rowCount) {
    if (m_stateLost) {
        return;  // not read on
    }
    m_reading.push_back(
        std::unique_ptr<ReadingTable>(new ReadingTable{std::move(ranges), sheet, name, rowCount}));
    m_output.hold();
    while (!m_reading.empty() &&
           (m_reading.size() > kMostReadingTables || m_reading.front()->ranges->waitFor(0))) {
        finishOldest();
    }
}

void OverlappingTables::waitWhileReading(ExportProcedure& steps) {
    m_context.yielder.waiting();
    showProgress();  // shown by the yield that follows
    steps.step(ExportStep::YieldBeforeRow, [&] { m_context.yielder.yield(); });
}

void OverlappingTables::showProgress() {
    if (m_reading.empty() || !m_context.progress.wantsText()) {
        return;
    }
    const ReadingTable& table = *m_reading.front();
    const qint64 done = std::max<qint64>(table.ranges->rowsDone(), 1);
    m_output.inTurn([&] {
        ExportProcedure steps(m_output);
        steps.setPlace([&] { return placeText(table.name, false, 0); });
        steps.step(ExportStep::ShowRow, [&] {
            m_context.progress.setText(rowText(table.name, done, std::max(table.rowCount, done)));
        });
    });
}

void OverlappingTables::finishAll() {
    while (!m_reading.empty()) {
        finishOldest();
    }
}

// Waits for the oldest reading table's ranges, joins them and gives their reports; then what
// the next table's steps held meanwhile.
void OverlappingTables::finishOldest() {
    ReadingTable& table = *m_reading.front();
    m_output.inTurn([&] {
        ExportProcedure steps(m_output);
        steps.setPlace([&] { return placeText(table.name, false, 0); });
        while (!table.ranges->waitFor(kRangeProgressMs)) {
            waitWhileReading(steps);
        }
        std::vector<QString> reports;
        // A full store is found, and said, by the next table itself.
        steps.partOf(ExportStep::WriteDataCell, [&] { reports = table.ranges->join(table.sheet); });
        for (const QString& report : reports) {
            m_output.showErrorReport(report);
        }
    });
    if (table.ranges->stateLost()) {
        m_stateLost = true;
        m_reading.clear();
        m_output.discard();
        return;
    }
    m_reading.pop_front();
    m_output.release();
}

}  // namespace vantrope
