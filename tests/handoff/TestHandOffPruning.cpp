/*
 * Builds small folders on disk, runs pruneHandOffFolder on them and checks which entries are left.
 * The table-driven case makes one entry per row, sets its times, records it, changes it if the row
 * says so, and then prunes against a fixed clock. The order matters: a record is taken from the
 * file's stat at that moment, so times are set before it and changes come after it. The last case
 * uses the overloads that are given no clock, so its ages are counted back from the real time.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "handoff/HandOffPruning.h"
#include "handoff/HandOffRecord.h"

using namespace vantrope;

namespace {

// The clock of every case: file times are set against it, never against the real one.
constexpr std::time_t kNow = 1'750'000'000;
constexpr std::time_t kDay = 24 * 60 * 60;

// Sets access and modification time alike. AT_SYMLINK_NOFOLLOW makes a link's own times change,
// not those of the file it points to, which the row with a link needs.
bool setModified(const QString& path, std::time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) ==
           0;
}

bool writeFile(const QString& path, std::time_t when) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write("PK");
    // Closed before the time is set: buffered bytes written out later would move the modification
    // time to the present.
    file.close();
    return setModified(path, when);
}

// Records the file as the hand-off does once it has written it.
bool recordAsHandedOver(int folderFd, const std::string& name) {
    struct stat info {};
    // Looks at the entry itself, so a link is recorded as a link. A name that is not there gives
    // false and records nothing.
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    recordHandOff(folderFd, name, HandedOverFile::of(info));
    return true;
}

}  // namespace

// The hand-off folder keeps a week of workbooks; nothing else in it is touched.
class TestHandOffPruning : public QObject {
    Q_OBJECT

private slots:
    void pruning_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");  // file, folder, link (to an old file elsewhere)
        // Fractions are allowed, and a negative age lies after the clock: -3.0 gives kNow + 259200
        // seconds.
        QTest::addColumn<double>("ageDays");
        QTest::addColumn<bool>("locked");  // LibreOffice's lock file beside it
        // What became of the file after its hand-off was recorded: "untouched", "unrecorded"
        // (never recorded), "saved in place", "saved as a new file", "mode changed". The
        // changes keep its old modification time, as some programs do.
        QTest::addColumn<QString>("since");
        QTest::addColumn<bool>("removed");

        // 0.01 of a day is about 864 seconds, so this row lies just past the limit.
        QTest::addRow("a workbook older than a week")
            << "Vantrope Book1 (unsaved).xlsx"
            << "file" << 7.01 << false << QString("untouched") << true;
        QTest::addRow("named as earlier versions named it")
            << "Vantrope Book14.xlsx"
            << "file" << 7.01 << false << QString("untouched") << true;
        QTest::addRow("one a month old") << "Vantrope Book12.xlsx"
                                         << "file" << 30.0 << false << QString("untouched") << true;
        // 7.0 days is exactly 604800 seconds before the clock: the limit itself still counts as
        // within the week.
        QTest::addRow("exactly a week") << "Vantrope Book2.xlsx"
                                        << "file" << 7.0 << false << QString("untouched") << false;
        QTest::addRow("handed over yesterday")
            << "Vantrope Book3.xlsx"
            << "file" << 1.0 << false << QString("untouched") << false;
        QTest::addRow("from the future")
            << "Vantrope Book4.xlsx"
            << "file" << -3.0 << false << QString("untouched") << false;
        QTest::addRow("still open in the spreadsheet program")
            << "Vantrope Book5.xlsx"
            << "file" << 30.0 << true << QString("untouched") << false;
        // The rows from here on that must stay are 30 days old, so age cannot be what saves them;
        // each differs from a removable workbook in one respect, here the name.
        QTest::addRow("not one of ours")
            << "notes.xlsx"
            << "file" << 30.0 << false << QString("untouched") << false;
        QTest::addRow("a name like ours")
            << "Vantrope Book6a.xlsx"
            << "file" << 30.0 << false << QString("untouched") << false;
        QTest::addRow("no number") << "Vantrope Book.xlsx"
                                   << "file" << 30.0 << false << QString("untouched") << false;
        QTest::addRow("no number, unsaved")
            << "Vantrope Book (unsaved).xlsx"
            << "file" << 30.0 << false << QString("untouched") << false;
        QTest::addRow("a name like ours, saved")
            << "Vantrope Book6 (saved).xlsx"
            << "file" << 30.0 << false << QString("untouched") << false;
        QTest::addRow("a folder") << "Vantrope Book7.xlsx"
                                  << "folder" << 30.0 << false << QString("untouched") << false;
        QTest::addRow("never recorded")
            << "Vantrope Book9.xlsx"
            << "file" << 30.0 << false << QString("unrecorded") << false;
        QTest::addRow("saved in place")
            << "Vantrope Book10.xlsx"
            << "file" << 30.0 << false << QString("saved in place") << false;
        QTest::addRow("saved as a new file under its name")
            << "Vantrope Book11.xlsx"
            << "file" << 30.0 << false << QString("saved as a new file") << false;
        QTest::addRow("its mode changed")
            << "Vantrope Book13.xlsx"
            << "file" << 30.0 << false << QString("mode changed") << false;
        QTest::addRow("a link") << "Vantrope Book8.xlsx"
                                << "link" << 30.0 << false << QString("untouched") << false;
    }

    void pruning() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(double, ageDays);
        QFETCH(bool, locked);
        QFETCH(QString, since);
        QFETCH(bool, removed);

        QTemporaryDir root;
        QDir dir(root.path());
        QVERIFY(dir.mkdir(QStringLiteral("hand-off")));
        const QString folder = dir.filePath(QStringLiteral("hand-off"));
        const QString path = folder + QLatin1Char('/') + name;
        const std::time_t when = kNow - std::time_t(ageDays * double(kDay));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.xlsx"));
        if (kind == QLatin1String("file")) {
            QVERIFY(writeFile(path, when));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(dir.mkdir(QStringLiteral("hand-off/") + name));
            QVERIFY(setModified(path, when));
        } else {
            QVERIFY(writeFile(elsewhere, when));
            QVERIFY(QFile::link(elsewhere, path));
            // A new link carries the real time of its making, so it is aged as well as the file it
            // points to.
            QVERIFY(setModified(path, when));
        }
        // For "Vantrope Book5.xlsx" this gives ".~lock.Vantrope Book5.xlsx#". It is made as old as
        // the workbook, so its being there has to count, whatever its age.
        const QString lock = folder + QStringLiteral("/.~lock.") + name + QLatin1Char('#');
        if (locked) {
            QVERIFY(writeFile(lock, when));
        }
        // A workbook of today beside it, which stays whatever happens to the other.
        const QString today = folder + QStringLiteral("/Vantrope Book99.xlsx");
        QVERIFY(writeFile(today, kNow));

        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        QVERIFY(recordAsHandedOver(fd, "Vantrope Book99.xlsx"));
        if (since != QLatin1String("unrecorded")) {
            // The call is made for every kind, as it stands left of the "||", but only a plain
            // file has to be recorded successfully.
            QVERIFY(recordAsHandedOver(fd, name.toStdString()) || kind != QLatin1String("file"));
        }
        if (since == QLatin1String("saved in place")) {
            QFile file(path);
            // Appending keeps the same file and grows it from 2 bytes to 6.
            QVERIFY(file.open(QIODevice::Append));
            file.write("more");
            file.close();
        } else if (since == QLatin1String("saved as a new file")) {
            const QString saved = folder + QStringLiteral("/saved.tmp");
            QVERIFY(writeFile(saved, when));
            // The new file has the same size and modification time as the one it replaces. Both
            // exist until the rename, so their inode numbers differ.
            QVERIFY(::rename(QFile::encodeName(saved).constData(),
                             QFile::encodeName(path).constData()) == 0);
        } else if (since == QLatin1String("mode changed")) {
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        }
        // A save moves the modification time to the present; without setting it back, the file
        // could stay merely for looking young.
        if (since != QLatin1String("untouched")) {
            QVERIFY(setModified(path, when));
        }
        pruneHandOffFolder(fd, kNow);
        ::close(fd);

        struct stat info {};
        // lstat sees the link itself, where QFile::exists would answer for the file behind it.
        const bool stays = ::lstat(QFile::encodeName(path).constData(), &info) == 0;
        QCOMPARE(stays, !removed);
        QVERIFY(QFile::exists(today));
        // Pruning must neither remove a lock file nor leave one where none was.
        QCOMPARE(QFile::exists(lock), locked);
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::exists(elsewhere));  // never followed
        }
    }

    void aFolderGivenByItsPath() {
        QTemporaryDir root;
        const QString old = root.filePath(QStringLiteral("Vantrope Book1.xlsx"));
        // Eight days leave a full day beyond the limit, so the seconds the test takes cannot
        // matter.
        QVERIFY(writeFile(old, std::time(nullptr) - 8 * kDay));
        const int fd = ::open(QFile::encodeName(root.path()).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        QVERIFY(recordAsHandedOver(fd, "Vantrope Book1.xlsx"));
        pruneHandOffFolder(root.path());
        QVERIFY(!QFile::exists(old));
        // A link to the folder is not followed.
        QTemporaryDir other;
        const QString link = other.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(root.path(), link));
        QVERIFY(writeFile(old, std::time(nullptr) - 8 * kDay));
        // The first file is gone and this is a new one under its name, so it is recorded afresh.
        QVERIFY(recordAsHandedOver(fd, "Vantrope Book1.xlsx"));
        pruneHandOffFolder(link);
        QVERIFY(QFile::exists(old));
        // The same file goes once the folder is reached through its descriptor, which shows that
        // only the link kept it before.
        pruneHandOffFolder(fd);
        ::close(fd);
        QVERIFY(!QFile::exists(old));
    }
};

QTEST_GUILESS_MAIN(TestHandOffPruning)
#include "TestHandOffPruning.moc"
