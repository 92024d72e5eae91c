#pragma once

#include <QString>

struct sqlite3;

namespace vantrope::test {

// Holds an exclusive lock on a database from within the test process, as another program
// writing to it would: a write is pending in an open transaction, so that readers are turned
// away once their busy timeout has passed. The write is rolled back when the lock is let go.
class DatabaseLock {
public:
    explicit DatabaseLock(const QString& path);
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

    bool isHeld() const { return m_held; }

private:
    sqlite3* m_db = nullptr;
    bool m_held = false;
};

}  // namespace vantrope::test
