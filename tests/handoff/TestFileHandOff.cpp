#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <functional>

#include "AccessList.h"
#include "SqliteFixture.h"
#include "WorkbookReadBack.h"
#include "core/Error.h"
#include "handoff/DatabaseFiles.h"
#include "handoff/FileHandOff.h"
#include "handoff/FileTarget.h"
#include "handoff/SpreadsheetProgram.h"
#include "spreadsheet/Application.h"
#include "spreadsheet/Workbook.h"
#include "spreadsheet/Worksheet.h"

using namespace vantrope;
using namespace vantrope::test;

namespace {

const QByteArray kOld = "the older file";

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    return file.write(bytes) == bytes.size();
}

// Returns the error's description, or "" when the workbook went into place.
QString writeOneCellWorkbook(std::unique_ptr<HandOff> handOff) {
    try {
        Application application(std::move(handOff));
        application.workbooks().add().activeSheet().setCell(1, 1, std::string_view("new"));
        application.setVisible(true);
    } catch (const Error& error) {
        return error.description();
    }
    return {};
}

bool holdsTheNewWorkbook(const QString& path) {
    return zipMember(path, QStringLiteral("xl/sharedStrings.xml")).contains("new") ||
           zipMember(path, QStringLiteral("xl/worksheets/sheet1.xml")).contains("new");
}

// Does to the temporary file what another program that may write in the folder could do, the
// moment it is made.
class SwapOnMade final : public PartialFileListener {
public:
    explicit SwapOnMade(QByteArray stranger) : m_stranger(std::move(stranger)) {}
    void partialFileMade(int folderFd, const std::string& name) override {
        ::renameat(folderFd, m_stranger.constData(), folderFd, name.c_str());
        m_partial = QString::fromStdString(name);
    }
    void partialFileGone() override {}
    QString partial() const { return m_partial; }

private:
    QByteArray m_stranger;
    QString m_partial;
};

// Does what another program that may write in the folder could do in the moments a hand-off
// lets it: when the temporary file is made, and right after it is renamed into place.
class Meddler final : public PartialFileListener {
public:
    std::function<void(int folderFd)> onMade;
    std::function<void(int folderFd)> onRenamed;

    void partialFileMade(int folderFd, const std::string&) override {
        m_folder = folderFd;
        if (onMade) {
            onMade(folderFd);
        }
    }
    void partialFileGone() override {}
    void partialFileRenamed() override {
        if (onRenamed) {
            onRenamed(m_folder);
        }
    }

private:
    int m_folder = -1;
};

}  // namespace

// The file hand-off against what another program that may write in the target's folder can do:
// take the temporary file's name first, or put something else under it before the rename.
class TestFileHandOff : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_work.isValid()); }
    void cleanup() {
        setPartialFileDrawForTesting({});
        setTargetLookedAtForTesting({});
    }

    // The temporary file is made new: a file already under its name is another's.
    void partialNameTakenIsLeftAlone() {
        const QString target = m_work.filePath(QStringLiteral("taken.xlsx"));
        QVERIFY(writeFile(target, kOld));
        unsigned next = 1;
        setPartialFileDrawForTesting([&next] { return next++; });
        const QString planted = m_work.filePath(
            QString::fromStdString(partialFileName("taken.xlsx", longestName(AT_FDCWD), 1)));
        QVERIFY(writeFile(planted, "planted by another program"));

        QCOMPARE(writeOneCellWorkbook(makeFileHandOff(target)), QString());
        QCOMPARE(fileBytes(planted), QByteArray("planted by another program"));
        QVERIFY(holdsTheNewWorkbook(target));
    }

    // What lies under the temporary name at the end is not what was written: it does not
    // become the target, and it is not removed.
    void partialFileSwappedBeforeTheRename() {
        const QString target = m_work.filePath(QStringLiteral("swapped.xlsx"));
        QVERIFY(writeFile(target, kOld));
        const QString stranger = m_work.filePath(QStringLiteral("stranger"));
        QVERIFY(writeFile(stranger, "another program's file"));
        SwapOnMade swapper("stranger");
        std::unique_ptr<HandOff> handOff = makeFileHandOff(target);
        handOff->setPartialFileListener(&swapper);

        const QString error = writeOneCellWorkbook(std::move(handOff));
        QVERIFY2(error.contains(QStringLiteral("another program changed its folder")),
                 qPrintable(error));
        QCOMPARE(fileBytes(target), kOld);
        QVERIFY(!swapper.partial().isEmpty());
        QCOMPARE(fileBytes(m_work.filePath(swapper.partial())),
                 QByteArray("another program's file"));
    }

    // The target's name made a name of the database (a hard link) once the workbook is being
    // written: the check right before the rename refuses, and the database keeps its name.
    void databaseLinkedToTheNameBeforeTheRename() {
        QTemporaryDir dir;
        const QString database = dir.filePath(QStringLiteral("shop.db"));
        QVERIFY(createDatabase(database, QStringLiteral("CREATE TABLE t(a);")));
        const QString target = dir.filePath(QStringLiteral("book.xlsx"));
        Meddler meddler;
        meddler.onMade = [&](int folderFd) {
            ::linkat(AT_FDCWD, QFile::encodeName(database).constData(), folderFd, "book.xlsx", 0);
        };
        std::unique_ptr<HandOff> handOff = makeFileHandOff(
            findFileTarget(target), target, std::make_shared<DatabaseFiles>(database));
        handOff->setPartialFileListener(&meddler);

        const QString error = writeOneCellWorkbook(std::move(handOff));
        QCOMPARE(error, DatabaseFiles::refusal(target));
        struct stat linked {};
        struct stat original {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &linked), 0);
        QCOMPARE(::stat(QFile::encodeName(database).constData(), &original), 0);
        QCOMPARE(linked.st_ino, original.st_ino);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("book.xlsx"), QStringLiteral("shop.db")}));
    }

    // A named pipe given as the target, made a name of the database's journal (a hard link)
    // while the database is read: the check right before the first byte refuses, and nothing
    // goes into the pipe.
    void databaseLinkedToAnOpenedTargetBeforeItIsWritten() {
        QTemporaryDir dir;
        const QString database = dir.filePath(QStringLiteral("shop.db"));
        QVERIFY(createDatabase(database, QStringLiteral("CREATE TABLE t(a);")));
        const QString pipe = dir.filePath(QStringLiteral("book.pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const int reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        FileTarget target = findFileTarget(pipe);
        QCOMPARE(int(target.kind), int(FileTarget::Kind::Opened));
        QCOMPARE(::link(QFile::encodeName(pipe).constData(),
                        QFile::encodeName(database + QStringLiteral("-journal")).constData()),
                 0);

        const QString error = writeOneCellWorkbook(
            makeFileHandOff(std::move(target), pipe, std::make_shared<DatabaseFiles>(database)));
        char byte = 0;
        const ssize_t read = ::read(reader, &byte, 1);
        ::close(reader);
        QCOMPARE(error, DatabaseFiles::refusal(pipe));
        QCOMPARE(read, ssize_t(0));
    }

    // The target's name swapped for a stranger's file between the look at it and its opening:
    // the file opened is not the one looked at, so nothing is written, and the stranger's file
    // stays as it was.
    void targetSwappedWhileItIsOpened_data() {
        QTest::addColumn<bool>("pipe");  // the target looked at is a named pipe
        QTest::addRow("a file to replace") << false;
        QTest::addRow("a named pipe to write into") << true;
    }

    void targetSwappedWhileItIsOpened() {
        QFETCH(bool, pipe);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("book.xlsx"));
        if (pipe) {
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        } else {
            QVERIFY(writeFile(target, kOld));
        }
        QVERIFY(writeFile(dir.filePath(QStringLiteral("stranger")), "another program's file"));
        setTargetLookedAtForTesting([](int folderFd, const std::string& name) {
            ::renameat(folderFd, "stranger", folderFd, name.c_str());
        });

        const QString error = writeOneCellWorkbook(makeFileHandOff(target));
        QVERIFY2(error.contains(QStringLiteral("another program changed it while it was opened")),
                 qPrintable(error));
        QCOMPARE(fileBytes(target), QByteArray("another program's file"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("book.xlsx")});
    }

    // A stranger's file moved over the workbook the moment it went into place: it is not left
    // as the target, which is then absent rather than a stranger's.
    void strangerMovedIntoPlaceRightAfterTheRename() {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("book.xlsx"));
        QVERIFY(writeFile(target, kOld));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("stranger")), "another program's file"));
        Meddler meddler;
        meddler.onRenamed = [](int folderFd) {
            ::renameat(folderFd, "stranger", folderFd, "book.xlsx");
        };
        std::unique_ptr<HandOff> handOff = makeFileHandOff(target);
        handOff->setPartialFileListener(&meddler);

        const QString error = writeOneCellWorkbook(std::move(handOff));
        QVERIFY2(error.contains(QStringLiteral("another program changed its folder")),
                 qPrintable(error));
        QVERIFY(!QFile::exists(target));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The file replaced keeps its access list (a user entry, the owning group's rights apart
    // from the mask) and its other attributes, and gets no rights more: not the ones that its
    // folder's default access list gives new files.
    void replacedFileKeepsAccessListAndAttributes_data() {
        QTest::addColumn<bool>("listed");          // the old file has an access list
        QTest::addColumn<bool>("folderGivesOne");  // its folder has a default access list
        QTest::addRow("a list and an attribute") << true << false;
        QTest::addRow("no list, in a folder that gives one") << false << true;
        QTest::addRow("a list, in a folder that gives another") << true << true;
    }

    void replacedFileKeepsAccessListAndAttributes() {
        QFETCH(bool, listed);
        QFETCH(bool, folderGivesOne);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("shared.xlsx"));
        QVERIFY(writeFile(target, kOld));
        const QByteArray name = QFile::encodeName(target);
        QCOMPARE(::chmod(name.constData(), 0640), 0);
        using E = AccessEntry;
        const bool kept = (!listed || setAccessList(target, {{E::Owner, 6, kNoId},
                                                             {E::User, 6, 65534},
                                                             {E::OwningGroup, 4, kNoId},
                                                             {E::Mask, 6, kNoId},
                                                             {E::Other, 0, kNoId}})) &&
                          (!folderGivesOne || setAccessList(folder.path(),
                                                            {{E::Owner, 7, kNoId},
                                                             {E::User, 7, 65533},
                                                             {E::OwningGroup, 7, kNoId},
                                                             {E::Mask, 7, kNoId},
                                                             {E::Other, 5, kNoId}},
                                                            "system.posix_acl_default")) &&
                          ::setxattr(name.constData(), "user.origin", "ledger", 6, 0) == 0;
        if (!kept) {
            QSKIP(qPrintable(QStringLiteral("this file system keeps no access lists or "
                                            "attributes: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        }
        struct stat before {};
        QCOMPARE(::stat(name.constData(), &before), 0);
        const QByteArray listBefore = extendedAttribute(target, "system.posix_acl_access");
        QCOMPARE(listBefore.isEmpty(), !listed);

        QCOMPARE(writeOneCellWorkbook(makeFileHandOff(target)), QString());
        QVERIFY(holdsTheNewWorkbook(target));
        struct stat after {};
        QCOMPARE(::stat(name.constData(), &after), 0);
        QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
        QCOMPARE(extendedAttribute(target, "system.posix_acl_access"), listBefore);
        QCOMPARE(extendedAttribute(target, "user.origin"), QByteArray("ledger"));
    }

private:
    QTemporaryDir m_work;
};

QTEST_GUILESS_MAIN(TestFileHandOff)
#include "TestFileHandOff.moc"
