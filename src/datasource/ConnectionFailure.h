#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace vantrope {

// The one probe: why the database at the path does not open, or nullopt when it does: the file
// lookup's reason, else the data layer's own description (locked by another program, not an
// SQLite database, and so on). Opens and releases a connection of its own; never throws.
// OpenSQLiteDatabase, "Test Connection", the page's probe and the exporter all ask this, so
// they never disagree on what opens. beforeOpening runs once the file is found, just before the
// part that may wait on a lock (a page shows its wait pointer there).
[[nodiscard]] std::optional<QString> connectionFailure(
    const QString& databasePath, const std::function<void()>& beforeOpening = {});

}  // namespace vantrope
