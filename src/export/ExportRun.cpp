#include "export/ExportRun.h"

#include <memory>
#include <optional>

#include "core/Yielder.h"
#include "datasource/Connection.h"
#include "datasource/ConnectionString.h"
#include "datasource/DatabasePathSource.h"
#include "datasource/ReadSession.h"
#include "datasource/Recordset.h"
#include "export/ExportPorts.h"
#include "export/ExportProcedure.h"
#include "export/OverlappingTables.h"
#include "export/QuerySheet.h"
#include "export/RangeReadPlanner.h"
#include "export/RunSheets.h"
#include "export/RunTexts.h"
#include "export/TableExport.h"
#include "spreadsheet/Application.h"
#include "spreadsheet/Workbook.h"
#include "spreadsheet/Worksheet.h"

namespace vantrope {

namespace {

// The run's start and end: the connection, the workbook and the list of tables; each table is
// a TableExport, and the tables that overlap give what they report in their order
// (OverlappingTables).
class ExportRun {
public:
    ExportRun(const ExportContext& context, bool& isExporting)
        : m_context(context),
          m_isExporting(isExporting),
          m_readers(context.rangeReading),
          m_overlap(context),
          m_steps(m_overlap.output()) {}

    void run() {
        m_steps.step(ExportStep::CreateConnection,
                     [&] { m_connection = m_context.dataAccess.createConnection(); });
        m_steps.step(ExportStep::CreateRecordset,
                     [&] { m_recordset = m_context.dataAccess.createRecordset(); });
        if (m_steps.test(ExportStep::IsExporting, [&] { return m_isExporting; })) {
            return;
        }
        m_steps.step(ExportStep::SetExporting, [&] { m_isExporting = true; });
        if (!m_steps.test(ExportStep::ListIsEmpty, [&] { return m_context.list.count() == 0; })) {
            exportTickedTables();
            m_readers.close();  // their read locks go before the workbook is written
            finish();
        }
        m_steps.step(ExportStep::ClearExporting, [&] { m_isExporting = false; });
    }

private:
    // Steps that need an object that could not be made or opened are left out: its failure
    // was reported once, and every later step on it would only repeat that cause.
    void exportTickedTables() {
        m_steps.step(ExportStep::BusyPointer,
                     [&] { m_context.window.setPointer(PointerState::Busy); });
        if (!openConnection() || m_recordset == nullptr) {
            return;  // no table can be read
        }
        m_steps.step(ExportStep::CreateApplication,
                     [&] { m_application = m_context.spreadsheets.createApplication(); });
        if (m_application == nullptr) {
            return;  // nowhere to write the tables
        }
        m_steps.step(ExportStep::AddWorkbook,
                     [&] { m_workbook = &m_application->workbooks().add(); });
        if (m_workbook == nullptr) {
            return;
        }
        cutWorkbookToOneSheet();
        m_steps.step(ExportStep::SetFirstSheet, [&] { m_sheets.firstSheet = true; });

        const int positions =
            m_steps.value<int>(ExportStep::CountListed, [&] { return m_context.list.count(); })
                .value_or(0);
        m_sheets.keepExportedNamesFree(m_context.list, positions);
        exportListedTables(positions);
        m_overlap.finishAll();
        if (m_context.querySheet && !stateLost()) {
            addQuerySheet(m_steps, m_sheets, *m_workbook, m_source, m_context.headerFilters);
        }
    }

    bool openConnection() {
        if (m_connection == nullptr) {
            return false;
        }
        m_steps.step(ExportStep::ConnectionMode,
                     [&] { m_connection->setMode(ConnectMode::ReadWrite); });
        // A count or a row that takes long (a slow or endless view) keeps the window live too.
        m_connection->setYielder(&m_context.yielder);
        return m_steps.step(ExportStep::OpenConnection, [&] {
            m_source.databasePath = m_context.databasePath.databasePath();
            m_connection->Open(BuildConnectionString(m_source.databasePath));
            // Every table of the run comes from the state the database is in now.
            m_session.emplace(*m_connection);
            m_source.readAt = QDateTime::currentDateTime();
        });
    }

    void cutWorkbookToOneSheet() {
        for (;;) {
            const auto count = m_steps.value<int>(ExportStep::CountSheets,
                                                  [&] { return m_workbook->worksheets().count(); });
            if (!count || *count <= 1) {
                return;
            }
            if (!m_steps.step(ExportStep::DeleteLastSheet,
                              [&] { m_workbook->worksheets().remove(*count); })) {
                return;  // the same deletion would fail again
            }
        }
    }

    // While a table read in ranges still reads, the run goes on with the next one.
    void exportListedTables(int positions) {
        const TableRun tables{m_context, *m_connection, *m_recordset, *m_workbook,
                              m_sheets,  m_overlap,     m_readers};
        for (int position = 1; position <= positions; ++position) {
            const std::optional<bool> ticked = m_steps.value<bool>(
                ExportStep::IsTicked, [&] { return m_context.list.isTicked(position); });
            if (ticked.value_or(true)) {  // a failed test enters its branch
                TableExport(tables, position).run();
            }
            if (stateLost()) {
                return;  // reported once; no later table could be read in the same state
            }
            if (!ticked && listEndsBefore(position)) {
                return;  // refilled shorter under the run: the later positions are gone too
            }
        }
    }

    // Whether a read met another program's change: what was read since may be of its new state.
    bool stateLost() const { return m_overlap.stateLost() || (m_session && m_session->lost()); }

    bool listEndsBefore(int position) const {
        try {
            return m_context.list.count() < position;
        } catch (...) {
            return true;  // a list that cannot say its length cannot give its entries either
        }
    }

    void finish() {
        if (m_workbook != nullptr) {
            m_steps.step(ExportStep::FitColumns,
                         [&] { m_workbook->activeSheet().autoFitColumns(); });
            // Every sheet that received a table is fitted the same way, not only the active one.
            for (Worksheet* sheet : m_sheets.written) {
                if (sheet != &m_workbook->activeSheet() &&
                    !m_steps.step(ExportStep::FitColumns, [&] { sheet->autoFitColumns(); })) {
                    break;  // the next ones would fail alike
                }
            }
        }
        if (m_application != nullptr) {
            // A workbook of two states is no export of the database: it replaces no file of the
            // user's and opens nowhere (the change was reported where it was met).
            m_steps.step(ExportStep::ShowApplication, [&] {
                if (stateLost()) {
                    m_overlap.output().showMessage(workbookWithheldText());
                } else {
                    m_application->setVisible(true);
                }
            });
        }
        m_steps.step(ExportStep::ResetShare, [&] { m_context.progress.setValue(0); });
        m_steps.step(ExportStep::ResetText,
                     [&] { m_context.progress.setText(restingProgressText()); });
        m_steps.step(ExportStep::DefaultPointer,
                     [&] { m_context.window.setPointer(PointerState::Default); });
        if (m_steps.test(ExportStep::RestoreWindow, [&] {
                return m_context.window.windowState() == WindowState::Minimised;
            })) {
            m_steps.step(ExportStep::RestoreWindow,
                         [&] { m_context.window.setWindowState(WindowState::Normal); });
        }
        m_steps.step(ExportStep::SayDone, [&] { m_overlap.output().showMessage(doneText()); });
        if (m_connection != nullptr &&
            m_steps.test(ExportStep::CloseConnection, [&] { return m_connection->state() != 0; })) {
            m_steps.step(ExportStep::CloseConnection, [&] { m_connection->Close(); });
        }
    }

    const ExportContext& m_context;
    bool& m_isExporting;
    std::unique_ptr<Connection> m_connection;
    std::optional<ReadSession> m_session;  // ends before the connection goes
    std::unique_ptr<Recordset> m_recordset;
    RangeReadPlanner m_readers;
    OverlappingTables m_overlap;  // its reading tables go before the readers
    ExportProcedure m_steps;
    RunSheets m_sheets;
    RunSource m_source;
    std::unique_ptr<Application> m_application;
    Workbook* m_workbook = nullptr;
};

}  // namespace

void runExport(const ExportContext& context, bool& isExporting) {
    ExportRun(context, isExporting).run();
}

}  // namespace vantrope
