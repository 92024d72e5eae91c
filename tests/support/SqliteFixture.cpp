/*
 * Makes SQLite files from SQL text and reads files back as bytes for the tests.
 */
#include "SqliteFixture.h"

#include <sqlite3.h>
#include <QFile>
#include <QtTest>

namespace vantrope::test {

bool createDatabase(const QString& path, const QString& sql) {
    // An old file would keep its tables and could make the CREATE statements fail.
    QFile::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        qWarning("cannot create %s: %s", qPrintable(path), sqlite3_errmsg(db));
        // SQLite hands out a handle even when opening fails, so it is closed here too.
        sqlite3_close(db);
        return false;
    }
    char* message = nullptr;
    const bool ok =
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok) {
        qWarning("SQL failed in %s: %s", qPrintable(path), message);
    }
    sqlite3_free(message);
    sqlite3_close(db);
    return ok;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable file and an empty one both give an empty array.
        return {};
    }
    return file.readAll();
}

}  // namespace vantrope::test
