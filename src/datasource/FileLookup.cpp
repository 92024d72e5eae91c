/*
 * Decides by stat whether a path can be opened, then, on request, looks at it afresh through
 * QFileInfo to word the refusal.
 */
#include "datasource/FileLookup.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>

namespace vantrope {

bool FindOrdinaryFile(const QString& path) {
    // The file system would stop reading the name at a NUL and find another file.
    if (path.isEmpty() || path.contains(QChar(0))) {
        return false;
    }
    const QByteArray fileName = QFile::encodeName(path);
    struct stat info {};
    if (::stat(fileName.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    // Without a slash the index is -1, so the whole path is the name. The name tested is the one
    // given, not that of a link's target.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return !path.mid(slash + 1).startsWith(QLatin1Char('.'));
}

QString fileLookupFailure(const QString& path) {
    if (path.contains(QChar(0))) {
        return QStringLiteral(
            "The database path holds a NUL character, which no file name can "
            "hold.");
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        return QStringLiteral("There is no file named \"%1\".").arg(path);
    }
    // The order picks the message: a hidden folder is called a folder, and what passes every test,
    // such as a device, gets the last sentence.
    if (info.isDir()) {
        return QStringLiteral("\"%1\" is a folder, not a database file.").arg(path);
    }
    if (info.fileName().startsWith(QLatin1Char('.'))) {
        return QStringLiteral("\"%1\" is a hidden file; the program opens visible files only.")
            .arg(path);
    }
    return QStringLiteral("\"%1\" is not an ordinary file.").arg(path);
}

}  // namespace vantrope
