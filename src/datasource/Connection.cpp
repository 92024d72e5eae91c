/*
 * Opens one database file and lets the record sets open on it share one read transaction. Outside
 * a session the first attach() begins it and the last detach() ends it; beginSession() holds it
 * open across record sets until endSession(). ownsReadTransaction tells the two apart: while it is
 * set, the last record set to go ends the transaction. lastErrorDescription() words SQLite's
 * failures for the callers.
 */
#include "datasource/Connection.h"

#include <sqlite3.h>

#include <QFile>

#include "core/Error.h"
#include "datasource/ConnectionImpl.h"
#include "datasource/ConnectionString.h"
#include "datasource/DatabaseFileChecks.h"
#include "datasource/SQLiteLibrary.h"

namespace vantrope {

void ConnectionImpl::attach(RecordsetImpl& recordset) {
    // The handle may be exchanged only while nothing reads through it: a record set already open,
    // or a session, would lose its snapshot.
    if (openRecordsets.empty() && !sessionOpen) {
        reopenIfWritten();
    }
    // Inside a session autocommit is already off, so the record set joins that transaction and
    // ownsReadTransaction stays false.
    if (openRecordsets.empty() && sqlite3_get_autocommit(db) != 0) {
        walIndexAtBegin = mode == ReadMode::Shared ? walIndexHeader(db) : QByteArray();
        if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
            throwLastError();
        }
        ownsReadTransaction = true;
    }
    openRecordsets.push_back(&recordset);
    recordset.connection = this;
}

// During a session the flag is false, so the transaction outlives its last record set and the next
// one reads the same snapshot.
void ConnectionImpl::detach(RecordsetImpl& recordset) noexcept {
    std::erase(openRecordsets, &recordset);
    recordset.connection = nullptr;
    if (openRecordsets.empty() && ownsReadTransaction) {
        endReadTransaction();
    }
}

void ConnectionImpl::endReadTransaction() noexcept {
    ownsReadTransaction = false;
    // Nothing was written: ending the read can only fail when SQLite has ended it already.
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK &&
        sqlite3_get_autocommit(db) == 0) {
        // The transaction is still open after the failed COMMIT; left so, autocommit would stay
        // off and the next beginSession() would refuse.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void ConnectionImpl::beginSession() {
    if (db == nullptr) {
        throw Error(QStringLiteral("The connection is not open."));
    }
    if (sessionOpen || !openRecordsets.empty() || sqlite3_get_autocommit(db) == 0) {
        throw Error(QStringLiteral("The connection is reading already."));
    }
    // The last moment a handle may be exchanged for one that sees the writers come meanwhile.
    reopenIfWritten();
    snapshotLost = false;
    walIndexAtBegin = mode == ReadMode::Shared ? walIndexHeader(db) : QByteArray();
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        throwLastError();
    }
    // BEGIN takes nothing yet: the first read fixes the snapshot (a WAL read mark, or the shared
    // lock of a rollback journal).
    if (sqlite3_exec(db, "SELECT count(*) FROM main.sqlite_master", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        // Read before the ROLLBACK, which replaces the handle's error message with its own.
        const QString description = lastErrorDescription();
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw Error(description);
    }
    sessionOpen = true;
}

void ConnectionImpl::endSession() noexcept {
    if (!sessionOpen) {
        return;
    }
    sessionOpen = false;
    // A record set still open ends the transaction when it closes.
    ownsReadTransaction = true;
    if (openRecordsets.empty()) {
        endReadTransaction();
    }
}

void ConnectionImpl::close() noexcept {
    // Relies on each close() taking its record set off the list through detach(); otherwise the
    // loop would not end.
    while (!openRecordsets.empty()) {
        openRecordsets.back()->close();
    }
    sessionOpen = false;
    ownsReadTransaction = false;
    // Ends a session's transaction too, which no COMMIT has closed. A null handle is ignored, so
    // the destructor may come here for a connection never opened or closed already.
    sqlite3_close_v2(db);
    db = nullptr;
}

void ConnectionImpl::throwLastError() const {
    throw Error(lastErrorDescription());
}

QString ConnectionImpl::lastErrorDescription() const {
    // Damage that a program we cannot see caused is not damage of the database.
    if (filesChangedUnseen()) {
        // Building this text also sets snapshotLost, which lostState() returns.
        return changedWhileReadDescription();
    }
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    // SQLite's text for any refusal of the guard; its own says why.
    if (!refusal.isEmpty() && message.startsWith(QLatin1String("not authorized"))) {
        return refusal;
    }
    if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_NOMEM) {
        return sqliteOutOfMemoryDescription();
    }
    // The low byte is the primary code, so the extended kinds match too: SQLITE_BUSY_RECOVERY is
    // 261, and 261 & 0xff gives 5, SQLITE_BUSY.
    if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_BUSY) {
        return QStringLiteral(
                   "The database is locked by another program, which did not let go "
                   "within %1 ms (%2).")
            .arg(timeoutMs)
            .arg(message);
    }
    // Compared whole, because the advice about the journal fits this one kind of SQLITE_READONLY.
    if (sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK) {
        return QStringLiteral(
                   "The database was left half written by a program that stopped "
                   "before it had finished; its -journal file holds what puts it "
                   "back. Open it once with a program that may write to it; this "
                   "one only reads (%1).")
            .arg(message);
    }
    return message;
}

Connection::Connection() : m_impl(std::make_unique<ConnectionImpl>()) {}

Connection::~Connection() {
    m_impl->close();
}

void Connection::setCursorLocation(CursorLocation location) {
    if (location != CursorLocation::Server && location != CursorLocation::Client) {
        throw Error(QStringLiteral("Cursor location %1 is not supported.").arg(qint16(location)));
    }
}

void Connection::setMode(ConnectMode) {}

void Connection::setYielder(Yielder* yielder) {
    // openHandle() gives the pointer to SQLite, which calls it during later reads, so the yielder
    // must outlive the open handle.
    m_impl->yielder = yielder;
}

void Connection::Open(const QString& connectionString) {
    if (m_impl->db != nullptr) {
        throw Error(QStringLiteral("The connection is already open."));
    }
    const ConnectionOptions options = ParseConnectionString(connectionString);
    if (options.database.contains(QChar(0))) {
        // The file system would end the name at the NUL and open another file.
        throw Error(
            QStringLiteral("The database path holds a NUL character, which no file name "
                           "can hold."));
    }
    const QByteArray givenName = QFile::encodeName(options.database);
    checkFileKind(options.database, givenName);
    const QByteArray fileName = resolvedName(options.database, givenName);

    // Both are set before openHandle(), which reads them, as does each later reopening.
    m_impl->fileName = fileName;
    m_impl->timeoutMs = options.timeoutMs;
    const WalFiles wal = walFiles(fileName);
    checkWalBesideName(options.database, fileName, wal);
    m_impl->db = m_impl->openHandle(wal);
    try {
        checkDatabase(*m_impl, options.database, fileName);
    } catch (...) {
        // Leaves the connection closed after a failed check, so that state() gives 0 and Open()
        // may be tried again.
        m_impl->close();
        throw;
    }
}

bool Connection::lostState() const {
    return m_impl->snapshotLost;
}

int Connection::state() const {
    return m_impl->db != nullptr ? 1 : 0;
}

void Connection::Close() {
    if (m_impl->db == nullptr) {
        throw Error(QStringLiteral("The connection is not open."));
    }
    m_impl->close();
}

ConnectionImpl& Connection::impl() const {
    return *m_impl;
}

}  // namespace vantrope
