#pragma once

#include <QString>
#include <memory>

namespace vantrope {

class Recordset;

// A connection to one SQLite database file, in the manner of the data-access objects.
// The file is always opened read-only and never created. Every failing call throws Error with
// a description (SQLite's own message where it has one).
class Connection {
public:
    Connection();  // closed
    ~Connection();  // closes
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // 2 (server-side) or 3 (client-side); both are accepted and behave alike here.
    void setCursorLocation(qint16 location);
    // Accepted for compatibility; the database is opened read-only whatever the mode says.
    void setMode(int mode);

    // Opens the file named by the connection string (see ConnectionString.h). Fails for a
    // missing file, a file that is not an SQLite database, or a driver other than ours.
    void Open(const QString& connectionString);

    // 20: the tables schema, one row per table then per view, with a "TABLE_NAME" column.
    std::unique_ptr<Recordset> OpenSchema(qint16 schema);

    // 0 closed, 1 open.
    int state() const;
    void Close();

    struct Impl;
    Impl& impl() const;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vantrope
