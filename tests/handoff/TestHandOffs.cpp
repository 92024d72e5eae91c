/*
 * Exercises both ways a finished workbook leaves the library: written to a named file, or saved in
 * a cache folder and opened by a spreadsheet program. The tests go through a real Application,
 * then inspect the disk: contents, permission bits, folder listings and error texts. Environment
 * variables steer where files go and which program is looked up, and a fresh temporary folder
 * holds what a test makes. The programs are small shell scripts; where one is really started it
 * writes down its arguments, and the test waits for that file because the script runs as a process
 * of its own.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QJsonArray>
#include <QtTest>

#include "SqliteFixture.h"
#include "WorkbookReadBack.h"
#include "core/Error.h"
#include "handoff/FileDescriptor.h"
#include "handoff/HandOffRecord.h"
#include "handoff/SpreadsheetProgram.h"
#include "spreadsheet/Application.h"
#include "spreadsheet/Workbook.h"
#include "spreadsheet/Worksheet.h"

using namespace vantrope;
using namespace vantrope::test;

namespace {

// Ownership of the hand-off moves into an Application that lives only for this call, so callers
// look at the result after the Application is gone. An Error thrown on the way passes through to
// the caller; errorOf relies on that.
void writeOneCellWorkbook(std::unique_ptr<HandOff> handOff, const char* text) {
    Application application(std::move(handOff));
    // Row 1, column 1 here is what firstCell reads back as row 0, column 0 of the first sheet:
    // cells count from 1, the JSON arrays from 0.
    application.workbooks().add().activeSheet().setCell(1, 1, std::string_view(text));
    application.setVisible(true);
}

// An empty result means that nothing was thrown, so a caller checking that the description
// contains some word also fails when the hand-off unexpectedly succeeds. Exceptions of other types
// are not caught and end the test.
QString errorOf(std::unique_ptr<HandOff> handOff) {
    try {
        writeOneCellWorkbook(std::move(handOff), "x");
    } catch (const Error& error) {
        return error.description();
    }
    return {};
}

// The file is closed before its permissions change, so the script is written out by the time it
// can be started. The result is false when the file cannot be opened or made executable.
bool makeExecutable(const QString& path, const QByteArray& script) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(script);
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ExeOwner);
}

// The mask keeps the set-user, set-group and sticky bits beside the nine permission bits, so
// comparing with 0400 also fails if one of those is set. A file that cannot be examined gives -1,
// which equals no mode.
int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Indexing past the end of a QJsonArray gives an undefined value, and each conversion turns that
// into an empty one. A workbook without sheets or rows therefore reads as an empty string and
// fails the comparison instead of crashing, and so does a first cell that is not a string.
QString firstCell(const QString& path) {
    return readWorkbook(path)
        .value("sheets")
        .toArray()
        .at(0)
        .toObject()
        .value("rows")
        .toArray()
        .at(0)
        .toArray()
        .at(0)
        .toString();
}

// Records its arguments beside itself, as a spreadsheet program would be given them.
const QByteArray kRecordingProgram =
    "#!/bin/sh\n"
    "here=$(dirname \"$0\")\n"
    "printf '%s\\n' \"$@\" > \"$here/arguments.tmp\" && mv \"$here/arguments.tmp\" "
    "\"$here/arguments.txt\"\n";

}  // namespace

// Where finished workbooks go: atomically into a chosen file, or into a private folder from
// which the spreadsheet program is started.
class TestHandOffs : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each of its data rows, so no row sees the files of
    // another. PATH is saved here because programIsFound replaces it.
    void init() {
        m_savedPath = qgetenv("PATH");
        m_work = std::make_unique<QTemporaryDir>();
    }

    // Runs after a failed test too. A QVERIFY or QCOMPARE that fails returns from the test at
    // once, so settings undone here cannot leak into the next one, which code at the end of a test
    // could not promise.
    void cleanup() {
        qputenv("PATH", m_savedPath);
        qunsetenv("VANTROPE_SPREADSHEET_APP");
        qunsetenv("XDG_CACHE_HOME");
    }

    void fileReplacesTheEarlierOne() {
        const QString target = m_work->filePath(QStringLiteral("book.xlsx"));
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier");
        old.close();
        writeOneCellWorkbook(makeFileHandOff(target), "new");
        QCOMPARE(firstCell(target), QStringLiteral("new"));
        // Hidden files are listed as well, so a temporary file left beside the target would show
        // up, whatever its name.
        QCOMPARE(QDir(m_work->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"book.xlsx"});
    }

    void fileFailuresChangeNothing_data() {
        QTest::addColumn<QString>("target");  // relative to the folder of the test
        QTest::addColumn<QString>("mention");
        // The first row fails because the parent folder does not exist, the second because the
        // target itself is a folder, which the test creates beforehand. The error has to name the
        // part of the path that is at fault.
        QTest::addRow("folder missing") << "missing/book.xlsx"
                                        << "missing";
        QTest::addRow("target is a folder") << "taken"
                                            << "taken";
    }

    void fileFailuresChangeNothing() {
        QFETCH(QString, target);
        QFETCH(QString, mention);
        QDir work(m_work->path());
        // The folder gets a subfolder, so it is not empty and its contents can be checked
        // afterwards. In the "folder missing" row it is a bystander that must survive as well.
        QVERIFY(work.mkpath(QStringLiteral("taken/inside")));
        // Taken after the setup and before the hand-off, so any difference afterwards comes from
        // the hand-off. The listing covers the top level only, which is why the subfolder has a
        // check of its own at the end.
        const QStringList before =
            work.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QString description = errorOf(makeFileHandOff(work.filePath(target)));
        QVERIFY2(description.contains(mention), qPrintable(description));
        QCOMPARE(work.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        QVERIFY(QFileInfo(work.filePath(QStringLiteral("taken/inside"))).isDir());
    }

    void programOpensANewFileInAPrivateFolder() {
        // The spaces in the folder and in the program's name make the quotes in the setting
        // necessary: without them the command would split in the middle of the path.
        const QString programFolder = m_work->filePath(QStringLiteral("program dir"));
        QVERIFY(QDir().mkpath(programFolder));
        const QString program = programFolder + QStringLiteral("/spread sheet");
        QVERIFY(makeExecutable(program, kRecordingProgram));
        const QString cache = m_work->filePath(QStringLiteral("cache"));
        QVERIFY(QDir().mkpath(cache + QStringLiteral("/vantrope")));
        // The cache folder starts out readable by others, mode 0705, and has to end up as 0700.
        // This shows that an existing folder is tightened too, not just a new one created
        // privately.
        QVERIFY(QFile::setPermissions(cache + QStringLiteral("/vantrope"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        // Single quotes hold the program's path together and double quotes the second argument.
        // The script should thus receive three arguments: --flag, then "two words" as one, then
        // the workbook's path, which the hand-off appends.
        qputenv("VANTROPE_SPREADSHEET_APP",
                QFile::encodeName("'" + program + "' --flag \"two words\""));

        const QString arguments = programFolder + QStringLiteral("/arguments.txt");
        // The first workbook is still in the folder when the second is handed over, so the second
        // must take the next free number, Book2, and leave Book1 alone.
        for (int book = 1; book <= 2; ++book) {
            // Without this the wait below would be satisfied at once in the second round by the
            // list from the first.
            QFile::remove(arguments);
            writeOneCellWorkbook(makeSpreadsheetProgramHandOff(), book == 1 ? "first" : "second");
            // The script writes under a temporary name and then renames, so once arguments.txt
            // exists it is complete. Waiting for the file alone is enough; there is no need to
            // wait for the process to end.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(arguments), 10000);
            const QString file =
                cache + QStringLiteral("/vantrope/Vantrope Book%1 (unsaved).xlsx").arg(book);
            // The script prints one argument to a line, so "two words" on a single line proves
            // that it arrived as one argument.
            QCOMPARE(QString::fromUtf8(fileBytes(arguments)).split('\n', Qt::SkipEmptyParts),
                     (QStringList{"--flag", "two words", file}));
            QCOMPARE(modeOf(file), 0400);
            QCOMPARE(firstCell(file), QString::fromLatin1(book == 1 ? "first" : "second"));
        }
        QCOMPARE(modeOf(cache + QStringLiteral("/vantrope")), 0700);
    }

    // Each hand-off first clears out the workbooks of more than a week ago.
    void handOffPrunesItsFolder() {
        const QString programFolder = m_work->filePath(QStringLiteral("program"));
        QVERIFY(QDir().mkpath(programFolder));
        const QString program = programFolder + QStringLiteral("/calc");
        QVERIFY(makeExecutable(program, kRecordingProgram));
        const QString cache = m_work->filePath(QStringLiteral("cache"));
        const QString folder = cache + QStringLiteral("/vantrope");
        QVERIFY(QDir().mkpath(folder));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        qputenv("VANTROPE_SPREADSHEET_APP", QFile::encodeName(program));
        // Makes an empty workbook file whose modification time lies the given number of days back:
        // book(1, 8) gives "Vantrope Book1 (unsaved).xlsx" dated eight days ago. The file is
        // opened a second time because setFileTime works only on an open file.
        const auto book = [&](int number, int ageDays) {
            const QString path =
                folder + QStringLiteral("/Vantrope Book%1 (unsaved).xlsx").arg(number);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly)) {
                return false;
            }
            file.close();
            const QDateTime when = QDateTime::currentDateTime().addDays(-ageDays);
            return file.open(QIODevice::ReadWrite) &&
                   file.setFileTime(when, QFileDevice::FileModificationTime);
        };
        // Eight days is past the limit of a week and two days is within it, so of these two only
        // Book1 should go.
        QVERIFY(book(1, 8));
        QVERIFY(book(2, 2));
        // Both as an earlier hand-off left them; a third one a user saved into stays however old.
        QVERIFY(book(3, 9));
        {
            // The records are made from the files as they are now, so this block has to come after
            // the dates are set and before Book3 is written to below.
            const FileDescriptor fd(
                ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY));
            for (const char* name :
                 {"Vantrope Book1 (unsaved).xlsx", "Vantrope Book2 (unsaved).xlsx",
                  "Vantrope Book3 (unsaved).xlsx"}) {
                struct stat info {};
                QCOMPARE(::fstatat(fd.get(), name, &info, 0), 0);
                recordHandOff(fd.get(), name, HandedOverFile::of(info));
            }
        }
        {
            // Appending takes Book3 from 0 to 15 bytes after its record was made, so the record
            // describes a state the file no longer has. The block closes the file before the
            // hand-off starts, so the bytes are on disk by then.
            QFile saved(folder + QStringLiteral("/Vantrope Book3 (unsaved).xlsx"));
            QVERIFY(saved.open(QIODevice::Append));
            saved.write("the user's work");
        }

        writeOneCellWorkbook(makeSpreadsheetProgramHandOff(), "new");
        // Also lets the script finish with the folder before the test ends and its files are
        // removed.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(programFolder + QStringLiteral("/arguments.txt")),
                                 10000);
        // The old one's name is free again and taken by the new workbook.
        QCOMPARE(firstCell(folder + QStringLiteral("/Vantrope Book1 (unsaved).xlsx")),
                 QStringLiteral("new"));
        // QDir sorts by name unless told otherwise, so the list can be compared in a fixed order.
        // Three names remain although one file was pruned, because the new workbook took the name
        // Book1.
        QCOMPARE(QDir(folder).entryList(QDir::Files),
                 (QStringList{"Vantrope Book1 (unsaved).xlsx", "Vantrope Book2 (unsaved).xlsx",
                              "Vantrope Book3 (unsaved).xlsx"}));
        QCOMPARE(fileBytes(folder + QStringLiteral("/Vantrope Book3 (unsaved).xlsx")),
                 QByteArray("the user's work"));
        // The new workbook is remembered, and read-only so that it cannot be saved into here.
        QCOMPARE(modeOf(folder + QStringLiteral("/Vantrope Book1 (unsaved).xlsx")), 0400);
        const FileDescriptor fd(::open(QFile::encodeName(folder).constData(), O_RDONLY));
        const auto record = readHandOffRecord(fd.get());
        // Book1 is in the record as the new workbook, and Book2 is still there because pruning
        // left its file alone.
        QVERIFY(record.count("Vantrope Book1 (unsaved).xlsx") == 1);
        QVERIFY(record.count("Vantrope Book2 (unsaved).xlsx") == 1);
    }

    // A relative HOME or XDG_CACHE_HOME counts as unset: the path the program is given is
    // absolute, so that it never reads as an option.
    void relativeFoldersAreIgnored() {
        const QString temp = m_work->filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temp));
        const QString savedHome = qEnvironmentVariable("HOME");
        const QString savedTemp = qEnvironmentVariable("TMPDIR");
        // Puts HOME and TMPDIR back even when a check fails and returns early; cleanup does not
        // handle these two.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", QFile::encodeName(savedHome));
            qputenv("TMPDIR", QFile::encodeName(savedTemp));
        });
        // Relative and shaped like an option: a workbook path built from it would start with
        // dashes, and the program would take it for a switch.
        qputenv("HOME", "--infilter=x");
        qputenv("XDG_CACHE_HOME", "relative/cache");
        qputenv("TMPDIR", QFile::encodeName(temp));
        const QString programFolder = m_work->filePath(QStringLiteral("program"));
        QVERIFY(QDir().mkpath(programFolder));
        QVERIFY(makeExecutable(programFolder + QStringLiteral("/record"), kRecordingProgram));
        qputenv("VANTROPE_SPREADSHEET_APP", QFile::encodeName(programFolder + "/record"));
        // The callback is given the full path of the program. It is checked without waiting, so it
        // must have been called by the time the workbook has been written.
        QString started;
        writeOneCellWorkbook(
            makeSpreadsheetProgramHandOff([&](const QString& program) { started = program; }), "x");
        QCOMPARE(started, programFolder + QStringLiteral("/record"));
        const QString arguments = programFolder + QStringLiteral("/arguments.txt");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(arguments), 10000);
        // With both settings passed over, the folder comes from TMPDIR and carries the user's id:
        // for id 1000 the path ends in tmp/vantrope-1000/Vantrope Book1 (unsaved).xlsx.
        QCOMPARE(
            QString::fromUtf8(fileBytes(arguments)).trimmed(),
            temp + QStringLiteral("/vantrope-%1/Vantrope Book1 (unsaved).xlsx").arg(::geteuid()));
        // Relative paths would resolve against the directory the test runs in, so nothing by these
        // names may have appeared there.
        QVERIFY(!QFileInfo::exists(QStringLiteral("--infilter=x")));
        QVERIFY(!QFileInfo::exists(QStringLiteral("relative")));
    }

    // The workbook is saved before the missing program matters, so the error must tell the user
    // both where the file is and which setting to correct. The file has to be complete and
    // readable, not just present.
    void programMissingKeepsTheFile() {
        const QString cache = m_work->filePath(QStringLiteral("cache"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        qputenv("VANTROPE_SPREADSHEET_APP", "no-such-spreadsheet-program --calc");
        const QString description = errorOf(makeSpreadsheetProgramHandOff());
        const QString file = cache + QStringLiteral("/vantrope/Vantrope Book1 (unsaved).xlsx");
        QVERIFY2(description.contains(file), qPrintable(description));
        QVERIFY2(description.contains(QStringLiteral("VANTROPE_SPREADSHEET_APP")),
                 qPrintable(description));
        QCOMPARE(firstCell(file), QStringLiteral("x"));
    }

    void programIsFound_data() {
        QTest::addColumn<QString>("setting");      // VANTROPE_SPREADSHEET_APP; "-": unset
        QTest::addColumn<QStringList>("onPath");   // programs in the only folder on PATH
        QTest::addColumn<QStringList>("command");  // "@" stands for that folder; empty: none
        QTest::addColumn<QString>("problem");      // what the setting is told to be at fault for

        // Includes "mine", so the rows using this list can show which candidate is preferred while
        // the others are available too.
        const QStringList all{"soffice", "gnumeric", "xdg-open", "mine"};
        QTest::addRow("LibreOffice first")
            << "-" << all << QStringList{"@/soffice", "--calc", "-n"} << "";
        QTest::addRow("then Gnumeric")
            << "-" << QStringList{"gnumeric", "xdg-open"} << QStringList{"@/gnumeric"} << "";
        QTest::addRow("then the desktop's opener")
            << "-" << QStringList{"xdg-open"} << QStringList{"@/xdg-open"} << "";
        QTest::addRow("nothing there") << "-" << QStringList{} << QStringList{} << "";
        QTest::addRow("an empty setting is no setting")
            << "" << QStringList{"gnumeric"} << QStringList{"@/gnumeric"} << "";
        QTest::addRow("a blank setting is no setting")
            << "  " << QStringList{"gnumeric"} << QStringList{"@/gnumeric"} << "";
        QTest::addRow("the setting wins")
            << "mine --a 'b c'" << all << QStringList{"@/mine", "--a", "b c"} << "";
        // The usual programs are present in this row, yet no command is expected: a setting that
        // names a missing program is reported, not silently replaced by soffice.
        QTest::addRow("a set program that is missing")
            << "missing" << all << QStringList{}
            << "VANTROPE_SPREADSHEET_APP names the program \"missing\", which was not found";
        QTest::addRow("a path with spaces")
            << "'@/my prog' x" << QStringList{"my prog"} << QStringList{"@/my prog", "x"} << "";
        QTest::addRow("quotes and backslashes")
            << "mine \"a \\\"b\\\" c\" 'd \\e' f\\ g h\\\\" << QStringList{"mine"}
            << QStringList{"@/mine", "a \"b\" c", "d \\e", "f g", "h\\"} << "";
        QTest::addRow("an unterminated quote")
            << "mine 'a" << QStringList{"mine"} << QStringList{}
            << "VANTROPE_SPREADSHEET_APP cannot be read as a command";
        // The semicolon arrives as an ordinary argument, which shows that the setting is split
        // into words but not run by a shell.
        QTest::addRow("shell syntax is no shell")
            << "mine ; rm -rf x" << QStringList{"mine"}
            << QStringList{"@/mine", ";", "rm", "-rf", "x"} << "";
    }

    void programIsFound() {
        QFETCH(QString, setting);
        QFETCH(QStringList, onPath);
        QFETCH(QStringList, command);
        QFETCH(QString, problem);
        const QString bin = m_work->filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        for (const QString& name : onPath) {
            QVERIFY(makeExecutable(bin + '/' + name, "#!/bin/sh\n"));
        }
        // PATH now holds nothing but the test's own folder, so programs installed on the machine
        // cannot affect the outcome. The scripts are only looked up here, never started.
        qputenv("PATH", QFile::encodeName(bin));
        if (setting != QLatin1String("-")) {
            qputenv("VANTROPE_SPREADSHEET_APP", QFile::encodeName(setting.replace('@', bin)));
        }
        const auto found = findSpreadsheetProgram();
        // No program found compares as an empty list. The replacement changes the command in place
        // but not its length, so the emptiness test on the next line still holds.
        QCOMPARE(found.value_or(QStringList{}), command.replaceInStrings("@", bin));
        QCOMPARE(isSpreadsheetProgramAvailable(), !command.isEmpty());
        const QString told = spreadsheetSettingProblem().value_or(QString());
        // The expected problem is only the beginning of the message, so its further wording is
        // free. A row without a problem demands that no message is given at all.
        QVERIFY2(problem.isEmpty() ? told.isEmpty() : told.startsWith(problem), qPrintable(told));
    }

private:
    std::unique_ptr<QTemporaryDir> m_work;
    QByteArray m_savedPath;
};

// Builds a QCoreApplication instead of a widget application, so these tests need no display.
QTEST_GUILESS_MAIN(TestHandOffs)
#include "TestHandOffs.moc"
