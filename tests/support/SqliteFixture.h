#pragma once

#include <QByteArray>
#include <QString>

namespace vantrope::test {

// Creates (or replaces) an SQLite database file from SQL text; fails the calling test on error.
// Returns false when the SQL failed, with the message written to the test log.
[[nodiscard]] bool createDatabase(const QString& path, const QString& sql);

// The whole content of a file, for checking that a database was left unchanged.
QByteArray fileBytes(const QString& path);

}  // namespace vantrope::test
