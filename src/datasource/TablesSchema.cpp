// The schema a connection lists, read as any query is: through a record set on it.
#include "core/Error.h"
#include "datasource/Connection.h"
#include "datasource/ConnectionImpl.h"
#include "datasource/Recordset.h"

namespace vantrope {

namespace {

// Every table of the main database in the order of its schema (the order of creation),
// then every view; temporary objects live in another schema and are not listed.
constexpr char kTablesSchemaQuery[] =
    "SELECT NULL AS TABLE_CAT, NULL AS TABLE_SCHEM, name AS TABLE_NAME,"
    " CASE type WHEN 'view' THEN 'VIEW' ELSE 'TABLE' END AS TABLE_TYPE, NULL AS REMARKS"
    " FROM main.sqlite_master WHERE type IN ('table', 'view') ORDER BY type = 'view', rowid";

}  // namespace

std::unique_ptr<Recordset> Connection::OpenSchema(SchemaKind schema) {
    if (schema != SchemaKind::Tables) {
        throw Error(QStringLiteral("Schema %1 is not supported; only the tables schema (%2) is.")
                        .arg(qint16(schema))
                        .arg(qint16(SchemaKind::Tables)));
    }
    if (m_impl->db == nullptr) {
        throw Error(QStringLiteral("The connection is not open."));
    }
    auto tables = std::make_unique<Recordset>();
    tables->Open(QLatin1String(kTablesSchemaQuery), *this, CursorType::Static, LockType::ReadOnly);
    return tables;
}

}  // namespace vantrope
