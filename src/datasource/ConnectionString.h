#pragma once

#include <QString>

namespace vantrope {

inline constexpr char kDriverName[] = "SQLite3 ODBC Driver";

// "DRIVER=SQLite3 ODBC Driver;Database=<path>;LongNames=0;Timeout=1000;NoTXN=0;
// SyncPragma=NORMAL;StepAPI=0;" with the path braced (closing braces doubled) when it holds
// ";", "{" or "}", so that no path can end its value early or add a key.
QString BuildConnectionString(const QString& databasePath);

struct ConnectionOptions {
    QString driver;
    QString database;
    int timeoutMs = 1000;
};

// Parses by the ODBC rules: key=value pairs separated by ";", keys without regard to case,
// braced values may hold ";" and "}}" stands for "}". Throws Error for a driver other than
// kDriverName, a missing Database key or a malformed string. Unknown keys are ignored.
ConnectionOptions ParseConnectionString(const QString& connectionString);

}  // namespace vantrope
