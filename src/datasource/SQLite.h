#pragma once

#include <QString>

namespace vantrope {

class DatabasePathSource;
class MessageSink;
class TableListTarget;

// The silent probe: true when the path (used as typed, blanks included) names an ordinary,
// visible file that opens as an SQLite database; false for an empty path without opening
// anything. Opens and releases a connection of its own. Never throws and shows nothing.
[[nodiscard]] bool OpenSQLiteDatabase(const QString& databasePath);

// AddTablesToSQLiteListbox's steps, by the numbers its reports show.
enum class AddTablesStep : int {
    CreateConnection = 100,
    SetCursorLocation = 102,
    OpenConnection = 104,
    ClearList = 106,
    OpenTables = 108,
    HasTableLeft = 110,  // the list of tables is not at its end
    IsListed = 112,      // the name's fourth character is not "$"
    AddTable = 114,
    MoveToNextTable = 116,
    CloseTables = 118,
    CloseConnection = 120,
};

// Replaces the list's items with the database's tables and views in schema order (every name
// whose fourth character is not "$"), with the path read when the connection opens. Each
// failing step is reported once as "SQLite.AddTablesToSQLiteListbox" with its line number and
// the procedure goes on, leaving out the steps that need what could not be made or opened;
// nothing is passed to the caller.
void AddTablesToSQLiteListbox(TableListTarget& list, const DatabasePathSource& path,
                              MessageSink& sink);

}  // namespace vantrope
