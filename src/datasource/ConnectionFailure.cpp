/*
 * Turns a database path into either nothing or a sentence for the user. The file lookup comes
 * first, so a path it refuses gets its own wording; only a path that passes is tried with a real
 * Connection, whose destructor closes it again on return.
 */
#include "datasource/ConnectionFailure.h"

#include <QFileInfo>

#include "core/Procedure.h"
#include "datasource/Connection.h"
#include "datasource/ConnectionString.h"
#include "datasource/SQLite.h"

namespace vantrope {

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
    if (info.isDir()) {
        return QStringLiteral("\"%1\" is a folder, not a database file.").arg(path);
    }
    if (info.fileName().startsWith(QLatin1Char('.'))) {
        return QStringLiteral("\"%1\" is a hidden file; the program opens visible files only.")
            .arg(path);
    }
    // What is left exists, is no folder and has no leading dot.
    return QStringLiteral("\"%1\" is not an ordinary file.").arg(path);
}

std::optional<QString> connectionFailure(const QString& databasePath,
                                         const std::function<void()>& beforeOpening) {
    try {
        if (!FindOrdinaryFile(databasePath)) {
            return fileLookupFailure(databasePath);
        }
        if (beforeOpening) {
            beforeOpening();
        }
        Connection connection;
        connection.Open(BuildConnectionString(databasePath));
        return std::nullopt;
    } catch (...) {
        // Exceptions from the lookup and from beforeOpening end here too, not only those from
        // Open.
        return describeCurrentException();
    }
}

}  // namespace vantrope
