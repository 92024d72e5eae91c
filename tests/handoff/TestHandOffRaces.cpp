/*
 * Forks a child that keeps swapping names for symbolic links while the parent writes one workbook
 * after another, and checks after each run that nothing outside has changed. The first case waits
 * for inotify to report the temporary file and swaps that; the second swaps the whole hand-off
 * folder without waiting. A run may fail with an Error, but what it leaves must be whole. The
 * child is stopped before the final checks, so that they look at a folder at rest.
 */
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>

#include "SqliteFixture.h"
#include "WorkbookReadBack.h"
#include "core/Error.h"
#include "handoff/SpreadsheetProgram.h"
#include "spreadsheet/Application.h"
#include "spreadsheet/Workbook.h"
#include "spreadsheet/Worksheet.h"

using namespace vantrope;
using namespace vantrope::test;

namespace {

// Whether a swap falls at the right moment is chance, so one run would say little.
constexpr int kRuns = 40;
constexpr int kRows = 2000;
const QByteArray kOutside = "a file outside the folder, which must stay as it is";

// Another process of the same user, meddling until it is stopped. Runs `meddle` in a loop in a
// child of its own (which only makes system calls).
class Meddler {
public:
    // The child never leaves the loop, so it never returns into the test or runs its destructors.
    // It works on its own copy of the memory as it was at the fork. If the fork fails, m_pid is -1
    // and isRunning() is false.
    explicit Meddler(const std::function<void()>& meddle) {
        m_pid = ::fork();
        if (m_pid == 0) {
            for (;;) {
                meddle();
            }
        }
    }
    // A failed QVERIFY returns from the test at once; without this the child would go on swapping
    // names.
    ~Meddler() { stop(); }
    void stop() {
        // The check keeps kill from being called with -1, which would signal every process the
        // user may signal. It also makes a second stop(), as from the destructor, do nothing.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    bool isRunning() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

void fillWorkbook(Application& application, int run) {
    Worksheet& sheet = application.workbooks().add().activeSheet();
    for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= 5; ++column) {
            sheet.setCell(row, column,
                          QStringLiteral("run %1 row %2 column %3").arg(run).arg(row).arg(column));
        }
    }
}

// Looks for "row 2000 column 5", the text of the cell that fillWorkbook sets last, so a sheet cut
// short does not pass.
bool isCompleteWorkbook(const QString& path) {
    return zipMember(path, QStringLiteral("xl/worksheets/sheet1.xml"))
        .contains(QByteArray("row ") + QByteArray::number(kRows) + " column 5");
}

// When nothing has the name, lstat fails and the structure stays zeroed, so an st_mode of 0 means
// absent. A link is reported as a link.
struct stat lstatOf(const QString& path) {
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

}  // namespace

// Someone else who may write in the folders swaps names for symbolic links to a file or a folder
// elsewhere while workbooks are written, many times over: nothing outside changes, and what the
// user gets is complete or absent.
class TestHandOffRaces : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(m_work->isValid());
    }

    // The variables belong to the whole process and would reach the next case; this runs after a
    // failed case as well.
    void cleanup() {
        qunsetenv("VANTROPE_SPREADSHEET_APP");
        qunsetenv("XDG_CACHE_HOME");
        qunsetenv("TMPDIR");
    }

    // The moment a temporary file appears beside the target, its name is made a link to a file
    // elsewhere.
    void partialFileSwappedForALink() {
        const QString folder = m_work->filePath(QStringLiteral("out"));
        const QString outside = m_work->filePath(QStringLiteral("outside.txt"));
        QVERIFY(QDir().mkpath(folder));
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kOutside);
        file.close();
        const QString target = folder + QStringLiteral("/book.xlsx");

        const QByteArray folderName = QFile::encodeName(folder);
        const QByteArray outsideName = QFile::encodeName(outside);
        // The watch is set up before the fork, so that the child inherits it and no early file is
        // missed. The parent then closes its own copy.
        const int watch = ::inotify_init1(IN_CLOEXEC);
        QVERIFY(watch >= 0);
        // With IN_CREATE alone the child's rename causes no event. Its new link does, but "swap"
        // does not end in ".part" and is passed over.
        QVERIFY(::inotify_add_watch(watch, folderName.constData(), IN_CREATE) >= 0);
        alignas(inotify_event) static char events[4096];
        // A forked child of a threaded process: system calls and plain copies only.
        static char name[4096];
        static char swap[4096];
        // The length of the folder's path with its slash: for "/tmp/a/out" it is 11, and file
        // names are copied in from index 11.
        const std::size_t prefix = std::size_t(folderName.size()) + 1;
        QVERIFY(prefix + NAME_MAX + 1 < sizeof name);
        std::memcpy(name, folderName.constData(), prefix - 1);
        name[prefix - 1] = '/';
        std::memcpy(swap, name, prefix);
        std::memcpy(swap + prefix, "swap", 5);
        Meddler meddler([&] {
            // Blocks until something is created. A failed read gives -1, and the loop below is
            // skipped.
            const ssize_t size = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                const std::size_t length = std::strlen(event->name);
                if (length > 5 && std::strcmp(event->name + length - 5, ".part") == 0) {
                    // Copies the terminating zero too, so a shorter name leaves no tail of a
                    // longer one. The link is made under another name and renamed, because symlink
                    // cannot replace a file that exists while rename does it in one step.
                    std::memcpy(name + prefix, event->name, length + 1);
                    ::symlink(outsideName.constData(), swap);
                    ::rename(swap, name);
                }
                // Events vary in length: each is the fixed header plus len bytes of padded name.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        });
        ::close(watch);
        QVERIFY(meddler.isRunning());

        int disturbed = 0;
        for (int run = 1; run <= kRuns; ++run) {
            Application application(makeFileHandOff(target));
            fillWorkbook(application, run);
            try {
                application.setVisible(true);
            } catch (const Error& error) {
                // A swap that was noticed is the one failure allowed here.
                QVERIFY2(error.description().contains(QStringLiteral("another program")),
                         qPrintable(error.description()));
                ++disturbed;
            }
            QCOMPARE(fileBytes(outside), kOutside);
            const struct stat info = lstatOf(target);
            // The target may be absent if no run has succeeded yet, or hold the workbook of an
            // earlier run; either way it is never a link or half a file.
            if (info.st_mode != 0) {
                QVERIFY(S_ISREG(info.st_mode));
                QVERIFY(isCompleteWorkbook(target));
            }
        }
        meddler.stop();
        QVERIFY2(disturbed > 0, "the swaps never came in time: the race was not tried");
        QCOMPARE(fileBytes(outside), kOutside);
    }

    // The hand-off folder is moved aside and a link to another folder put in its place, and
    // back, again and again.
    void handOffFolderSwappedForALink() {
        const QString cache = m_work->filePath(QStringLiteral("cache"));
        const QString folder = cache + QStringLiteral("/vantrope");
        const QString outside = m_work->filePath(QStringLiteral("elsewhere"));
        const QString temp = m_work->filePath(QStringLiteral("tmp"));
        for (const QString& path : {folder, outside, temp}) {
            QVERIFY(QDir().mkpath(path));
        }
        // Owner rights alone, 0700, as the check of each workbook's folder at the end expects.
        QVERIFY(
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        qputenv("TMPDIR", QFile::encodeName(temp));
        // This program ends at once and opens nothing, so the runs need no spreadsheet program.
        qputenv("VANTROPE_SPREADSHEET_APP", "/bin/true");

        const QByteArray folderName = QFile::encodeName(folder);
        const QByteArray asideName = folderName + ".aside";
        const QByteArray outsideName = QFile::encodeName(outside);
        Meddler meddler([&] {
            // If a folder of that name is made in the gap, symlink and unlink fail and leave it
            // alone, and the rename back replaces it only while it is empty.
            if (::rename(folderName.constData(), asideName.constData()) == 0) {
                ::symlink(outsideName.constData(), folderName.constData());
                ::unlink(folderName.constData());
                ::rename(asideName.constData(), folderName.constData());
            }
        });
        QVERIFY(meddler.isRunning());

        int written = 0;
        for (int run = 1; run <= kRuns; ++run) {
            Application application(makeSpreadsheetProgramHandOff());
            fillWorkbook(application, run);
            try {
                application.setVisible(true);
                ++written;
            } catch (const Error& error) {
                // A run may be refused while the folder is away; it is logged and not counted as
                // written.
                qInfo("run %d: %s", run, qPrintable(error.description()));
            }
            QCOMPARE(
                QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList());
        }
        meddler.stop();
        QVERIFY(written > 0);

        // Every workbook lies complete, the user's only, in a real folder of the user's only.
        int found = 0;
        // The search covers the whole work folder, since the child may have been killed with the
        // folder still aside and a workbook may also lie under TMPDIR. Links to folders are not
        // followed, so no workbook is counted twice.
        QDirIterator files(m_work->path(), {QStringLiteral("*.xlsx")}, QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const struct stat book = lstatOf(path);
            const struct stat holder = lstatOf(QFileInfo(path).path());
            QVERIFY2(S_ISREG(book.st_mode) && (book.st_mode & 07777) == 0400, qPrintable(path));
            QVERIFY2(S_ISDIR(holder.st_mode) && (holder.st_mode & 07777) == 0700 &&
                         holder.st_uid == ::geteuid(),
                     qPrintable(path));
            QVERIFY2(isCompleteWorkbook(path), qPrintable(path));
            ++found;
        }
        // Equal numbers mean that no reported success was lost and no failed run left a workbook
        // behind.
        QCOMPARE(found, written);
    }

private:
    std::unique_ptr<QTemporaryDir> m_work;
};

QTEST_GUILESS_MAIN(TestHandOffRaces)
#include "TestHandOffRaces.moc"
