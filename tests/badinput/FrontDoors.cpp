#include "FrontDoors.h"

#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "ExportFakes.h"
#include "RecordingMessageSink.h"
#include "TestPaths.h"
#include "WorkbookReader.h"
#include "datasource/DatabasePathSource.h"
#include "datasource/SQLite.h"
#include "datasource/TableListTarget.h"
#include "export/ExportRun.h"

namespace vantrope::test {

namespace {

class NamesList final : public TableListTarget {
public:
    void clear() override { names.clear(); }
    void addItem(const QString& text) override { names << text; }
    QStringList names;
};

}  // namespace

ListingOutcome runListing(const QString& typed) {
    NamesList list;
    // A listing that fails without clearing the list shows this name in its outcome.
    list.names << QStringLiteral("left over from before");
    RecordingMessageSink sink;
    AddTablesToSQLiteListbox(list, FixedDatabasePath(typed), sink);
    return {list.names, sink.reportSummaries()};
}

ExportOutcome runExport(const QString& typed, const QStringList& ticked, int pauseEvery) {
    QTemporaryDir out;
    FakeTableList list;
    for (const QString& name : ticked) {
        list.entries.append({name, true, std::nullopt, {}});
    }
    RecordingProgress progress;
    progress.textWanted = false;  // a text per cell of 2,000 columns is only slow
    FakeWindow window;
    RecordingMessageSink sink;
    ScriptedYielder yielder;
    // Zero must not reach the modulo below. With pauseEvery 50, yields 50, 100, 150 and so on
    // sleep.
    if (pauseEvery > 0) {
        yielder.onYield = [pauseEvery](int count) {
            if (count % pauseEvery == 0) {
                QThread::msleep(1);
            }
        };
    }
    const FixedDatabasePath path(typed);
    DataAccessFactory dataAccess;
    FileSpreadsheetFactory spreadsheets(out.path());
    ExportContext context{list, progress, window, sink, yielder, path, dataAccess, spreadsheets};
    bool isExporting = false;
    runExport(context, isExporting);

    ExportOutcome outcome;
    outcome.reports = sink.reportSummaries();
    outcome.messages = sink.messages;
    outcome.isExporting = isExporting;
    // Read before returning, since the temporary folder goes with out. With no file, workbook
    // stays an empty object.
    if (!spreadsheets.written.isEmpty() && QFile::exists(spreadsheets.written.last())) {
        outcome.workbook = readWorkbook(spreadsheets.written.last());
    }
    return outcome;
}

QString exporterPath() {
    return QString::fromUtf8(kBinDir) + QStringLiteral("/vantrope-export");
}

bool canRunUnprivileged(const QString& program) {
    if (::geteuid() != 0) {
        return false;  // we are somebody already; a second user cannot be made
    }
    // A missing setpriv gives code -1, and a program that uid 65534 cannot execute gives setpriv's
    // own nonzero code; both mean no.
    return runExporterProcess({QStringLiteral("--version")}, true, program).code == 0;
}

ProcessOutcome runExporterProcess(const QStringList& args, bool unprivileged,
                                  const QString& program) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL outranks the other locale variables, so the output does not vary with the caller's
    // locale and decodes as UTF-8 below.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    if (unprivileged) {
        // setpriv replaces itself with the program, so the exit code is the program's own. Without
        // --clear-groups the child would keep root's supplementary groups.
        process.start(QStringLiteral("setpriv"),
                      QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                  QStringLiteral("--clear-groups"), program} +
                          args);
    } else {
        process.start(program, args);
    }
    ProcessOutcome outcome;
    // A failed start, a crash and a run past 60 seconds all leave code at -1; output written until
    // then is still returned.
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit) {
        qWarning("vantrope-export did not end by itself: %s", qPrintable(process.errorString()));
        process.kill();
        process.waitForFinished(5'000);
    } else {
        outcome.code = process.exitCode();
    }
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

}  // namespace vantrope::test
