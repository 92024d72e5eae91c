/*
 * Runs the exporter inside the test process with -o pointing at real files, links, pipes and
 * devices in a temporary folder, then checks what is left on disk. Each test builds a database
 * with a single cell, guards it, lays out the entries, runs, and compares exit code, stderr, the
 * untouched files and the workbook read back. The tests differ in when trouble comes: from the
 * target itself, from a change during the run, or from who owns the entry. The guard has to exist
 * before the run, and a pipe needs its reader waiting by then.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>
#include <thread>

#include "DatabaseGuard.h"
#include "InProcessExporter.h"
#include "SqliteFixture.h"
#include "WorkbookReader.h"
#include "cli/Exporter.h"
#include "core/Procedure.h"

using namespace vantrope;
using namespace vantrope::test;

namespace {

// These bytes are no workbook, so a file that still equals them was neither replaced nor written
// into.
const QByteArray kOld = "the older file";

// The mode is set by chmod after the bytes are written. The umask thus cannot alter it, and a file
// meant to be read-only, such as 0444, can still be filled first.
bool writeFile(const QString& path, const QByteArray& bytes, int mode) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(bytes);
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

// The table gives exactly the two rows that oneCellRows() expects: the column name a, then the
// value new.
bool makeOneCellDatabase(const QString& path) {
    return createDatabase(path,
                          QStringLiteral("CREATE TABLE t (a); INSERT INTO t VALUES ('new');"));
}

// Describes the entry itself and does not follow a link. A failed lstat gives st_mode 0, which no
// existing entry has since the type bits are never all zero, so callers can test it for "not
// there".
struct stat lstatOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        info.st_mode = 0;
    }
    return info;
}

QJsonArray oneCellRows() {
    return QJsonArray({QJsonArray({"a"}), QJsonArray({"new"})});
}

// Reads a named pipe to its end on a thread of its own, as a program at its other end would.
class PipeReader {
public:
    // Opening a pipe for reading blocks until a writer opens it, hence the thread. The thread uses
    // this object through its captured pointer, so the object must stay where it was built, and
    // finish() must be called before it is destroyed: destroying a joinable std::thread ends the
    // program.
    explicit PipeReader(const QString& path) : m_path(QFile::encodeName(path)) {
        m_thread = std::thread([this] {
            const int fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC);
            char buffer[65536];
            ssize_t size;
            // read() gives 0 once the last writer has closed its end, which ends the loop, as does
            // an error. With a failed open the loop is not entered and m_bytes stays empty.
            while (fd >= 0 && (size = ::read(fd, buffer, sizeof buffer)) > 0) {
                m_bytes.append(buffer, size);
            }
            if (fd >= 0) {
                ::close(fd);
            }
        });
    }
    // What came through the pipe; a writer that never came leaves it empty.
    QByteArray finish() {
        // Opening and closing the write end wakes a reader still blocked in its own open and gives
        // it an immediate end of file. If the reader has already finished, O_NONBLOCK makes this
        // open fail at once instead of waiting for a new reader.
        const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        }
        // The thread appends to m_bytes without a lock, so the bytes may be read only after the
        // join.
        m_thread.join();
        return m_bytes;
    }

private:
    QByteArray m_path;
    QByteArray m_bytes;
    std::thread m_thread;
};

}  // namespace

// Where -o writes: the file the kernel would open for that path, replaced whole (keeping its
// mode) or, when it is no regular file, written into; never the database, never a folder.
class TestOutputTargets : public QObject {
    Q_OBJECT

private slots:
    void targets_data() {
        QTest::addColumn<QString>("target");  // relative to the test's folder
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");     // in stderr
        QTest::addColumn<QString>("workbookAt");  // the file that then holds the workbook
        QTest::addColumn<QStringList>("kept");    // files that keep their older bytes
        QTest::addColumn<QString>("linkStays");   // a link that is still a link afterwards

        // Root passes the permission checks on files, so the read-only row below expects success
        // for root and a refusal for others.
        const bool root = ::geteuid() == 0;
        // 255 bytes, as long as a name can be; the temporary name beside it is shortened.
        const QString longest = QString(250, QLatin1Char('n')) + QStringLiteral(".xlsx");
        const QString theDatabase = QStringLiteral("is the database being exported");
        // The files filled with kOld in targets(). A row that expects one of them to be replaced
        // lists a shorter set of its own.
        const QStringList oldFiles{"x.xlsx", "deep/x.xlsx", "other/real.xlsx", "readonly.xlsx",
                                   "private.xlsx"};
        QTest::addRow("the database") << "shop.db" << 2 << theDatabase << "" << oldFiles << "";
        QTest::addRow("the database by a link")
            << "dblink" << 2 << theDatabase << "" << oldFiles << "dblink";
        // A hard link is the same inode under an unrelated name, so comparing paths, even resolved
        // ones, cannot reveal it.
        QTest::addRow("the database by a hard link")
            << "dbhard" << 2 << theDatabase << "" << oldFiles << "";
        QTest::addRow("the database by another path")
            << "deep/../shop.db" << 2 << theDatabase << "" << oldFiles << "";
        // SQLite keeps its log and journal in files named after the database. A workbook under
        // such a name could be taken for one of them, so the name is refused like the database
        // itself.
        QTest::addRow("its -wal") << "shop.db-wal" << 2 << theDatabase << "" << oldFiles << "";
        // SQLite derives the journal name from the path it was opened by, so every name of the
        // database brings its own -journal name.
        QTest::addRow("the -journal of a hard link to it")
            << "dbhard-journal" << 2 << theDatabase << "" << oldFiles << "";
        QTest::addRow("its -journal by a link")
            << "journallink" << 2 << theDatabase << "" << oldFiles << "journallink";
        QTest::addRow("a link to a file in another folder")
            << "link.xlsx" << 0 << "Done."
            << "other/real.xlsx" << QStringList{"x.xlsx", "deep/x.xlsx"} << "link.xlsx";
        // cur points to deep/sub, so the kernel takes cur/.. as deep and the target is
        // deep/x.xlsx. Shortening the text of the path first would give x.xlsx in the top folder,
        // which this row requires to stay old.
        QTest::addRow("\"..\" after a link")
            << "cur/../x.xlsx" << 0 << "Done."
            << "deep/x.xlsx" << QStringList{"x.xlsx", "other/real.xlsx"} << "cur";
        QTest::addRow("a named pipe") << "pipe" << 0 << "Done."
                                      << "" << oldFiles << "";
        QTest::addRow("a character device") << "null" << 0 << "Done."
                                            << "" << oldFiles << "";
        // The target itself is acceptable and only writing to it fails, so the code is 3 and not
        // the 2 of the refused targets.
        QTest::addRow("a device that is always full") << "full" << 3 << "No space left on device"
                                                      << "" << oldFiles << "";
        QTest::addRow("a folder") << "folder" << 2 << "is a folder"
                                  << "" << oldFiles << "";
        QTest::addRow("a link to a folder") << "folderlink" << 2 << "is a folder"
                                            << "" << oldFiles << "folderlink";
        QTest::addRow("a missing folder") << "missing/x.xlsx" << 2 << "cannot be used"
                                          << "" << oldFiles << "";
        // Replacing a file by rename needs write permission on the folder only, so a plain rename
        // would succeed here. The row demands that the file's own mode be respected too.
        QTest::addRow("a read-only file")
            << "readonly.xlsx" << (root ? 0 : 2) << (root ? "Done." : "Permission denied")
            << (root ? "readonly.xlsx" : "") << QStringList{"x.xlsx"} << "";
        QTest::addRow("a file only its owner may read")
            << "private.xlsx" << 0 << "Done."
            << "private.xlsx" << QStringList{"x.xlsx"} << "";
        QTest::addRow("the longest name") << QString(255, QLatin1Char('n')) << 0 << "Done."
                                          << QString(255, QLatin1Char('n')) << oldFiles << "";
        // One byte over the limit: 255 is accepted in the row above, 256 is refused.
        QTest::addRow("a name too long") << QString(256, QLatin1Char('n')) << 2 << "too long"
                                         << "" << oldFiles << "";
    }

    void targets() {
        QFETCH(QString, target);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, workbookAt);
        QFETCH(QStringList, kept);
        QFETCH(QString, linkStays);

        QTemporaryDir dir;
        const QDir work(dir.path());
        const auto at = [&](const QString& name) { return work.filePath(name); };
        const QString database = at(QStringLiteral("shop.db"));
        QVERIFY(createDatabase(
            database, QStringLiteral("CREATE TABLE t (a); INSERT INTO t VALUES ('new');")));
        const DatabaseGuard guard(database);
        for (const char* folder : {"deep/sub", "other", "folder"}) {
            QVERIFY(work.mkpath(QString::fromLatin1(folder)));
        }
        QVERIFY(writeFile(at("x.xlsx"), kOld, 0644));
        QVERIFY(writeFile(at("deep/x.xlsx"), kOld, 0644));
        // The modes differ on purpose of the comparison at the end: a replacement that fell back
        // to a default such as 0644 would show up against 0640 or 0600.
        QVERIFY(writeFile(at("other/real.xlsx"), kOld, 0640));
        QVERIFY(writeFile(at("readonly.xlsx"), kOld, 0444));
        QVERIFY(writeFile(at("private.xlsx"), kOld, 0600));
        // Link texts are relative and resolve from the folder the link stands in, here the top
        // one.
        QVERIFY(QFile::link(QStringLiteral("other/real.xlsx"), at("link.xlsx")));
        QVERIFY(QFile::link(QStringLiteral("deep/sub"), at("cur")));
        QVERIFY(QFile::link(QStringLiteral("shop.db"), at("dblink")));
        QVERIFY(QFile::link(QStringLiteral("shop.db-journal"), at("journallink")));
        QVERIFY(QFile::link(QStringLiteral("folder"), at("folderlink")));
        QCOMPARE(::link(QFile::encodeName(database).constData(),
                        QFile::encodeName(at("dbhard")).constData()),
                 0);
        QCOMPARE(::mkfifo(QFile::encodeName(at("pipe")).constData(), 0644), 0);
        // The nodes have the device numbers of /dev/null and /dev/full but stand in the temporary
        // folder, so a run that wrongly replaced its target would not touch the system's own.
        // Where they cannot be made, only the two rows that need them are skipped.
        const bool devices =
            ::mknod(QFile::encodeName(at("null")).constData(), S_IFCHR | 0666, makedev(1, 3)) ==
                0 &&
            ::mknod(QFile::encodeName(at("full")).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0;
        if (!devices && (target == QLatin1String("null") || target == QLatin1String("full"))) {
            QSKIP("devices can be made by root only");
        }
        // Has to be taken before the run, which may replace the file. It is used only when
        // workbookAt names one, and its st_mode is 0 if the run is to create that file, as with
        // the longest name.
        const struct stat before = lstatOf(at(workbookAt));

        std::optional<PipeReader> reader;
        if (target == QLatin1String("pipe")) {
            reader.emplace(at(target));
        }
        const Outcome outcome = runInProcess({QStringLiteral("-o"), at(target), database});
        // The reader is finished before the first check, because a failing QVERIFY returns from
        // the function and would destroy it with its thread still joinable.
        const QByteArray piped = reader ? reader->finish() : QByteArray();

        // Without -q a successful run reports on stderr as well, which is where the "Done." rows
        // find their text.
        QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
        QCOMPARE(outcome.code, code);
        VERIFY_DATABASE_UNCHANGED(guard);
        for (const QString& name : kept) {
            QCOMPARE(fileBytes(at(name)), kOld);
        }
        if (!workbookAt.isEmpty()) {
            // Read from a copy: the reader cannot take a name of the longest kind.
            const QString copy = at(QStringLiteral("copy.xlsx"));
            QVERIFY(QFile::copy(at(workbookAt), copy));
            QCOMPARE(sheetRowsOf(readWorkbook(copy), 0), oneCellRows());
            const struct stat after = lstatOf(at(workbookAt));
            QVERIFY(S_ISREG(after.st_mode));
            // The mask drops the file type and keeps the permission, setuid, setgid and sticky
            // bits: real.xlsx must still have 0640 after being written through link.xlsx. A newly
            // created file has no earlier mode to compare.
            if (before.st_mode != 0) {
                QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
            }
        }
        if (!linkStays.isEmpty()) {
            QVERIFY(S_ISLNK(lstatOf(at(linkStays)).st_mode));
        }
        if (target == QLatin1String("pipe")) {
            QVERIFY(S_ISFIFO(lstatOf(at(target)).st_mode));
            // A pipe cannot be rewound, so the bytes in the order they arrived must already form a
            // complete workbook.
            const QString copy = at(QStringLiteral("piped.xlsx"));
            QVERIFY(writeFile(copy, piped, 0644));
            QCOMPARE(sheetRowsOf(readWorkbook(copy), 0), oneCellRows());
        }
        if (target == QLatin1String("null") || target == QLatin1String("full")) {
            QVERIFY(S_ISCHR(lstatOf(at(target)).st_mode));
        }
        // Nothing is left beside any of them.
        QDirIterator files(work.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        // Runs for the refused and failed rows too: no outcome may leave a .part file, in this
        // folder or a deeper one.
        while (files.hasNext()) {
            const QString name = files.next();
            QVERIFY2(!name.endsWith(QLatin1String(".part")), qPrintable(name));
        }
    }

    // The name is changed while the tables are read: the workbook goes where the target was
    // fixed before reading, replacing whatever the name now is as mv would, never following
    // it, and never over the database.
    void targetChangedDuringTheRun_data() {
        // The text is also read by the test: its first word selects a symbolic or a hard link, its
        // last word is the file linked to.
        QTest::addColumn<QString>("change");  // what out.xlsx becomes
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("replaced");  // out.xlsx then holds the workbook

        QTest::addRow("a link to the database") << "link to shop.db" << 0 << true;
        QTest::addRow("a link to a file elsewhere") << "link to other.xlsx" << 0 << true;
        // The new name is the database's own inode, so the run has to stop with an error even
        // though the target was free when it started.
        QTest::addRow("a hard link of the database") << "hard link of shop.db" << 3 << false;
    }

    void targetChangedDuringTheRun() {
        QFETCH(QString, change);
        QFETCH(int, code);
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        const QDir work(dir.path());
        const QString database = work.filePath(QStringLiteral("shop.db"));
        QVERIFY(makeOneCellDatabase(database));
        const DatabaseGuard guard(database);
        const QString other = work.filePath(QStringLiteral("other.xlsx"));
        QVERIFY(writeFile(other, kOld, 0644));
        const QString output = work.filePath(QStringLiteral("out.xlsx"));
        // The last field between spaces: "hard link of shop.db" gives shop.db.
        const QString source = work.filePath(change.section(QLatin1Char(' '), -1));
        // The hook returns nullopt for every step, so it injects no error of its own and merely
        // changes the folder at the chosen moment. The exists() test keeps it from making the link
        // again if it is called for that step once more.
        Procedure::setFaultHook([&](const QString&, int step) -> std::optional<QString> {
            if (step == 210 && !QFileInfo::exists(output)) {  // the hand-over itself
                if (change.startsWith(QLatin1String("link"))) {
                    QFile::link(source, output);
                } else {
                    ::link(QFile::encodeName(source).constData(),
                           QFile::encodeName(output).constData());
                }
            }
            return std::nullopt;
        });
        // The hook is global and refers to local variables. This guard is declared after them and
        // so runs before they go, also when a failing check returns early.
        const auto noHook = qScopeGuard([] { Procedure::setFaultHook({}); });
        const Outcome outcome =
            runInProcess({QStringLiteral("-q"), QStringLiteral("-o"), output, database});

        QCOMPARE(outcome.code, code);
        if (code != 0) {
            QVERIFY2(outcome.err.contains(QStringLiteral("is the database being exported")),
                     qPrintable(outcome.err));
        }
        VERIFY_DATABASE_UNCHANGED(guard);
        // Had the run followed the link, the new bytes would be in other.xlsx, or in the database
        // that the guard watches.
        QCOMPARE(fileBytes(other), kOld);
        const struct stat after = lstatOf(output);
        QVERIFY(S_ISREG(after.st_mode) || S_ISLNK(after.st_mode));
        if (replaced) {
            // lstat must now see a regular file: the link itself was replaced, not its target.
            QVERIFY(S_ISREG(after.st_mode));
            QCOMPARE(sheetRowsOf(readWorkbook(output), 0), oneCellRows());
        }
    }

    // In a sticky folder that all may write to, another user's link is not followed and
    // another user's file not written over, as the kernel's protected_symlinks and
    // protected_regular rules have it, whatever this system sets them to; the user's own and
    // the folder owner's are.
    void stickyFolderOpenToAll_data() {
        QTest::addColumn<QString>("target");  // in the folder
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("folderOwner");
        QTest::addColumn<int>("entryOwner");      // of the link, or of the file there
        QTest::addColumn<QString>("workbookAt");  // "": refused, everything unchanged

        // The test runs as root, so root is "the user" in the row names and other stands for
        // somebody else. A refusal needs all of it together: a folder both sticky and writable by
        // all, and an entry owned by neither the user nor the folder's owner.
        const int root = 0;
        const int other = 65534;
        QTest::addRow("another user's link") << "link.xlsx" << 01777 << root << other << "";
        // The link is a folder inside the path, not its last part, so every step of the path has
        // to be checked.
        QTest::addRow("another user's link to a folder on the way")
            << "folderlink/secret.xlsx" << 01777 << root << other << "";
        QTest::addRow("the folder owner's link")
            << "link.xlsx" << 01777 << other << other << "private/secret.xlsx";
        QTest::addRow("the user's own link")
            << "link.xlsx" << 01777 << other << root << "private/secret.xlsx";
        // 01775 is sticky but lacks the write bit for others; the next row's 0777 has that bit but
        // is not sticky. Either one alone leaves the link usable.
        QTest::addRow("another user's link, the folder not open to all")
            << "link.xlsx" << 01775 << root << other << "private/secret.xlsx";
        QTest::addRow("another user's link, the folder not sticky")
            << "link.xlsx" << 0777 << root << other << "private/secret.xlsx";
        QTest::addRow("another user's file") << "file.xlsx" << 01777 << root << other << "";
        // No reader is started for this row, so a run that opened the pipe and waited for one
        // would hang instead of refusing.
        QTest::addRow("another user's named pipe") << "pipe" << 01777 << root << other << "";
        QTest::addRow("the folder owner's file")
            << "file.xlsx" << 01777 << other << other << "shared/file.xlsx";
    }

    void stickyFolderOpenToAll() {
        QFETCH(QString, target);
        QFETCH(int, folderMode);
        QFETCH(int, folderOwner);
        QFETCH(int, entryOwner);
        QFETCH(QString, workbookAt);
        if (::geteuid() != 0) {
            QSKIP("only root can give a link or a file to another user");
        }
        QTemporaryDir dir;
        const QDir work(dir.path());
        const QString database = work.filePath(QStringLiteral("shop.db"));
        QVERIFY(makeOneCellDatabase(database));
        const DatabaseGuard guard(database);
        QVERIFY(work.mkpath(QStringLiteral("shared")));
        QVERIFY(work.mkpath(QStringLiteral("private")));
        const QByteArray shared = QFile::encodeName(work.filePath(QStringLiteral("shared")));
        QCOMPARE(::chown(shared.constData(), uid_t(folderOwner), gid_t(folderOwner)), 0);
        // chmod sets the exact mode, whereas a mode given when making the folder would be cut by
        // the umask.
        QCOMPARE(::chmod(shared.constData(), mode_t(folderMode)), 0);
        const QString secret = work.filePath(QStringLiteral("private/secret.xlsx"));
        const QString file = work.filePath(QStringLiteral("shared/file.xlsx"));
        QVERIFY(writeFile(secret, kOld, 0600));
        QVERIFY(writeFile(file, kOld, 0644));
        // The file is given away only after it is written: where protected_regular is on, even
        // root may not open another user's file in such a folder with O_CREAT.
        QCOMPARE(::chown(QFile::encodeName(file).constData(), uid_t(entryOwner), gid_t(0)), 0);
        const QByteArray pipe = QFile::encodeName(work.filePath(QStringLiteral("shared/pipe")));
        QCOMPARE(::mkfifo(pipe.constData(), 0666), 0);
        QCOMPARE(::chown(pipe.constData(), uid_t(entryOwner), gid_t(0)), 0);
        for (const auto& [name, to] :
             {std::pair{"shared/link.xlsx", secret},
              std::pair{"shared/folderlink", work.filePath(QStringLiteral("private"))}}) {
            const QByteArray link = QFile::encodeName(work.filePath(QString::fromLatin1(name)));
            QVERIFY(QFile::link(to, QString::fromLocal8Bit(link)));
            // lchown changes the owner of the link itself; chown would follow it and hand over
            // secret.xlsx or the private folder.
            QCOMPARE(::lchown(link.constData(), uid_t(entryOwner), gid_t(0)), 0);
        }

        const Outcome outcome =
            runInProcess({QStringLiteral("-q"), QStringLiteral("-o"),
                          work.filePath(QStringLiteral("shared/") + target), database});

        VERIFY_DATABASE_UNCHANGED(guard);
        if (workbookAt.isEmpty()) {
            QVERIFY2(outcome.err.contains(QStringLiteral("another user")), qPrintable(outcome.err));
            QCOMPARE(outcome.code, 2);
            // Both files are checked whatever the target was, so a refusal that came after writing
            // through the link would be noticed.
            QCOMPARE(fileBytes(secret), kOld);
            QCOMPARE(fileBytes(file), kOld);
        } else {
            // With -q a successful run says nothing, so any text on stderr is a failure here.
            QCOMPARE(outcome.err, QString());
            QCOMPARE(outcome.code, 0);
            QCOMPARE(sheetRowsOf(readWorkbook(work.filePath(workbookAt)), 0), oneCellRows());
        }
        // Followed or refused, the link must survive: the workbook goes to the file it points to
        // and never takes the link's place.
        QVERIFY(S_ISLNK(lstatOf(work.filePath(QStringLiteral("shared/link.xlsx"))).st_mode));
    }
};

QTEST_GUILESS_MAIN(TestOutputTargets)
#include "TestOutputTargets.moc"
