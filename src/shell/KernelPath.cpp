/*
 * Makes a path absolute without changing which file the kernel would open. The path is split into
 * names, realpath resolves those up to the last "..", and the names after it are joined on as
 * written.
 */
#include "shell/KernelPath.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstdlib>

namespace vantrope {

namespace {

// The folder as the kernel reaches it, or the empty text when it cannot.
QString realFolder(const QString& folder) {
    // Given no buffer, realpath allocates the result itself, hence the free below.
    char* const resolved = ::realpath(QFile::encodeName(folder).constData(), nullptr);
    if (resolved == nullptr) {
        return {};
    }
    const QString name = QFile::decodeName(resolved);
    std::free(resolved);
    return name;
}

QString joined(const QString& folder, const QStringList& names) {
    QString path = folder;
    for (const QString& name : names) {
        // A folder of "/" already ends in the separator and must not get a second one.
        if (!path.endsWith(QLatin1Char('/'))) {
            path += QLatin1Char('/');
        }
        path += name;
    }
    return path.isEmpty() ? QStringLiteral("/") : path;
}

}  // namespace

QString kernelAbsolutePath(const QString& path) {
    if (path.isEmpty()) {
        return {};
    }
    const QString absolute =
        path.startsWith(QLatin1Char('/')) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    // A trailing slash asks for a folder; the kernel refuses a file named so, and so do we.
    const bool folderOnly = absolute.endsWith(QLatin1Char('/')) ||
                            absolute.endsWith(QLatin1String("/.")) ||
                            absolute.endsWith(QLatin1String("/.."));
    QStringList names;
    qsizetype lastUp = -1;
    for (const QString& name : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (name == QLatin1String(".")) {
            continue;
        }
        if (name == QLatin1String("..")) {
            // Taken before the name is added, so it is the index of the ".." itself: 2 for
            // /a/link/../b.
            lastUp = names.size();
        }
        names << name;
    }
    QString resolved;
    // With /a/link leading to /x/y, /a/link/../b becomes /x/b; cleaning the text would give /a/b.
    if (lastUp >= 0) {
        const QString upTo = realFolder(joined(QString(), names.mid(0, lastUp + 1)));
        if (!upTo.isEmpty()) {
            names = names.mid(lastUp + 1);
            resolved = joined(upTo, names);
        }
    }
    if (resolved.isEmpty()) {
        resolved = joined(QString(), names);
    }
    // The split dropped the trailing slash; it is put back.
    if (folderOnly && !resolved.endsWith(QLatin1Char('/'))) {
        resolved += QLatin1Char('/');
    }
    return resolved;
}

}  // namespace vantrope
