#pragma once

#include <QString>
#include <optional>

namespace vantrope {

// Why FindOrdinaryFile turned the path away, in the words a user needs: no such file, a folder,
// a hidden file, not an ordinary file. Ask only after it did.
[[nodiscard]] QString fileLookupFailure(const QString& path);

// Why the database at the path does not open, or nullopt when it does: the file lookup's reason,
// else the data layer's own description (locked by another program, not an SQLite database, and
// so on). Opens and releases a connection of its own; never throws. The probe
// (OpenSQLiteDatabase) is this with the reason left out, so the two always agree.
[[nodiscard]] std::optional<QString> connectionFailure(const QString& databasePath);

}  // namespace vantrope
