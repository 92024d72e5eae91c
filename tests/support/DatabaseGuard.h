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

}  // namespace vantrope::test

// Fails the calling test with the list of differences when the guarded database changed.
#define VERIFY_DATABASE_UNCHANGED(guard)                                       \
    do {                                                                       \
        const QString databaseChanges_ = (guard).changes();                    \
        QVERIFY2(databaseChanges_.isEmpty(),                                   \
                 qPrintable(QStringLiteral("the database %1 was changed:\n%2") \
                                .arg((guard).path(), databaseChanges_)));      \
    } while (false)
