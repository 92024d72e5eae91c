#include "datasource/SQLite.h"

#include <memory>
#include <string>

#include "core/NumberedProcedure.h"
#include "datasource/Connection.h"
#include "datasource/ConnectionFailure.h"
#include "datasource/ConnectionString.h"
#include "datasource/DatabasePathSource.h"
#include "datasource/Recordset.h"
#include "datasource/TableListTarget.h"
#include "datasource/ValueText.h"

namespace vantrope {

namespace {

QString tableName(const Recordset& tables) {
    std::string text;
    appendValueText(tables.Fields(QStringLiteral("TABLE_NAME")).Value(), text);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Characters are counted as code points: a character outside the Basic Multilingual Plane is
// one character, though two UTF-16 units.
bool hasDollarAsFourthCharacter(const QString& name) {
    qsizetype at = 0;
    for (int character = 1; at < name.size(); ++character) {
        if (character == 4) {
            return name.at(at) == QLatin1Char('$');
        }
        const bool pair = name.at(at).isHighSurrogate() && at + 1 < name.size() &&
                          name.at(at + 1).isLowSurrogate();
        at += pair ? 2 : 1;
    }
    return false;
}

}  // namespace

bool OpenSQLiteDatabase(const QString& databasePath) {
    return !connectionFailure(databasePath);
}

void AddTablesToSQLiteListbox(TableListTarget& list, const DatabasePathSource& path,
                              MessageSink& sink) {
    NumberedProcedure<AddTablesStep> proc(QStringLiteral("SQLite.AddTablesToSQLiteListbox"), sink);
    std::unique_ptr<Connection> connection;
    std::unique_ptr<Recordset> tables;
    bool opened = false;

    // A step that needs the connection or the list of tables is left out when making or opening
    // it failed: that failure was reported, and each step after it would only fail again.
    if (proc.step(AddTablesStep::CreateConnection,
                  [&] { connection = std::make_unique<Connection>(); })) {
        proc.step(AddTablesStep::SetCursorLocation,
                  [&] { connection->setCursorLocation(CursorLocation::Client); });
        opened = proc.step(AddTablesStep::OpenConnection,
                           [&] { connection->Open(BuildConnectionString(path.databasePath())); });
    }
    proc.step(AddTablesStep::ClearList, [&] { list.clear(); });
    if (opened) {
        proc.step(AddTablesStep::OpenTables,
                  [&] { tables = connection->OpenSchema(SchemaKind::Tables); });
    }
    if (tables) {
        // A failed test counts as the end of the rows: it would fail again at once.
        while (proc.value<bool>(AddTablesStep::HasTableLeft, [&] { return !tables->Eof(); })
                   .value_or(false)) {
            if (proc.test(AddTablesStep::IsListed,
                          [&] { return !hasDollarAsFourthCharacter(tableName(*tables)); })) {
                proc.step(AddTablesStep::AddTable, [&] { list.addItem(tableName(*tables)); });
            }
            if (!proc.step(AddTablesStep::MoveToNextTable, [&] { tables->MoveNext(); })) {
                break;  // the same row would stay current and come round without end
            }
        }
        proc.step(AddTablesStep::CloseTables, [&] { tables->Close(); });
    }
    if (opened) {
        proc.step(AddTablesStep::CloseConnection, [&] { connection->Close(); });
    }
}

}  // namespace vantrope
