#pragma once

#include <QString>

namespace vantrope {

class DatabasePathSource;
class MessageSink;
class TableListTarget;

// The silent probe: true when the path names an ordinary, visible file that opens as an SQLite
// database. Never throws and shows nothing.
bool OpenSQLiteDatabase(const QString& databasePath);

// The lookup the probe and the connection test share: an existing ordinary file that is not
// hidden (a folder, a device or a dot-file never matches).
bool FindOrdinaryFile(const QString& path);

// Replaces the list's items with the database's listed tables (every name whose fourth
// character is not "$"), reporting each failing step as "SQLite.AddTablesToSQLiteListbox".
void AddTablesToSQLiteListbox(TableListTarget& list, const DatabasePathSource& path,
                              MessageSink& sink);

}  // namespace vantrope
