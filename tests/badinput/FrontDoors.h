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
// vantrope-export ARGS, optionally as another user ("setpriv" to uid/gid 65534).
ProcessOutcome runExporterProcess(const QStringList& args, bool unprivileged = false,
                                  int timeoutMs = 60'000);
QString exporterPath();

// Whether a child can run as nobody here (we may be root in a container without setpriv).
bool canRunUnprivileged();

}  // namespace vantrope::test
