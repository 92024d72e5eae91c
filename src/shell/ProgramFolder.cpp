/*
 * Holds one process-wide folder override; while it is empty the folder comes from Qt, which needs
 * the application object to exist by then.
 */
#include "shell/ProgramFolder.h"

#include <QCoreApplication>

namespace vantrope {

namespace {
QString& overridden() {
    static QString folder;
    return folder;
}
}  // namespace

QString ProgramFolder() {
    return overridden().isEmpty() ? QCoreApplication::applicationDirPath() : overridden();
}

QString programFile(const QString& relativePath) {
    return ProgramFolder() + QLatin1Char('/') + relativePath;
}

void setProgramFolder(const QString& folder) {
    overridden() = folder;
}

}  // namespace vantrope
