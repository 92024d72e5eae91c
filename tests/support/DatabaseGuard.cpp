/*
 * Detects writes to SQLite databases by comparing the files' present state with a snapshot taken
 * earlier. A DatabaseGuard takes its snapshot when constructed, and changes() takes another and
 * describes the differences. DatabaseGuards keeps a list of them, with the lasting ones at the
 * front and those of the current test behind.
 */
#include "DatabaseGuard.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "SqliteFixture.h"

namespace vantrope::test {

namespace {

struct Sibling {
    const char* suffix;
    bool contentMatters;
};

// Snapshots follow this order, which lets changes() pair the old and new states by index.
constexpr Sibling kFiles[] = {{"", true}, {"-journal", true}, {"-wal", true}, {"-shm", false}};

}  // namespace

// The snapshot reads m_path, so m_path must stay declared before m_before.
DatabaseGuard::DatabaseGuard(const QString& dbPath) : m_path(dbPath), m_before(snapshot()) {}

DatabaseGuard::FileState DatabaseGuard::stateOf(const QString& path, const QString& suffix,
                                                bool withContent) {
    FileState state;
    state.suffix = suffix;
    const QFileInfo info(path);
    state.exists = info.exists();
    if (!state.exists) {
        return state;
    }
    // Size and time keep their defaults here, so they compare equal later and only existence
    // counts.
    if (!withContent) {
        return state;
    }
    state.size = info.size();
    state.modified = info.lastModified();
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (file.open(QIODevice::ReadOnly) && hash.addData(&file)) {
        state.hash = hash.result();
    } else {
        // A real SHA-256 result has 32 bytes and cannot equal this marker, so a file that becomes
        // unreadable is reported as changed.
        state.hash = QByteArrayLiteral("unreadable");
    }
    return state;
}

QList<DatabaseGuard::FileState> DatabaseGuard::snapshot() const {
    QList<FileState> states;
    for (const Sibling& sibling : kFiles) {
        const QString suffix = QString::fromLatin1(sibling.suffix);
        states << stateOf(m_path + suffix, suffix, sibling.contentMatters);
    }
    return states;
}

QString DatabaseGuard::changes() const {
    const QList<FileState> now = snapshot();
    QStringList differences;
    for (qsizetype i = 0; i < now.size(); ++i) {
        const FileState& before = m_before.at(i);
        const FileState& after = now.at(i);
        const QString name = QFileInfo(m_path).fileName() + after.suffix;
        if (before.exists != after.exists) {
            differences << (after.exists ? QStringLiteral("%1 appeared")
                                         : QStringLiteral("%1 disappeared"))
                               .arg(name);
            continue;
        }
        if (!after.exists) {
            continue;
        }
        // Different sizes already imply different bytes, so the hash is compared only when the
        // sizes match.
        if (before.size != after.size) {
            differences
                << QStringLiteral("%1 size %2 -> %3").arg(name).arg(before.size).arg(after.size);
        } else if (before.hash != after.hash) {
            differences << QStringLiteral("%1 bytes differ").arg(name);
        }
        // Checked separately, because rewriting a file with identical bytes leaves size and hash
        // alone and shows only in its time.
        if (before.modified != after.modified) {
            differences << QStringLiteral("%1 modification time %2 -> %3")
                               .arg(name, before.modified.toString(Qt::ISODateWithMs),
                                    after.modified.toString(Qt::ISODateWithMs));
        }
    }
    return differences.join(QLatin1Char('\n'));
}

bool DatabaseGuards::create(const QString& path, const QString& sql) {
    // Guarding comes after creation, so the snapshot holds the finished database; a failed
    // creation adds no guard.
    if (!createDatabase(path, sql)) {
        return false;
    }
    watch(path);
    return true;
}

void DatabaseGuards::watch(const QString& path) {
    for (qsizetype i = 0; i < m_guards.size(); ++i) {
        if (m_guards.at(i).path() == path) {
            // Replaced in place, so a guard among the kept ones stays within the first m_kept
            // entries.
            m_guards.replace(i, DatabaseGuard(path));
            return;
        }
    }
    m_guards << DatabaseGuard(path);
}

void DatabaseGuards::keepAll() {
    m_kept = m_guards.size();
}

void DatabaseGuards::forget() {
    // With 2 kept guards out of 5, the last 3 are dropped.
    if (m_guards.size() > m_kept) {
        m_guards.erase(m_guards.begin() + m_kept, m_guards.end());
    }
}

QString DatabaseGuards::changes() const {
    QStringList all;
    for (const DatabaseGuard& guard : m_guards) {
        if (const QString changes = guard.changes(); !changes.isEmpty()) {
            all << guard.path() + QStringLiteral(":\n") + changes;
        }
    }
    return all.join(QLatin1Char('\n'));
}

}  // namespace vantrope::test
