#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QtTest>

#include "Corpus.h"
#include "DatabaseGuard.h"
#include "FrontDoors.h"
#include "WorkbookReader.h"
#include "core/Error.h"
#include "datasource/Connection.h"
#include "datasource/ConnectionImpl.h"
#include "datasource/ConnectionString.h"
#include "datasource/Recordset.h"
#include "datasource/SQLite.h"

using namespace vantrope;
using namespace vantrope::test;

namespace {

// Every file under a folder, for "no file appeared".
QStringList filesUnder(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out << it.next();
    }
    out.sort();
    return out;
}

// The ledger's invariants, which every commit of the writer keeps: ids in pairs (odd, next),
// the second amount the negative of the first, so the sum is 0.
QString ledgerFault(const QJsonArray& rows) {
    if (rows.isEmpty() ||
        rows.at(0).toArray() != QJsonArray{QStringLiteral("id"), QStringLiteral("amount")}) {
        return QStringLiteral("no header row");
    }
    if ((rows.size() - 1) % 2 != 0) {
        return QStringLiteral("%1 rows, not pairs").arg(rows.size() - 1);
    }
    for (qsizetype i = 1; i + 1 < rows.size(); i += 2) {
        const QJsonArray first = rows.at(i).toArray();
        const QJsonArray second = rows.at(i + 1).toArray();
        if (first.at(0).toInteger() % 2 != 1 ||
            second.at(0).toInteger() != first.at(0).toInteger() + 1 ||
            second.at(1).toInteger() != -first.at(1).toInteger()) {
            return QStringLiteral("rows %1 and %2 are no pair").arg(i).arg(i + 1);
        }
    }
    return {};
}

}  // namespace

// Other programs at the same database: a writer during the export, a WAL file nobody has
// checkpointed, a folder that cannot be written, and our own connection refusing writes.
class TestSharedAccess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void eachSheetIsOneSnapshot_data();
    void eachSheetIsOneSnapshot();
    void everyTableIsOfOneState_data();
    void everyTableIsOfOneState();
    void walDatabasesAreReadAsTheirOwnerSeesThem_data();
    void walDatabasesAreReadAsTheirOwnerSeesThem();
    void walDatabaseOfSeveralNames_data();
    void walDatabaseOfSeveralNames();
    void linksReadTheFileTheyLeadTo_data();
    void linksReadTheFileTheyLeadTo();
    void walHeldByItsOwnerIsReportedAsLocked();
    void readOnlyFolder_data();
    void readOnlyFolder();
    void writesThroughOurConnectionAreRefused_data();
    void writesThroughOurConnectionAreRefused();
    void walDatabaseWithoutWalOpensTheNamedFile_data();
    void walDatabaseWithoutWalOpensTheNamedFile();
    void writerArrivingDuringAReadIsNoticed_data();
    void writerArrivingDuringAReadIsNoticed();

private:
    Corpus m_corpus;
    QString m_exporterCopy;  // one that another user can reach, whatever folder the build is in
};

void TestSharedAccess::initTestCase() {
    QVERIFY(m_corpus.build());
    // The other user must reach the folder, and run the program from somewhere it can reach.
    QVERIFY(::chmod(QFile::encodeName(m_corpus.folder()).constData(), 0755) == 0);
    m_exporterCopy = m_corpus.folder() + QStringLiteral("/vantrope-export");
    QVERIFY(QFile::copy(exporterPath(), m_exporterCopy));
    QVERIFY(::chmod(QFile::encodeName(m_exporterCopy).constData(), 0755) == 0);
}

void TestSharedAccess::eachSheetIsOneSnapshot_data() {
    QTest::addColumn<QString>("input");
    QTest::addRow("rollback journal") << "written to in delete mode";
    QTest::addRow("write-ahead log") << "written to in wal mode";
}

// No database guard here: the writer changes the database, which is the point.
void TestSharedAccess::eachSheetIsOneSnapshot() {
    QFETCH(QString, input);
    const QString path = m_corpus.typed(input);
    CorpusChild writer;
    QVERIFY(writer.start({QStringLiteral("writer"), path}, "writing"));

    // The same table three times over, so that the writer commits while each copy is read.
    const ExportOutcome outcome = runExport(
        path, {QStringLiteral("ledger"), QStringLiteral("ledger"), QStringLiteral("ledger")}, 25);
    writer.stop();
    // The second and third sheet are numbered.
    QCOMPARE(outcome.reports, QStringList());
    QCOMPARE(outcome.messages, QStringList{QStringLiteral("Done.")});
    QCOMPARE(sheetNamesOf(outcome.workbook),
             (QStringList{QStringLiteral("ledger2"), QStringLiteral("ledger1"),
                          QStringLiteral("ledger")}));
    for (int sheet = 0; sheet < 3; ++sheet) {
        const QJsonArray rows = sheetRowsOf(outcome.workbook, sheet);
        const QString fault = ledgerFault(rows);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("sheet %1: %2").arg(sheet).arg(fault)));
        QVERIFY(rows.size() > 1);
    }
}

void TestSharedAccess::everyTableIsOfOneState_data() {
    QTest::addColumn<QString>("input");
    QTest::addRow("rollback journal") << "two tables written to in delete mode";
    QTest::addRow("write-ahead log") << "two tables written to in wal mode";
}

// A writer that adds a row to both tables in every commit: the workbook holds one state of the
// database when both sheets hold as many rows.
void TestSharedAccess::everyTableIsOfOneState() {
    QFETCH(QString, input);
    const QString path = m_corpus.typed(input);
    CorpusChild writer;
    QVERIFY(writer.start({QStringLiteral("pairwriter"), path}, "writing"));

    const ExportOutcome outcome = runExport(path, {QStringLiteral("a"), QStringLiteral("b")}, 10);
    writer.stop();
    QCOMPARE(outcome.reports, QStringList());
    QCOMPARE(outcome.messages, QStringList{QStringLiteral("Done.")});
    QCOMPARE(sheetNamesOf(outcome.workbook),
             (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    const qsizetype rowsOfB = sheetRowsOf(outcome.workbook, 0).size();
    const qsizetype rowsOfA = sheetRowsOf(outcome.workbook, 1).size();
    QCOMPARE(rowsOfB, rowsOfA);
    QVERIFY(rowsOfA > 1000);

    // The writer went on meanwhile: a read that ended between the tables would have shown it.
    Connection connection;
    connection.Open(BuildConnectionString(path));
    Recordset rows;
    rows.Open(QStringLiteral("SELECT * FROM b"), connection, CursorType::Static,
              LockType::ReadOnly);
    QVERIFY2(rows.RecordCount() > rowsOfB - 1, qPrintable(QString::number(rows.RecordCount())));
}

void TestSharedAccess::walDatabaseOfSeveralNames_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("opens");
    // Its commits wait in a -wal beside the first name only.
    QTest::addRow("WAL, -wal beside the other name") << "WAL with frames not checkpointed" << false;
    // No -wal here says nothing of the other names.
    QTest::addRow("WAL, no -wal beside either") << "WAL without -wal and -shm" << false;
    QTest::addRow("rollback journal") << "shop" << true;
}

// SQLite looks for the -wal beside the name it is given; a second name (a hard link) of a WAL
// database shows none of the commits waiting beside the first.
void TestSharedAccess::walDatabaseOfSeveralNames() {
    QFETCH(QString, input);
    QFETCH(bool, opens);
    const QString path = m_corpus.typed(input);
    const QTemporaryDir dir;
    const QString second = dir.filePath(QStringLiteral("second.db"));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()), 0);
    const auto unlink = qScopeGuard([&] { QFile::remove(second); });
    const QStringList filesBefore = filesUnder(dir.path());
    DatabaseGuard guard(path);

    QString description;
    try {
        Connection connection;
        connection.Open(BuildConnectionString(second));
    } catch (const Error& error) {
        description = error.description();
    }
    if (opens) {
        QCOMPARE(description, QString());
    } else {
        QVERIFY2(description.contains(QLatin1String("has 2 names (hard links)")) &&
                     description.contains(second),
                 qPrintable(description));
        const ProcessOutcome exported = runExporterProcess(
            {second, QStringLiteral("-o"), dir.filePath(QStringLiteral("o.xlsx"))});
        QCOMPARE(exported.code, 2);
        QVERIFY2(exported.err.contains(QLatin1String("hard links")), qPrintable(exported.err));
    }
    VERIFY_DATABASE_UNCHANGED(guard);
    QCOMPARE(filesUnder(dir.path()), filesBefore);
}

void TestSharedAccess::walDatabasesAreReadAsTheirOwnerSeesThem_data() {
    QTest::addColumn<QString>("input");
    QTest::addRow("frames not checkpointed") << "WAL with frames not checkpointed";
    QTest::addRow("no -wal and no -shm") << "WAL without -wal and -shm";
    QTest::addRow("WAL by the read version only") << "WAL by the read version only";
    QTest::addRow("frames, no -shm") << "WAL with frames, no -shm";
    QTest::addRow("empty -wal, no -shm") << "WAL beside an empty -wal";
}

void TestSharedAccess::walDatabasesAreReadAsTheirOwnerSeesThem() {
    QFETCH(QString, input);
    const QString path = m_corpus.typed(input);
    const int rows = m_corpus.entry(input).value(QLatin1String("rows")).toInt();
    const QStringList filesBefore = filesUnder(QFileInfo(path).path());
    DatabaseGuard guard(path);

    QVERIFY(OpenSQLiteDatabase(path));
    QCOMPARE(runListing(path).tables, QStringList{QStringLiteral("ledger")});
    const ExportOutcome outcome = runExport(path, {QStringLiteral("ledger")});
    QCOMPARE(outcome.reports, QStringList());
    const QJsonArray sheet = sheetRowsOf(outcome.workbook, 0);
    QCOMPARE(sheet.size(), 1 + rows);
    QVERIFY(ledgerFault(sheet).isEmpty());

    const QTemporaryDir out;
    const QString workbook = out.filePath(QStringLiteral("out.xlsx"));
    const ProcessOutcome exported = runExporterProcess({path, QStringLiteral("-o"), workbook});
    QCOMPARE(exported.code, 0);
    QCOMPARE(sheetRowsOf(readWorkbook(workbook), 0), sheet);

    VERIFY_DATABASE_UNCHANGED(guard);
    QCOMPARE(filesUnder(QFileInfo(path).path()), filesBefore);
}

void TestSharedAccess::linksReadTheFileTheyLeadTo_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("link");
    for (const char* input : {"written to in delete mode", "WAL with frames not checkpointed",
                              "WAL with frames, no -shm", "WAL without -wal and -shm"}) {
        for (const char* link : {"absolute", "to a link", "relative"}) {
            QTest::addRow("%s, %s", input, link) << input << link;
        }
    }
}

// SQLite follows a link and finds -wal, -shm and -journal beside the file it leads to; so must
// every check of ours, or a link shows the file without the commits in its -wal.
void TestSharedAccess::linksReadTheFileTheyLeadTo() {
    QFETCH(QString, input);
    QFETCH(QString, link);
    const QString path = m_corpus.typed(input);
    const QTemporaryDir links;
    QVERIFY(QDir(links.path()).mkdir(QStringLiteral("in")));
    const auto makeLink = [](const QString& target, const QString& name) {
        return ::symlink(QFile::encodeName(target).constData(),
                         QFile::encodeName(name).constData()) == 0;
    };
    QString typed;
    if (link == QLatin1String("absolute")) {
        typed = links.filePath(QStringLiteral("in/link.db"));
        QVERIFY(makeLink(path, typed));
    } else if (link == QLatin1String("to a link")) {
        const QString first = links.filePath(QStringLiteral("first.db"));
        typed = links.filePath(QStringLiteral("in/second.db"));
        QVERIFY(makeLink(path, first));
        QVERIFY(makeLink(first, typed));
    } else {
        typed = links.filePath(QStringLiteral("in/relative.db"));
        QVERIFY(makeLink(QDir(links.filePath(QStringLiteral("in"))).relativeFilePath(path), typed));
    }
    const QStringList filesBefore = filesUnder(QFileInfo(path).path());
    const QStringList linksBefore = filesUnder(links.path());
    DatabaseGuard guard(path);

    const ExportOutcome direct = runExport(path, {QStringLiteral("ledger")});
    const ExportOutcome linked = runExport(typed, {QStringLiteral("ledger")});
    QCOMPARE(linked.reports, QStringList());
    QCOMPARE(sheetRowsOf(linked.workbook, 0), sheetRowsOf(direct.workbook, 0));
    if (const int rows = m_corpus.entry(input).value(QLatin1String("rows")).toInt(); rows > 0) {
        QCOMPARE(sheetRowsOf(linked.workbook, 0).size(), 1 + rows);
    }
    QCOMPARE(linked.workbook, direct.workbook);

    VERIFY_DATABASE_UNCHANGED(guard);
    QCOMPARE(filesUnder(QFileInfo(path).path()), filesBefore);
    QCOMPARE(filesUnder(links.path()), linksBefore);
}

// A program that holds its WAL database in exclusive locking mode keeps no -shm, and its lock
// is what stops a reader.
void TestSharedAccess::walHeldByItsOwnerIsReportedAsLocked() {
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    QVERIFY(QFile::copy(m_corpus.typed(QStringLiteral("WAL without -wal and -shm")), path));
    CorpusChild owner;
    QVERIFY(owner.start({QStringLiteral("walowner"), path}, "holding"));
    QVERIFY(QFile::exists(path + QStringLiteral("-wal")));
    QVERIFY(!QFile::exists(path + QStringLiteral("-shm")));
    const QStringList filesBefore = filesUnder(dir.path());
    DatabaseGuard guard(path);

    const QString locked = QStringLiteral(
        "The database is locked by another program, which did not let go within 1000 ms "
        "(database is locked).");
    QString description;
    try {
        Connection connection;
        connection.Open(BuildConnectionString(path));
    } catch (const Error& error) {
        description = error.description();
    }
    QCOMPARE(description, locked);
    const QTemporaryDir out;
    const ProcessOutcome exported =
        runExporterProcess({path, QStringLiteral("-o"), out.filePath(QStringLiteral("o.xlsx"))});
    QVERIFY2(exported.err.contains(locked), qPrintable(exported.err));
    QVERIFY(exported.code != 0);

    VERIFY_DATABASE_UNCHANGED(guard);
    QCOMPARE(filesUnder(dir.path()), filesBefore);
    owner.stop();
}

void TestSharedAccess::readOnlyFolder_data() {
    QTest::addColumn<QString>("input");
    QTest::addRow("rollback journal") << "read-only folder, rollback journal";
    QTest::addRow("WAL with -wal and -shm") << "read-only folder, WAL with -wal and -shm";
    QTest::addRow("WAL without -wal and -shm") << "read-only folder, WAL without -wal and -shm";
    // The rows in -wal are indexed in memory, where no -shm can be made.
    QTest::addRow("WAL with -wal, no -shm") << "read-only folder, WAL with -wal, no -shm";
}

void TestSharedAccess::readOnlyFolder() {
    QFETCH(QString, input);
    // Permissions do not stop root: then the program runs as somebody else.
    const bool asAnotherUser = ::geteuid() == 0;
    if (asAnotherUser && !canRunUnprivileged(m_exporterCopy)) {
        QSKIP(
            "cannot run vantrope-export as uid 65534 here (needs setpriv and a temporary "
            "folder that user can reach)");
    }
    const QString path = m_corpus.typed(input);
    const QTemporaryDir out;
    QVERIFY(::chmod(QFile::encodeName(out.path()).constData(), 0777) == 0);
    const QString workbook = out.filePath(QStringLiteral("out.xlsx"));
    const QStringList filesBefore = filesUnder(QFileInfo(path).path());
    DatabaseGuard guard(path);

    const ProcessOutcome exported =
        runExporterProcess({path, QStringLiteral("-o"), workbook}, asAnotherUser, m_exporterCopy);
    QCOMPARE(exported.err,
             QStringLiteral("Done.\nThe workbook was written to \"%1\".\n").arg(workbook));
    QCOMPARE(exported.code, 0);
    const QJsonArray sheet = sheetRowsOf(readWorkbook(workbook), 0);
    QCOMPARE(sheet.size(), 1 + m_corpus.entry(input).value(QLatin1String("rows")).toInt());
    QVERIFY(ledgerFault(sheet).isEmpty());
    VERIFY_DATABASE_UNCHANGED(guard);
    QCOMPARE(filesUnder(QFileInfo(path).path()), filesBefore);
}

void TestSharedAccess::writesThroughOurConnectionAreRefused_data() {
    QTest::addColumn<QString>("input");
    QTest::addRow("rollback journal") << "shop";
    QTest::addRow("WAL, frames pending") << "WAL with frames not checkpointed";
    QTest::addRow("WAL, opened immutable") << "WAL without -wal and -shm";
}

void TestSharedAccess::writesThroughOurConnectionAreRefused() {
    QFETCH(QString, input);
    const QString path = m_corpus.typed(input);
    const QStringList filesBefore = filesUnder(QFileInfo(path).path());
    DatabaseGuard guard(path);
    {
        Connection connection;
        connection.Open(BuildConnectionString(path));
        for (const char* sql :
             {"CREATE TABLE intruder(a)", "INSERT INTO ledger VALUES (999, 0)",
              "INSERT INTO customers VALUES (999, 'x')", "PRAGMA user_version = 3"}) {
            char* message = nullptr;
            const int rc = sqlite3_exec(connection.impl().db, sql, nullptr, nullptr, &message);
            const QString text = QString::fromUtf8(message);
            sqlite3_free(message);
            // A table that is not there fails before the write would, and the query guard
            // refuses a PRAGMA that sets a value.
            QVERIFY2(rc != SQLITE_OK, sql);
            QVERIFY2((rc & 0xff) == SQLITE_READONLY || (rc & 0xff) == SQLITE_AUTH ||
                         text.startsWith(QLatin1String("no such")),
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(sql), text)));
        }
        connection.Close();
    }
    VERIFY_DATABASE_UNCHANGED(guard);
    QCOMPARE(filesUnder(QFileInfo(path).path()), filesBefore);
}

void TestSharedAccess::walDatabaseWithoutWalOpensTheNamedFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("decoy");  // what the name would mean if it were read as a URI
    QTest::addRow("query and fragment") << "wal?mode=rwc#x.db"
                                        << "wal";
    QTest::addRow("percent escape") << "%41.db"
                                    << "A.db";
    QTest::addRow("blanks and a newline") << " wal \n db " << QString();
    QTest::addRow("file scheme, relative") << "file:wal.db"
                                           << "wal.db";
    QTest::addRow("non-ASCII") << "Übersicht €.db" << QString();
}

// A WAL database without a -wal file is opened by a URI of ours; it must name that file and
// no other.
void TestSharedAccess::walDatabaseWithoutWalOpensTheNamedFile() {
    QFETCH(QString, name);
    QFETCH(QString, decoy);
    QTemporaryDir dir;
    const QString source = m_corpus.typed(QStringLiteral("WAL without -wal and -shm"));
    QVERIFY(QFile::copy(source, dir.filePath(name)));
    if (!decoy.isEmpty()) {
        QVERIFY(QFile::copy(m_corpus.typed(QStringLiteral("shop")), dir.filePath(decoy)));
    }
    const QStringList filesBefore = filesUnder(dir.path());
    DatabaseGuard guard(dir.filePath(name));

    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    for (const QString& spelling : {dir.filePath(name), name}) {
        QCOMPARE(runListing(spelling).tables, QStringList{QStringLiteral("ledger")});
    }
    VERIFY_DATABASE_UNCHANGED(guard);
    QCOMPARE(filesUnder(dir.path()), filesBefore);
}

void TestSharedAccess::writerArrivingDuringAReadIsNoticed_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("noticed");  // whether the rows being read can have changed
    QTest::addColumn<int>("rows");
    // Nothing locks a file opened immutable: the writer's last close checkpoints into it.
    QTest::addRow("opened immutable") << "WAL without -wal and -shm" << true << 10;
    // The shared lock stays, so the writer's close cannot checkpoint: its commit stays in the
    // -wal, beyond the frames indexed, and the rows read are one snapshot.
    QTest::addRow("log indexed in memory") << "WAL with frames, no -shm" << false << 16;
}

// Other programs do not see a handle that is not shared: when one writes while a table is
// read, the read must say so where its rows may have changed, and the next read sees the new
// content.
void TestSharedAccess::writerArrivingDuringAReadIsNoticed() {
    QFETCH(QString, input);
    QFETCH(bool, noticed);
    QFETCH(int, rows);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ledger.db"));
    const QString source = m_corpus.typed(input);
    QVERIFY(QFile::copy(source, path));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    if (QFile::exists(source + QStringLiteral("-wal"))) {
        QVERIFY(QFile::copy(source + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
        QVERIFY(QFile::setPermissions(path + QStringLiteral("-wal"),
                                      QFile::ReadOwner | QFile::WriteOwner));
    }

    Connection connection;
    connection.Open(BuildConnectionString(path));
    Recordset records;
    records.Open(QStringLiteral("SELECT * FROM ledger"), connection, CursorType::Static,
                 LockType::ReadOnly);
    QCOMPARE(records.RecordCount(), rows);
    records.MoveNext();

    sqlite3* writer = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &writer), SQLITE_OK);
    QCOMPARE(sqlite3_exec(writer, "INSERT INTO ledger VALUES (101, 3), (102, -3)", nullptr, nullptr,
                          nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_close(writer), SQLITE_OK);  // the last close checkpoints where it can

    bool seen = false;
    qint64 moves = 1;
    try {
        while (!records.Eof()) {
            records.MoveNext();
            ++moves;
        }
    } catch (const Error& error) {
        seen = true;
        qInfo("%s", qPrintable(error.description()));
    }
    QCOMPARE(seen, noticed);
    if (!noticed) {
        QCOMPARE(moves, rows);  // every row read, the last move onto the end
    }
    records.Close();
    records.Open(QStringLiteral("SELECT * FROM ledger"), connection, CursorType::Static,
                 LockType::ReadOnly);
    QCOMPARE(records.RecordCount(), rows + 2);
}

QTEST_GUILESS_MAIN(TestSharedAccess)
#include "TestSharedAccess.moc"
