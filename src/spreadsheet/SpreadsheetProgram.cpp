/*
 * Hands a finished workbook to a spreadsheet program as a new numbered file in a folder private to
 * the user. The file is created empty before writing starts, and the program is looked up only
 * once the workbook is complete, so when none is found or it does not start, the file stays and
 * the message names it. Two environment variables steer this: one places the cache folder, the
 * other replaces the built-in choice of program.
 */
#include "spreadsheet/SpreadsheetProgram.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

#include "shell/Error.h"
#include "spreadsheet/HandOff.h"
#include "spreadsheet/HandOffPruning.h"

namespace vantrope {

namespace {

constexpr int kMaxBookNumber = 100000;

QString systemMessage(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Words as a POSIX shell splits them, without any expansion: blanks separate, '...' is
// literal, "..." keeps blanks and lets a backslash escape $ ` " \, and an unquoted backslash
// escapes the next character. (QProcess::splitCommand knows double quotes only.) nullopt for
// an unterminated quote.
std::optional<QStringList> splitShellWords(const QString& command) {
    QStringList words;
    QString word;
    // Kept apart from word, which may be empty inside a word: a '' b gives three words, the second
    // one empty.
    bool inWord = false;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inWord) {
                words << word;
                word.clear();
                inWord = false;
            }
            continue;
        }
        inWord = true;
        if (c == QLatin1Char('\'')) {
            const qsizetype end = command.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0) {
                return std::nullopt;
            }
            word += command.mid(i + 1, end - i - 1);
            // Left on the closing quote, which the loop then steps over. The word goes on until a
            // blank, so a' b'"c" is the single word a bc.
            i = end;
        } else if (c == QLatin1Char('"')) {
            for (++i;; ++i) {
                if (i >= command.size()) {
                    return std::nullopt;
                }
                const QChar d = command.at(i);
                if (d == QLatin1Char('"')) {
                    break;
                }
                // Before any other character the backslash stays in the word: "\n" in double
                // quotes gives a backslash and an n.
                if (d == QLatin1Char('\\') && i + 1 < command.size() &&
                    QStringLiteral("$`\"\\").contains(command.at(i + 1))) {
                    ++i;
                }
                word += command.at(i);
            }
        } else if (c == QLatin1Char('\\')) {
            // A backslash that ends the text has nothing to escape and adds no character.
            if (i + 1 < command.size()) {
                word += command.at(++i);
            }
        } else {
            word += c;
        }
    }
    if (inWord) {
        words << word;
    }
    return words;
}

// A name with a slash is taken as a path, relative ones from the current directory; any other is
// searched for in PATH. An empty result means there is no such executable.
QString resolveProgram(const QString& program) {
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo file(program);
        return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

// A folder only we can use: made with mode 0700, or found as our own real folder (no symbolic
// link) and narrowed to 0700.
bool makePrivateFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // An existing entry is no failure yet; the checks below decide whether it will do.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    // lstat does not follow links, so a symbolic link put in the folder's place fails the
    // directory test even when it points to a folder of ours.
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid()) {
        return false;
    }
    return (info.st_mode & 0777) == 0700 || ::chmod(name.constData(), 0700) == 0;
}

QString privateFolder() {
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // The XDG rules have a relative path ignored, so it counts as unset here.
    if (cache.isEmpty() || QDir::isRelativePath(cache)) {
        cache = QDir::homePath() + QStringLiteral("/.cache");
    }
    if (QDir().mkpath(cache)) {
        const QString folder = cache + QStringLiteral("/vantrope");
        if (makePrivateFolder(folder)) {
            return folder;
        }
    }
    // The temporary folder is shared between users; the user id in the name keeps their folders
    // apart.
    const QString fallback = QDir::tempPath() + QStringLiteral("/vantrope-%1").arg(::geteuid());
    if (makePrivateFolder(fallback)) {
        return fallback;
    }
    throw Error(QStringLiteral("Could not make a private folder for the workbook in \"%1\" or "
                               "\"%2\".")
                    .arg(QDir::toNativeSeparators(cache), QDir::toNativeSeparators(fallback)));
}

// Each workbook goes into a new file of its own, which the spreadsheet program then opens.
class SpreadsheetProgramHandOff final : public HandOff {
public:
    QString prepareTarget() override {
        const QString folder = privateFolder();
        pruneHandOffFolder(folder);
        for (int number = 1; number <= kMaxBookNumber; ++number) {
            const QString path = folder + QStringLiteral("/Vantrope Book%1.xlsx").arg(number);
            // O_EXCL makes the test for a free name and the creation one step, so two processes
            // never get the same file. With Book1 and Book2 present, the third try makes Book3.
            const int fd = ::open(QFile::encodeName(path).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ::close(fd);
                return path;
            }
            // Only a taken name is worth another number; an error such as a full disk ends the
            // search at once.
            if (errno != EEXIST) {
                throw Error(QStringLiteral("Could not create a file in \"%1\": %2")
                                .arg(QDir::toNativeSeparators(folder), systemMessage(errno)));
            }
        }
        throw Error(QStringLiteral("The folder \"%1\" holds too many workbooks; please empty it.")
                        .arg(QDir::toNativeSeparators(folder)));
    }

    void complete(const QString& writtenPath) override {
        const auto command = findSpreadsheetProgram();
        if (!command) {
            throw Error(QStringLiteral("No spreadsheet program was found to open the workbook. "
                                       "It was kept as \"%1\".")
                            .arg(QDir::toNativeSeparators(writtenPath)));
        }
        QStringList arguments = command->mid(1);
        // The path is an argument of its own and passes through no shell, so the blank in the file
        // name needs no quoting.
        arguments << writtenPath;
        // Detached, the spreadsheet program lives on after this process ends. Success means only
        // that it was started, not that it has opened the file.
        if (!QProcess::startDetached(command->first(), arguments)) {
            throw Error(QStringLiteral("Could not start the spreadsheet program \"%1\". The "
                                       "workbook was kept as \"%2\".")
                            .arg(QDir::toNativeSeparators(command->first()),
                                 QDir::toNativeSeparators(writtenPath)));
        }
    }

    void abandon(const QString& writtenPath) override {
        ::unlink(QFile::encodeName(writtenPath).constData());
    }
};

}  // namespace

// The result is the program's resolved path followed by the arguments that go before the
// workbook's path; nullopt when nothing usable is found.
std::optional<QStringList> findSpreadsheetProgram() {
    const QString custom = qEnvironmentVariable("VANTROPE_SPREADSHEET_APP");
    if (!custom.trimmed().isEmpty()) {
        // Chosen by the user: that one or none.
        auto words = splitShellWords(custom);
        // Covers an unterminated quote, and makes sure there is a first word to resolve below.
        if (!words || words->isEmpty()) {
            return std::nullopt;
        }
        QStringList command = *std::move(words);
        // Only the first word is looked up; the rest stay as they are, so soffice --calc becomes
        // the full path of soffice and then --calc.
        command.first() = resolveProgram(command.first());
        if (command.first().isEmpty()) {
            return std::nullopt;
        }
        return command;
    }
    if (const QString calc = resolveProgram(QStringLiteral("soffice")); !calc.isEmpty()) {
        // -n: a new untitled document made from the file, as the unsaved workbook it is.
        return QStringList{calc, QStringLiteral("--calc"), QStringLiteral("-n")};
    }
    // Tried in this order: xdg-open comes last because it leaves the choice of program to the
    // desktop's file associations.
    for (const QString& name : {QStringLiteral("gnumeric"), QStringLiteral("xdg-open")}) {
        if (const QString program = resolveProgram(name); !program.isEmpty()) {
            return QStringList{program};
        }
    }
    return std::nullopt;
}

std::unique_ptr<HandOff> makeSpreadsheetProgramHandOff() {
    return std::make_unique<SpreadsheetProgramHandOff>();
}

}  // namespace vantrope
