/*
 * Runs FindOrdinaryFile and OpenSQLiteDatabase over one folder of awkward names and file kinds,
 * and checks that probing leaves no trace. The folder is filled once, before the first test, and
 * its files are then put under watch in m_databases. Every probe row shares that folder, so a
 * probe that changed it would disturb the rows after it.
 */
#include <QtTest>

#include "DatabaseGuard.h"
#include "SqliteFixture.h"
#include "datasource/FileLookup.h"
#include "datasource/SQLite.h"

using namespace vantrope;
using vantrope::test::createDatabase;
using vantrope::test::fileBytes;

class TestOpenSQLiteDatabase : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void probe_data();
    void probe();
    void probesLeaveNothingOpen();

private:
    QTemporaryDir m_dir;
    vantrope::test::DatabaseGuards m_databases;
};

// Linux lists a process's open descriptors here as links. Those to pipes and sockets lead to no
// path, and QDir::System keeps them in the list. The listing may count a descriptor of its own, so
// only the difference between two counts has a meaning.
static int openFileCount() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files).size());
}

// Every fixture in one folder; the rows name them as typed into the path field.
void TestOpenSQLiteDatabase::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QDir dir(m_dir.path());
    for (const char* name : {"shop.db", ".hidden.db", " blanks.db ", "semi;colon.db", "br{ace}s.db",
                             "file:uri.db?mode=ro"}) {
        QVERIFY(createDatabase(dir.filePath(QString::fromUtf8(name)), "CREATE TABLE t(a)"));
    }
    QFile text(dir.filePath(QStringLiteral("notes.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a database\n");
    text.close();
    QFile empty(dir.filePath(QStringLiteral("empty.db")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QVERIFY(dir.mkdir(QStringLiteral("folder.db")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("shop.db")),
                        dir.filePath(QStringLiteral("link.db"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("folder.db")),
                        dir.filePath(QStringLiteral("link-to-folder.db"))));
    // A symbolic link needs no existing target, and missing.db is never created, so this one
    // dangles.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("missing.db")),
                        dir.filePath(QStringLiteral("dangling.db"))));
    // Hidden brings in .hidden.db. Without QDir::System the dangling link is left out, and the
    // folder and the link to it are no files.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        m_databases.watch(dir.filePath(name));
    }
    m_databases.keepAll();
}

// Qt Test calls this after each data row as well as after each test function, so a failure here
// belongs to the row just run.
void TestOpenSQLiteDatabase::cleanup() {
    VERIFY_DATABASES_UNCHANGED(m_databases);
}

// Whatever opens is also found; the text file and the empty file are the two rows that are found
// and yet do not open.
void TestOpenSQLiteDatabase::probe_data() {
    QTest::addColumn<QString>("path");  // relative to the fixture folder unless absolute
    QTest::addColumn<bool>("found");    // FindOrdinaryFile
    QTest::addColumn<bool>("opens");    // OpenSQLiteDatabase

    QTest::addRow("database") << "shop.db" << true << true;
    QTest::addRow("empty path") << "" << false << false;
    QTest::addRow("missing") << "missing.db" << false << false;
    QTest::addRow("folder") << "folder.db" << false << false;
    QTest::addRow("folder with slash") << "folder.db/" << false << false;
    QTest::addRow("file with slash") << "shop.db/" << false << false;
    QTest::addRow("hidden database") << ".hidden.db" << false << false;
    QTest::addRow("device") << "/dev/null" << false << false;
    QTest::addRow("text file") << "notes.txt" << true << false;
    // SQLite itself accepts a file of zero bytes as an empty database, so this refusal has to come
    // from OpenSQLiteDatabase.
    QTest::addRow("empty file") << "empty.db" << true << false;
    QTest::addRow("blanks as typed") << " blanks.db " << true << true;
    QTest::addRow("blanks trimmed away") << "blanks.db" << false << false;
    QTest::addRow("blank added") << "shop.db " << false << false;
    QTest::addRow("semicolon") << "semi;colon.db" << true << true;
    QTest::addRow("part before the semicolon") << "semi" << false << false;
    QTest::addRow("braces") << "br{ace}s.db" << true << true;
    // The question mark and what follows it are part of the file's name; cut there, the path would
    // name no fixture.
    QTest::addRow("file URI look-alike") << "file:uri.db?mode=ro" << true << true;
    QTest::addRow("link to database") << "link.db" << true << true;
    QTest::addRow("link to folder") << "link-to-folder.db" << false << false;
    QTest::addRow("dangling link") << "dangling.db" << false << false;
}

void TestOpenSQLiteDatabase::probe() {
    QFETCH(QString, path);
    QFETCH(bool, found);
    QFETCH(bool, opens);
    // An empty path stays empty, as joining it would turn it into the fixture folder; "/dev/null"
    // is kept, and "shop.db" goes under the folder.
    const QString full =
        path.isEmpty() || path.startsWith(QLatin1Char('/')) ? path : m_dir.path() + '/' + path;
    // SQLite can create a missing file on opening it, or leave a journal beside a database; either
    // would show as a new name in the second listing.
    const QStringList before =
        QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(FindOrdinaryFile(full), found);
    QCOMPARE(OpenSQLiteDatabase(full), opens);
    QCOMPARE(QDir(m_dir.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             before);
}

void TestOpenSQLiteDatabase::probesLeaveNothingOpen() {
    const QString path = m_dir.filePath(QStringLiteral("shop.db"));
    const QByteArray bytes = fileBytes(path);
    const int files = openFileCount();
    QVERIFY(OpenSQLiteDatabase(path));
    QVERIFY(OpenSQLiteDatabase(path));
    QVERIFY(!OpenSQLiteDatabase(m_dir.filePath(QStringLiteral("notes.txt"))));
    QCOMPARE(openFileCount(), files);
    QCOMPARE(fileBytes(path), bytes);
}

QTEST_GUILESS_MAIN(TestOpenSQLiteDatabase)
#include "TestOpenSQLiteDatabase.moc"
