#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtTest>

namespace vantrope::test {

// Remembers an SQLite database file as it is now: the bytes, size and modification time of the
// file and of its -journal and -wal siblings, and which of -journal, -wal and -shm exist.
// Readers may only touch the inside of an existing -shm (their read marks live there); anything
// else that differs later means somebody wrote to the database.
class DatabaseGuard {
public:
    explicit DatabaseGuard(const QString& dbPath);

    // "" when the database is as it was; otherwise one line per difference.
    QString changes() const;

    const QString& path() const { return m_path; }

private:
    struct FileState {
        QString suffix;
        bool exists = false;
        qint64 size = 0;
        QDateTime modified;
        QByteArray hash;  // empty for -shm, whose content may change
    };

    static FileState stateOf(const QString& path, const QString& suffix, bool withContent);
    QList<FileState> snapshot() const;

    QString m_path;
    QList<FileState> m_before;
};

// The databases a test class reads, for a check in cleanup(): guards made in initTestCase()
// stay, and a test's own databases are forgotten once checked.
class DatabaseGuards {
public:
    // Creates the database from SQL (createDatabase) and guards it from then on.
    [[nodiscard]] bool create(const QString& path, const QString& sql);
    // Guards the file as it is now, replacing an older guard of the same path.
    void watch(const QString& path);
    // Marks the guards made so far as lasting: forget() keeps them.
    void keepAll();
    void forget();  // drops the guards added since keepAll()

    // "" when every guarded file is as it was.
    QString changes() const;

private:
    QList<DatabaseGuard> m_guards;
    qsizetype m_kept = 0;
};

}  // namespace vantrope::test

// Fails the calling test with the list of differences when the guarded database changed.
// With DatabaseGuards, also forgets the guards that are not kept, so that a check in cleanup()
// fails once, for the test that changed the file.
#define VERIFY_DATABASE_UNCHANGED(guard)                                       \
    do {                                                                       \
        const QString databaseChanges_ = (guard).changes();                    \
        QVERIFY2(databaseChanges_.isEmpty(),                                   \
                 qPrintable(QStringLiteral("the database %1 was changed:\n%2") \
                                .arg((guard).path(), databaseChanges_)));      \
    } while (false)

#define VERIFY_DATABASES_UNCHANGED(guards)                                                    \
    do {                                                                                      \
        const QString databaseChanges_ = (guards).changes();                                  \
        (guards).forget();                                                                    \
        QVERIFY2(databaseChanges_.isEmpty(),                                                  \
                 qPrintable(QStringLiteral("a database was changed:\n") + databaseChanges_)); \
    } while (false)
