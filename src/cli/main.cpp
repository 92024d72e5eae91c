#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>

#include "cli/EndingSignals.h"
#include "cli/Exporter.h"
#include "core/BuildSettings.h"
#include "handoff/FileTarget.h"

int main(int argc, char** argv) {
    // First of all: the handlers are in place before any partial file can exist, and the
    // descriptors this program was given are told from those it opens itself.
    vantrope::noteInheritedDescriptors();
    vantrope::cli::removePartialFileOnEndingSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrope-export"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(vantrope::build::kVersion));

    QFile outFile;
    QFile errFile;
    if (!outFile.open(stdout, QIODevice::WriteOnly) ||
        !errFile.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        std::fputs("vantrope-export: cannot write to the standard streams\n", stderr);
        return vantrope::cli::kExitUsage;
    }
    QTextStream out(&outFile);
    QTextStream err(&errFile);
    const int code = vantrope::cli::runExporter(QCoreApplication::arguments(), out, err);
    out.flush();
    err.flush();
    return code;
}
