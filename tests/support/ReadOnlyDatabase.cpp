/*
 * Builds a database in a temporary folder from the text of an SQL file, then takes write
 * permission away from the file and its folder; the path is stored last, so it stays empty after a
 * failed step.
 */
#include "ReadOnlyDatabase.h"

#include <QFile>
#include <QtTest>

#include "SqliteFixture.h"
#include "TestPaths.h"

namespace vantrope::test {

namespace {
constexpr QFile::Permissions kReadOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
}

ReadOnlyDatabase::ReadOnlyDatabase(const QString& sqlFile, const QString& fileName) {
    const QString sqlPath = QString::fromUtf8(kTestDataDir) + QLatin1Char('/') + sqlFile;
    const QString path = m_dir.filePath(fileName);
    const QByteArray sql = fileBytes(sqlPath);
    if (sql.isEmpty()) {
        qWarning("cannot read %s", qPrintable(sqlPath));
        return;
    }
    if (!createDatabase(path, QString::fromUtf8(sql))) {
        return;
    }
    // The folder keeps its execute bits, without which the file in it could not be opened.
    if (!QFile::setPermissions(path, kReadOnly) ||
        !QFile::setPermissions(m_dir.path(),
                               kReadOnly | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)) {
        qWarning("cannot make %s read-only", qPrintable(path));
        return;
    }
    m_path = path;
}

ReadOnlyDatabase::~ReadOnlyDatabase() {
    // Runs before m_dir is destroyed, whose removal of the file needs a writable folder.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace vantrope::test
