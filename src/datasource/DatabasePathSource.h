#pragma once

#include <QString>

namespace vantrope {

// The one database path of the program (the connection page's path field). Every database
// operation reads it at the moment it runs.
class DatabasePathSource {
public:
    virtual ~DatabasePathSource() = default;
    virtual QString databasePath() const = 0;
};

class FixedDatabasePath final : public DatabasePathSource {
public:
    explicit FixedDatabasePath(QString path) : m_path(std::move(path)) {}
    QString databasePath() const override { return m_path; }

private:
    QString m_path;
};

}  // namespace vantrope
