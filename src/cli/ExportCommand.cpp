/*
 * Carries a checked request from the output target to the exit status. One command object runs its
 * steps in a fixed order: fix the output file, connect, list the tables, then either print them or
 * select the sheets, check them and export. The steps share the sheet list, the messages and the
 * hand-off prepared for the output file. A step that must stop the program before the export
 * throws CommandFailure, which passes through runRequest() to its caller. Failures reported along
 * the way do not stop it here; they turn the final status from 0 to 1.
 */
#include "cli/ExportCommand.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <memory>

#include "cli/ColumnChoices.h"
#include "cli/CommandFailure.h"
#include "cli/ConsoleMessages.h"
#include "cli/ConsoleProgress.h"
#include "cli/ExportRequest.h"
#include "cli/TableSelection.h"
#include "cli/WorkbookDestination.h"
#include "core/Error.h"
#include "core/HandOff.h"
#include "core/VisibleText.h"
#include "core/Yielder.h"
#include "datasource/ConnectionFailure.h"
#include "datasource/DatabasePathSource.h"
#include "datasource/SQLite.h"
#include "export/ExportPorts.h"
#include "export/ExportRun.h"
#include "export/SheetNaming.h"
#include "handoff/OutputTarget.h"
#include "handoff/SpreadsheetProgram.h"
#include "spreadsheet/SheetNameRules.h"
#include "xlsx/existing/ExistingWorkbook.h"
#include "xlsx/existing/ZipArchive.h"

namespace vantrope::cli {

namespace {

// Nobody minimises a terminal run, and there is no pointer to show.
class NoWindow final : public ExportWindow {
public:
    void setPointer(PointerState) override {}
    WindowState windowState() const override { return WindowState::Normal; }
    void setWindowState(WindowState) override {}
};

int terminalDescriptor(QTextStream& stream) {
    auto* file = qobject_cast<QFile*>(stream.device());
    // A stream without a device gives a null pointer, and a device that is not a file fails the
    // cast. Both end as -1, as does a file that is no terminal, and -1 turns the progress line
    // off.
    if (file == nullptr || file->handle() < 0 || isatty(file->handle()) != 1) {
        return -1;
    }
    return file->handle();
}

QString shownName(const QString& name) {
    return visibleText(name, Escape::ControlsAndBackslashes);
}

class ExportCommand {
public:
    // The request and both streams are kept by reference, so they must outlive the command. Quiet
    // passes -1 as the descriptor, which disables progress even on a terminal.
    ExportCommand(const ExportRequest& request, QTextStream& out, QTextStream& err)
        : m_request(request),
          m_out(out),
          m_err(err),
          m_progress(err, request.quiet ? -1 : terminalDescriptor(err)),
          m_messages(err, m_progress, request.quiet),
          m_pathSource(request.databasePath) {}

    // Later steps lean on earlier ones: the list must be filled before selectSheets() can tick
    // names in it, and the checks read those ticks. A listing stops before any sheet is selected.
    int run() {
        fixOutputFile();
        connect();
        AddTablesToSQLiteListbox(m_list, m_pathSource, m_messages);
        if (m_request.listing) {
            return printListing();
        }
        selectSheets();
        checkReadyToExport();
        return exportWorkbook();
    }

private:
    // Fixed before anything is read, so that a target that cannot be written costs no export,
    // and nothing renamed meanwhile moves it.
    void fixOutputFile() {
        if (!m_request.outputFile) {
            return;
        }
        if (m_request.extending) {
            fixWorkbookToExtend();
            return;
        }
        try {
            m_fileHandOff = fixOutputTarget(*m_request.outputFile, m_request.databasePath);
        } catch (const Error& error) {
            throw CommandFailure(error.description());
        }
    }

    // Read whole and judged before the database is, so that a workbook that cannot be extended
    // costs no export and stays as it is.
    void fixWorkbookToExtend() {
        const QString& file = *m_request.outputFile;
        ExtendedOutput output;
        try {
            output = fixExtendedOutput(file, m_request.databasePath,
                                       qint64(ZipArchive::kMaxArchiveBytes));
        } catch (const Error& error) {
            throw CommandFailure(error.description());
        }
        try {
            // Only the old workbook is moved out of output here; its hand-off stays there until
            // the workbook has been accepted.
            auto workbook = std::make_shared<ExistingWorkbook>(std::move(output.oldWorkbook));
            workbook->replaceSheets(namesInWorkbook(workbook->sheetNames()));
            // Held as const from here on, so the sheets to replace have to be settled before this
            // line.
            m_extending = std::move(workbook);
        } catch (const Error& error) {
            throw CommandFailure(QStringLiteral("The workbook \"%1\" cannot be added to: %2")
                                     .arg(visibleText(file), error.description()));
        }
        // Reached only when the workbook was read and each sheet to replace was found; a failure
        // above leaves m_fileHandOff empty.
        m_fileHandOff = std::move(output.handOff);
    }

    // The sheets --replace-sheet names, as the workbook spells them (names compare as sheet
    // names do).
    QStringList namesInWorkbook(const QStringList& sheets) const {
        QStringList names;
        for (const QString& asked : m_request.replacedSheets) {
            const auto found = std::find_if(sheets.begin(), sheets.end(), [&](const QString& name) {
                return sheetNameKey(name) == sheetNameKey(asked);
            });
            if (found == sheets.end()) {
                // Caught in fixWorkbookToExtend(), which puts its own words in front, hence the
                // lower-case start: The workbook "a.xlsx" cannot be added to: it has no sheet
                // "Data" to replace.
                throw Error(
                    QStringLiteral("it has no sheet \"%1\" to replace.").arg(shownName(asked)));
            }
            names << *found;
        }
        return names;
    }

    // Each sheet to replace needs a table or query of the export whose sheet takes its name:
    // the name its sheet is given first, cleaned and cut as the run names sheets.
    void checkReplacedSheetsExported() const {
        for (const QString& replaced : m_request.replacedSheets) {
            bool exported = false;
            // Positions run from 1 to count(), not from 0. A table that matches by name but is not
            // ticked does not count, so selectSheets() must have run before.
            for (int position = 1; position <= m_list.count(); ++position) {
                const QString sheet = numberedSheetName(sheetNameBase(m_list.text(position)), 0);
                exported = exported || (m_list.isTicked(position) &&
                                        sheetNameKey(sheet) == sheetNameKey(replaced));
            }
            if (!exported) {
                throw CommandFailure::usage(
                    QStringLiteral("--replace-sheet \"%1\": no table or query of the export is "
                                   "named so (name it with --table or --sql).")
                        .arg(shownName(replaced)));
            }
        }
    }

    void connect() const {
        // Without an exit code of its own this failure takes the default, kExitUsage (2). The
        // reason follows on a second line.
        if (const auto failure = connectionFailure(m_request.databasePath)) {
            throw CommandFailure(QStringLiteral("Could not connect.\n") + *failure);
        }
    }

    int printListing() {
        for (const QString& name : m_list.names()) {
            m_out << shownName(name) << '\n';
        }
        m_out.flush();
        // A failure reported while the tables were being listed still gives status 1 here, even
        // though names were printed.
        return exitStatus();
    }

    void selectSheets() {
        for (const QString& name : m_request.tables) {
            if (!m_list.tick(name)) {
                throw CommandFailure::usage(
                    QStringLiteral("The database has no table \"%1\" (--list shows them).")
                        .arg(shownName(name)));
            }
        }
        // Naming either a table or a query narrows the export: with one query and no table, no
        // table is ticked. All tables are taken only when neither was asked for.
        if (m_request.tables.isEmpty() && m_request.queries.isEmpty()) {
            m_list.tickAll();
        }
        // Queries come after the tables are ticked, so a query whose name is already taken is
        // refused here rather than renamed.
        for (const NamedQuery& named : m_request.queries) {
            if (!m_list.addQuery(named.name, named.query)) {
                throw CommandFailure::usage(QStringLiteral("The name \"%1\" is given to two "
                                                           "worksheets; name the query otherwise.")
                                                .arg(shownName(named.name)));
            }
        }
    }

    // These checks need the finished selection and come before the run creates anything. The first
    // one that fails decides the message and the status.
    void checkReadyToExport() {
        checkReplacedSheetsExported();
        if (const auto refusal = queryRefusal(m_request.databasePath, m_request.queries)) {
            throw CommandFailure(*refusal);
        }
        if (const auto unmet =
                chooseColumnKinds(m_request.databasePath, m_request.columnChoices, m_list)) {
            throw CommandFailure::usage(*unmet);
        }
        // Counted after the queries were added, so a database without tables can still be exported
        // through a query. The status is 3 here, not the default 2.
        if (m_list.count() == 0) {
            // The run would end at once, without a workbook: say so rather than leave no file.
            throw CommandFailure(
                QStringLiteral("The database has no tables; nothing was exported."),
                kExitNoWorkbook);
        }
        // An output file needs no spreadsheet program, so the search is made only without one. A
        // problem with the setting, if there is one, is told in place of the general advice.
        if (!m_request.outputFile && !findSpreadsheetProgram()) {
            // Checked before the run, so that the answer is this advice rather than a report.
            throw CommandFailure(
                spreadsheetSettingProblem().value_or(QString::fromLatin1(kNoSpreadsheetProgram)));
        }
    }

    // Moves the hand-off out of the command, so it can be called only once for each command.
    int exportWorkbook() {
        NoWindow window;
        NoYield yielder;
        DataAccessFactory dataAccess;
        ApplicationOptions options;
        options.dateFormats = m_request.dateFormats;
        options.extending = m_extending;
        WorkbookDestination destination(
            std::move(m_fileHandOff),
            [this](const QString& program) {
                m_messages.showMessage(
                    QStringLiteral("Started %1 with the workbook.").arg(program));
            },
            std::move(options));
        ExportContext context{m_list,  m_progress,   window,     m_messages,
                              yielder, m_pathSource, dataAccess, destination};
        context.headerFilters = m_request.headerFilters;
        context.querySheet = m_request.querySheet;
        bool isExporting = false;
        runExport(context, isExporting);
        // The run's idle text already clears the progress line; this covers a run that ended
        // without setting it, and does nothing when no line is showing.
        m_progress.endLine();
        // A missing workbook outranks reported failures: the status is 3 even if reports would
        // have made it 1.
        if (!destination.written()) {
            return kExitNoWorkbook;
        }
        if (m_request.outputFile && !m_request.quiet) {
            printWrittenFile(*m_request.outputFile);
        }
        return exitStatus();
    }

    // From "/data/in", "../out.xlsx" is shown as "/data/in/../out.xlsx"; an absolute path is shown
    // as given. Folding the ".." away could name a different folder when a link lies on the path.
    void printWrittenFile(const QString& outputFile) {
        // Made whole as the kernel did it: the working folder in front, nothing cleaned.
        const QString written = QDir::isRelativePath(outputFile)
                                    ? QDir::currentPath() + QLatin1Char('/') + outputFile
                                    : outputFile;
        m_err << "The workbook was written to \"" << visibleText(written) << "\".\n";
        m_err.flush();
    }

    int exitStatus() const { return m_messages.reported() ? kExitReported : kExitDone; }

    const ExportRequest& m_request;
    QTextStream& m_out;
    QTextStream& m_err;
    ConsoleProgress m_progress;
    ConsoleMessages m_messages;
    const FixedDatabasePath m_pathSource;
    TableSelection m_list;
    // Empty until fixOutputFile() has run, and still empty afterwards when the request names no
    // output file.
    std::unique_ptr<HandOff> m_fileHandOff;
    // Null unless the request extends a workbook.
    std::shared_ptr<const ExistingWorkbook> m_extending;
};

}  // namespace

int runRequest(const ExportRequest& request, QTextStream& out, QTextStream& err) {
    return ExportCommand(request, out, err).run();
}

}  // namespace vantrope::cli
