#include "cli/Exporter.h"

#include <unistd.h>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <optional>

#include "cli/ConsoleMessages.h"
#include "cli/ConsoleProgress.h"
#include "cli/NamedQueries.h"
#include "cli/TableSelection.h"
#include "cli/WorkbookDestination.h"
#include "core/BuildSettings.h"
#include "core/Error.h"
#include "core/VisibleText.h"
#include "core/Yielder.h"
#include "datasource/ConnectionFailure.h"
#include "datasource/DatabasePathSource.h"
#include "datasource/SQLite.h"
#include "export/ExportPorts.h"
#include "export/ExportRun.h"
#include "handoff/OutputTarget.h"
#include "handoff/SpreadsheetProgram.h"

namespace vantrope::cli {

namespace {

// Nobody minimises a terminal run, and there is no pointer to show.
class NoWindow final : public ExportWindow {
public:
    void setPointer(PointerState) override {}
    WindowState windowState() const override { return WindowState::Normal; }
    void setWindowState(WindowState) override {}
};

// Errors name the program first, as Unix tools do.
void printError(QTextStream& err, const QString& message) {
    err << kProgramName << ": " << visibleText(message, Escape::ControlsButLines) << '\n';
    err.flush();
}

int usageError(QTextStream& err, const QString& message) {
    printError(err, message);
    err << "Try '" << kProgramName << " --help' for more information.\n";
    err.flush();
    return kExitUsage;
}

int couldNotConnect(QTextStream& err, const QString& reason) {
    printError(err, QStringLiteral("Could not connect.\n") + reason);
    return kExitUsage;
}

int terminalDescriptor(QTextStream& stream) {
    auto* file = qobject_cast<QFile*>(stream.device());
    if (file == nullptr || file->handle() < 0 || isatty(file->handle()) != 1) {
        return -1;
    }
    return file->handle();
}

QString helpText(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    // Qt names the running executable there; a test runner or a symlink is not our name.
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    text.replace(0, lineEnd, QStringLiteral("Usage: %1 [options] DATABASE").arg(kProgramName));
    text += QStringLiteral(
        "\nWithout --table every table is exported, unless queries are given. The\n"
        "worksheets follow the database's table order, then the queries in the order\n"
        "given, each new one added before the previous one, so the tabs read from the last\n"
        "back to the first.\n"
        "\nExit status: 0 done; 1 a step failed and was reported (the export went on,\n"
        "the workbook holds everything else); 2 a usage error (a query refused among\n"
        "them), the database does not open, or the output file cannot be written\n"
        "(checked before anything is read); 3 no workbook was written or handed over\n"
        "(among others because another program changed the database while it was read),\n"
        "and the output file stayed as it was. A signal ends the program, and leaves the\n"
        "output file as it was, until the new workbook is renamed into its place; from then\n"
        "on the export finishes and gives its own status.\n");
    return text;
}

// --sql and --sql-file in the order they were given, each file's queries in its own order.
QList<NamedQuery> queriesInGivenOrder(const QCommandLineParser& parser,
                                      const QCommandLineOption& sqlOption,
                                      const QCommandLineOption& sqlFileOption) {
    const QStringList texts = parser.values(sqlOption);
    const QStringList files = parser.values(sqlFileOption);
    qsizetype nextText = 0;
    qsizetype nextFile = 0;
    QList<NamedQuery> queries;
    for (const QString& option : parser.optionNames()) {
        if (option == sqlOption.names().constFirst()) {
            queries << parseNamedQuery(texts.at(nextText++));
        } else if (option == sqlFileOption.names().constFirst()) {
            queries << readQueryFile(files.at(nextFile++));
        }
    }
    return queries;
}

}  // namespace

int runExporter(const QStringList& args, QTextStream& out, QTextStream& err) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Copies the tables of an SQLite database into a new .xlsx workbook, one\n"
                       "worksheet a table, and opens it in the spreadsheet program or writes it\n"
                       "to a file. The database is only read."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help and stop."));
    const QCommandLineOption versionOption(QStringLiteral("version"),
                                           QStringLiteral("Show the version and stop."));
    const QCommandLineOption listOption(
        {QStringLiteral("l"), QStringLiteral("list")},
        QStringLiteral("Print the database's tables, one a line, in the order they are "
                       "exported, and stop. Control characters and backslashes in names are "
                       "shown as escapes (\\e, \\n, \\\\)."));
    const QCommandLineOption tableOption(
        {QStringLiteral("t"), QStringLiteral("table")},
        QStringLiteral("Export the table NAME (repeatable; default: every table)."),
        QStringLiteral("NAME"));
    const QCommandLineOption sqlOption(
        QStringLiteral("sql"),
        QStringLiteral("Export the rows of QUERY to a worksheet named NAME, as a table's "
                       "(repeatable; in the order given, after the tables of --table, or "
                       "instead of every table without it). A query only reads: one "
                       "statement, no parameters, no ATTACH, no PRAGMA that sets a value."),
        QStringLiteral("NAME=QUERY"));
    const QCommandLineOption sqlFileOption(
        QStringLiteral("sql-file"),
        QStringLiteral("Export the queries of FILE as --sql does: each starts on a line of its "
                       "own as NAME=QUERY, a line that starts with a blank goes on with the "
                       "query above it, and empty lines and lines starting with # are skipped."),
        QStringLiteral("FILE"));
    const QCommandLineOption noFilterOption(
        QStringLiteral("no-filter"),
        QStringLiteral("Give the header rows no filter buttons (by default each sheet's header "
                       "filters and sorts the rows below it)."));
    const QCommandLineOption outputOption(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Write the workbook to FILE.xlsx; an existing file is replaced only "
                       "once the new one is complete, and keeps its permissions, access list "
                       "and attributes. A link is followed as the kernel follows it (not one "
                       "of another user in a sticky folder open to all); a device or named "
                       "pipe is written into, /dev/stdout at its offset."),
        QStringLiteral("FILE.xlsx"));
    const QCommandLineOption openOption(
        QStringLiteral("open"),
        QStringLiteral("Open the workbook, unsaved, in the spreadsheet program (the default)."));
    const QCommandLineOption quietOption({QStringLiteral("q"), QStringLiteral("quiet")},
                                         QStringLiteral("Print nothing but errors."));
    parser.addOptions({helpOption, versionOption, listOption, tableOption, sqlOption, sqlFileOption,
                       noFilterOption, outputOption, openOption, quietOption});
    parser.addPositionalArgument(QStringLiteral("DATABASE"),
                                 QStringLiteral("The SQLite database file."));

    if (!parser.parse(args)) {
        return usageError(err, parser.errorText());
    }
    if (parser.isSet(helpOption)) {
        out << helpText(parser);
        out.flush();
        return kExitDone;
    }
    if (parser.isSet(versionOption)) {
        out << kProgramName << ' ' << build::kVersion << '\n';
        out.flush();
        return kExitDone;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        return usageError(err, QStringLiteral("Name the database file to export."));
    }
    if (positional.size() > 1) {
        return usageError(err, QStringLiteral("Name one database file only; also given: %1")
                                   .arg(positional.mid(1).join(QLatin1Char(' '))));
    }
    const bool listing = parser.isSet(listOption);
    if (listing &&
        (parser.isSet(tableOption) || parser.isSet(sqlOption) || parser.isSet(sqlFileOption) ||
         parser.isSet(outputOption) || parser.isSet(openOption))) {
        return usageError(err, QStringLiteral("--list cannot be combined with --table, --sql, "
                                              "--sql-file, --output or --open."));
    }
    if (parser.isSet(outputOption) && parser.isSet(openOption)) {
        return usageError(err, QStringLiteral("--output and --open cannot be used together."));
    }
    std::optional<QString> outputFile;
    if (parser.isSet(outputOption)) {
        const QStringList outputs = parser.values(outputOption);
        if (outputs.size() > 1) {
            return usageError(err, QStringLiteral("Name one output file only."));
        }
        if (outputs.constFirst().isEmpty()) {
            return usageError(err, QStringLiteral("The output file name is empty."));
        }
        // As given: the kernel, not the text, decides where ".." and links lead.
        outputFile = outputs.constFirst();
    }
    QList<NamedQuery> queries;
    try {
        queries = queriesInGivenOrder(parser, sqlOption, sqlFileOption);
    } catch (const Error& error) {
        return usageError(err, error.description());
    }
    const bool quiet = parser.isSet(quietOption);

    const QString databasePath = positional.constFirst();
    std::unique_ptr<HandOff> fileHandOff;
    if (outputFile) {
        // Fixed before anything is read, so that a target that cannot be written costs no
        // export, and nothing renamed meanwhile moves it.
        try {
            fileHandOff = fixOutputTarget(*outputFile, databasePath);
        } catch (const Error& error) {
            printError(err, error.description());
            return kExitUsage;
        }
    }
    if (const auto failure = connectionFailure(databasePath)) {
        return couldNotConnect(err, *failure);
    }

    ConsoleProgress progress(err, quiet ? -1 : terminalDescriptor(err));
    ConsoleMessages messages(err, progress, quiet);
    const FixedDatabasePath pathSource(databasePath);
    TableSelection list;
    AddTablesToSQLiteListbox(list, pathSource, messages);

    if (listing) {
        for (const QString& name : list.names()) {
            out << visibleText(name, Escape::ControlsAndBackslashes) << '\n';
        }
        out.flush();
        return messages.reported() ? kExitReported : kExitDone;
    }

    if (parser.isSet(tableOption)) {
        for (const QString& name : parser.values(tableOption)) {
            if (!list.tick(name)) {
                return usageError(
                    err, QStringLiteral("The database has no table \"%1\" (--list shows them).")
                             .arg(visibleText(name, Escape::ControlsAndBackslashes)));
            }
        }
    } else if (queries.isEmpty()) {
        list.tickAll();
    }
    for (const NamedQuery& named : queries) {
        if (!list.addQuery(named.name, named.query)) {
            return usageError(err,
                              QStringLiteral("The name \"%1\" is given to two worksheets; "
                                             "name the query otherwise.")
                                  .arg(visibleText(named.name, Escape::ControlsAndBackslashes)));
        }
    }
    if (const auto refusal = queryRefusal(databasePath, queries)) {
        printError(err, *refusal);
        return kExitUsage;
    }
    if (list.count() == 0) {
        // The run would end at once, without a workbook: say so rather than leave no file.
        printError(err, QStringLiteral("The database has no tables; nothing was exported."));
        return kExitNoWorkbook;
    }
    if (!outputFile && !findSpreadsheetProgram()) {
        // Checked before the run, so that the answer is this advice rather than a report.
        printError(
            err, spreadsheetSettingProblem().value_or(QString::fromLatin1(kNoSpreadsheetProgram)));
        return kExitUsage;
    }

    NoWindow window;
    NoYield yielder;
    DataAccessFactory dataAccess;
    WorkbookDestination destination(std::move(fileHandOff), [&messages](const QString& program) {
        messages.showMessage(QStringLiteral("Started %1 with the workbook.").arg(program));
    });
    ExportContext context{list,    progress,   window,     messages,
                          yielder, pathSource, dataAccess, destination};
    context.headerFilters = !parser.isSet(noFilterOption);
    bool isExporting = false;
    runExport(context, isExporting);
    progress.endLine();
    if (outputFile && destination.written() && !quiet) {
        // Made whole as the kernel did it: the working folder in front, nothing cleaned.
        const QString written = QDir::isRelativePath(*outputFile)
                                    ? QDir::currentPath() + QLatin1Char('/') + *outputFile
                                    : *outputFile;
        err << "The workbook was written to \"" << visibleText(written) << "\".\n";
        err.flush();
    }
    if (!destination.written()) {
        return kExitNoWorkbook;
    }
    return messages.reported() ? kExitReported : kExitDone;
}

}  // namespace vantrope::cli
