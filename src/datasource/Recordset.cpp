#include "datasource/Recordset.h"

#include <sqlite3.h>

#include <QByteArray>
#include <cctype>

#include "core/Error.h"
#include "datasource/Connection.h"
#include "datasource/ConnectionImpl.h"
#include "datasource/FieldType.h"
#include "datasource/QueryCheck.h"
#include "datasource/SQLiteLibrary.h"

namespace vantrope {

namespace {

const RecordsetImpl& openRecordset(const RecordsetImpl& impl) {
    if (impl.connection == nullptr) {
        throw Error(QStringLiteral("The record set is not open."));
    }
    return impl;
}

bool isDamage(int code) {
    return code == SQLITE_CORRUPT || code == SQLITE_IOERR || code == SQLITE_NOTADB;
}

// Counts by stepping through the rows. When the rows end in damage, the count is of the rows
// before it, and the failure is left for the read that reaches it, so that a damaged table
// still gives what can be read and says once where it breaks.
qint64 countByStepping(const ConnectionImpl& connection, sqlite3_stmt* statement) {
    qint64 rows = 0;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        ++rows;
    }
    if (rc != SQLITE_DONE &&
        (rows == 0 || !isDamage(sqlite3_extended_errcode(connection.db) & 0xff))) {
        const QString description = connection.lastErrorDescription();
        sqlite3_reset(statement);
        throw Error(description);
    }
    sqlite3_reset(statement);
    return rows;
}

// The count comes from SQLite's own counting, which for a whole table does not read the rows;
// for statements that cannot stand in a subquery (a PRAGMA) the rows are counted by stepping.
qint64 countRows(const ConnectionImpl& connection, QByteArray query, sqlite3_stmt* statement) {
    sqlite3* const db = connection.db;
    while (!query.isEmpty() && (query.endsWith(';') || std::isspace(uchar(query.back())))) {
        query.chop(1);
    }
    const QByteArray countSql = "SELECT count(*) FROM (" + query + "\n)";
    sqlite3_stmt* count = nullptr;
    if (sqlite3_prepare_v2(db, countSql.constData(), int(countSql.size()), &count, nullptr) ==
        SQLITE_OK) {
        const int rc = sqlite3_step(count);
        // Reading a column off a failed step would replace the failure's own description.
        const qint64 rows = rc == SQLITE_ROW ? sqlite3_column_int64(count, 0) : 0;
        const bool damaged = rc != SQLITE_ROW && isDamage(sqlite3_extended_errcode(db) & 0xff);
        const QString description =
            rc != SQLITE_ROW ? connection.lastErrorDescription() : QString();
        sqlite3_finalize(count);
        if (damaged) {
            return countByStepping(connection, statement);
        }
        if (rc != SQLITE_ROW) {
            throw Error(description);
        }
        return rows;
    }
    sqlite3_finalize(count);
    return countByStepping(connection, statement);
}

}  // namespace

void RecordsetImpl::step() {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        return;
    }
    // Also after a failure, so that a loop over the rows ends.
    eof = true;
    if (rc != SQLITE_DONE) {
        throw Error(connection != nullptr
                        ? connection->lastErrorDescription()
                        : QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(statement))));
    }
    // Writers do not know of a handle that is not shared, so one that came meanwhile may have
    // moved pages under the rows; they are then no longer one snapshot, and the reader has to
    // know.
    if (connection != nullptr && connection->changedUnseen()) {
        throw Error(connection->changedWhileReadDescription());
    }
}

void RecordsetImpl::close() noexcept {
    sqlite3_finalize(statement);
    statement = nullptr;
    eof = true;
    recordCount = 0;
    names.clear();
    types.clear();
    if (connection != nullptr) {
        connection->detach(*this);
    }
}

QString Field::Name() const {
    const RecordsetImpl& impl = openRecordset(m_recordset->impl());
    return impl.names.at(std::size_t(m_index));
}

int Field::Type() const {
    const RecordsetImpl& impl = openRecordset(m_recordset->impl());
    return impl.types.at(std::size_t(m_index));
}

FieldValue Field::Value(std::size_t largestBytes) const {
    const RecordsetImpl& impl = m_recordset->impl();
    if (impl.eof || std::size_t(m_index) >= impl.types.size()) {
        throw Error(QStringLiteral("There is no current record."));
    }
    // The column's value object once, then its parts from it: each column call on the statement
    // would look the column up again. The statement's connection serves this thread only.
    sqlite3_value* const column = sqlite3_column_value(impl.statement, m_index);
    FieldValue value;
    const int type = sqlite3_value_type(column);
    std::size_t size = 0;
    if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
        // The length before the bytes: a zeroblob's is known without its zeros, and a text is
        // turned into UTF-8 for it, the form its pointer then gives, so the length holds for that.
        size = std::size_t(sqlite3_value_bytes(column));
        if (size > largestBytes) {
            value.kind = type == SQLITE_TEXT ? FieldValue::Kind::Text : FieldValue::Kind::Blob;
            value.unmadeSize = size;
            return value;
        }
    }
    switch (type) {
        case SQLITE_INTEGER:
            value.kind = FieldValue::Kind::Integer;
            value.integer = sqlite3_value_int64(column);
            break;
        case SQLITE_FLOAT:
            value.kind = FieldValue::Kind::Real;
            value.real = sqlite3_value_double(column);
            break;
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(column));
            if (text == nullptr) {
                throw Error(sqliteOutOfMemoryDescription());
            }
            value.kind = FieldValue::Kind::Text;
            value.bytes = std::string_view(text, std::size_t(size));
            break;
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const char*>(sqlite3_value_blob(column));
            if (bytes == nullptr && size != 0) {
                throw Error(sqliteOutOfMemoryDescription());
            }
            value.kind = FieldValue::Kind::Blob;
            value.bytes = std::string_view(bytes, std::size_t(size));
            break;
        }
        default:
            break;
    }
    return value;
}

Recordset::Recordset() : m_impl(std::make_unique<RecordsetImpl>()) {}

Recordset::Recordset(std::unique_ptr<RecordsetImpl> impl) : m_impl(std::move(impl)) {}

Recordset::~Recordset() {
    m_impl->close();
}

void Recordset::setCursorLocation(CursorLocation location) {
    if (location != CursorLocation::Server && location != CursorLocation::Client) {
        throw Error(QStringLiteral("Cursor location %1 is not supported.").arg(qint16(location)));
    }
}

void Recordset::Open(const QString& source, Connection& connection, CursorType cursorType,
                     LockType lockType) {
    RecordsetImpl& impl = *m_impl;
    if (impl.connection != nullptr) {
        throw Error(QStringLiteral("The record set is already open."));
    }
    if (int(cursorType) < int(CursorType::ForwardOnly) ||
        int(cursorType) > int(CursorType::Static)) {
        throw Error(QStringLiteral("Cursor type %1 is not supported.").arg(int(cursorType)));
    }
    if (lockType != LockType::ReadOnly) {
        throw Error(QStringLiteral("Lock type %1 is not supported: records are only read.")
                        .arg(int(lockType)));
    }
    ConnectionImpl& database = connection.impl();
    if (database.db == nullptr) {
        throw Error(QStringLiteral("The connection is not open."));
    }

    // The count and the rows are read in one transaction, so they agree while others write.
    database.attach(impl);
    try {
        const QByteArray sql = source.toUtf8();
        const qsizetype length = prepareQuery(connection, sql, &impl.statement);
        const int columns = sqlite3_column_count(impl.statement);
        impl.names.reserve(std::size_t(columns));
        impl.types.reserve(std::size_t(columns));
        for (int i = 0; i < columns; ++i) {
            impl.names.push_back(QString::fromUtf8(sqlite3_column_name(impl.statement, i)));
            impl.types.push_back(
                fieldTypeFromDeclaredType(sqlite3_column_decltype(impl.statement, i)));
        }
        // A forward-only cursor is not counted (its count is -1, as ADO gives it): its reader
        // goes by Eof, and a count would read the rows once more.
        impl.recordCount = cursorType == CursorType::ForwardOnly
                               ? -1
                               : countRows(database, sql.left(length), impl.statement);
        impl.eof = false;
        impl.step();
    } catch (...) {
        impl.close();
        throw;
    }
}

int Recordset::state() const {
    return m_impl->connection != nullptr ? 1 : 0;
}

void Recordset::Close() {
    openRecordset(*m_impl);
    m_impl->close();
}

bool Recordset::Eof() const {
    return openRecordset(*m_impl).eof;
}

qint64 Recordset::RecordCount() const {
    return openRecordset(*m_impl).recordCount;
}

int Recordset::FieldCount() const {
    return int(openRecordset(*m_impl).types.size());
}

Field Recordset::Fields(int index) const {
    if (index < 0 || index >= FieldCount()) {
        throw Error(QStringLiteral("The record set has no field %1.").arg(index));
    }
    return Field(*this, index);
}

Field Recordset::Fields(const QString& name) const {
    const RecordsetImpl& impl = openRecordset(*m_impl);
    for (std::size_t i = 0; i < impl.names.size(); ++i) {
        if (impl.names[i].compare(name, Qt::CaseInsensitive) == 0) {
            return Field(*this, int(i));
        }
    }
    throw Error(QStringLiteral("The record set has no field \"%1\".").arg(name));
}

void Recordset::MoveNext() {
    RecordsetImpl& impl = *m_impl;
    openRecordset(impl);
    if (impl.eof) {
        throw Error(QStringLiteral("The record set is past its last record."));
    }
    impl.step();
}

RecordsetImpl& Recordset::impl() const {
    return *m_impl;
}

}  // namespace vantrope
