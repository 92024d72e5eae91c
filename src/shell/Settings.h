#pragma once

#include <QString>

namespace vantrope {

// The per-user settings store: application "Quintrel" (the configuration file Quintrel.conf in
// the user's configuration folder), section "Vantrope", one text per key. Every write goes to
// disk at once; nothing is kept back for the end of the program.
class Settings {
public:
    static constexpr char kDatabasePathKey[] = "SQLiteDatabase";

    // The stored text, or fallback when the key was never written.
    static QString read(const QString& key, const QString& fallback = {});
    static void write(const QString& key, const QString& value);
};

}  // namespace vantrope
