#pragma once

#include <QString>
#include <QTemporaryDir>

namespace vantrope::test {

// A database made from an SQL file of tests/data and then laid out as the shared sample
// databases are: a read-only file in a read-only folder, so that nobody (SQLite included) can
// add a journal, a WAL or anything else beside it. The folder is made writable again and
// removed at the end.
class ReadOnlyDatabase {
public:
    // sqlFile: a path under tests/data; fileName: the database's name in its folder.
    ReadOnlyDatabase(const QString& sqlFile, const QString& fileName);
    ~ReadOnlyDatabase();
    ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
    ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;

    // "" when the database could not be made (the reason is in the test log).
    const QString& path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

}  // namespace vantrope::test
