/*
 * Opens its own SQLite connection and leaves an exclusive write transaction open on it until
 * destruction, which rolls it back and closes the handle.
 */
#include "DatabaseLock.h"

#include <sqlite3.h>
#include <QtGlobal>

namespace vantrope::test {

DatabaseLock::DatabaseLock(const QString& path) {
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        qWarning("cannot open %s to lock it: %s", qPrintable(path), sqlite3_errmsg(m_db));
        return;
    }
    char* message = nullptr;
    // In WAL mode readers would carry on despite BEGIN EXCLUSIVE, so the journal mode is switched
    // first, outside the transaction.
    m_held = sqlite3_exec(m_db,
                          "PRAGMA journal_mode = delete; BEGIN EXCLUSIVE; "
                          "CREATE TABLE lock_holder_was_here(a);",
                          nullptr, nullptr, &message) == SQLITE_OK;
    if (!m_held) {
        qWarning("cannot lock %s: %s", qPrintable(path), message);
    }
    sqlite3_free(message);
}

DatabaseLock::~DatabaseLock() {
    if (m_held) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close(m_db);
}

}  // namespace vantrope::test
