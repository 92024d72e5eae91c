#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace vantrope::test {

// What the user sees when a typed path goes through each way into the database.

struct ListingOutcome {
    QStringList tables;
    QStringList reports;  // "path@line: description"
};
ListingOutcome runListing(const QString& typed);

struct ExportOutcome {
    QStringList reports;   // "path@line: description"
    QStringList messages;  // plain messages ("Done.")
    QJsonObject workbook;  // as openpyxl reads it; empty when none was written
    bool isExporting = true;
};
// pauseEvery: sleep a millisecond at every so many yields (0: never), so that another process
// gets to write while a table is read.
ExportOutcome runExport(const QString& typed, const QStringList& ticked, int pauseEvery = 0);

struct ProcessOutcome {
    int code = -1;  // -1: it did not end by itself
    QString out;
    QString err;
};
QString exporterPath();  // the built vantrope-export

// vantrope-export ARGS (program: a copy of it), optionally as another user (uid and gid
// 65534, through setpriv).
ProcessOutcome runExporterProcess(const QStringList& args, bool unprivileged = false,
                                  const QString& program = exporterPath());
// Whether program (a copy of vantrope-export) runs as uid 65534 here: it needs root, setpriv,
// and a program and folders that user can reach.
bool canRunUnprivileged(const QString& program);

}  // namespace vantrope::test
