/*
 * Puts each workbook into a fresh file in the hand-off folder and opens it in a spreadsheet
 * program found when the file is complete. The caller first gets a descriptor from
 * prepareTarget(), writes the workbook through it, then calls complete(), which seals, syncs and
 * closes the file before starting the program. If writing is given up, abandon() deletes the file
 * instead. The lookup reads the environment variable anew on each call, and a setting that cannot
 * be used stops the search rather than falling through to the known programs.
 */
#include "handoff/SpreadsheetProgram.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "core/Error.h"
#include "core/HandOff.h"
#include "handoff/DetachedProgram.h"
#include "handoff/FileDescriptor.h"
#include "handoff/FileIdentity.h"
#include "handoff/HandOffFolder.h"
#include "handoff/HandOffNames.h"
#include "handoff/HandOffPruning.h"
#include "handoff/HandOffRecord.h"

namespace vantrope {

namespace {

// Bounds the search in prepareTarget(), so a folder with every name taken ends in an error.
constexpr int kMaxBookNumber = 100000;

// Words as a POSIX shell splits them, without any expansion: blanks separate, '...' is
// literal, "..." keeps blanks and lets a backslash escape $ ` " \, and an unquoted backslash
// escapes the next character. (QProcess::splitCommand knows double quotes only.) nullopt for
// an unterminated quote.
std::optional<QStringList> splitShellWords(const QString& command) {
    // inWord, not the length of word, says whether a word has begun, so that '' yields an empty
    // word. Quoted and bare pieces that touch join up: a'b c'd gives the single word "ab cd".
    QStringList words;
    QString word;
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
            // Leaves i on the closing quote; the outer ++i steps past it.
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
                // Before any other character the backslash is kept: "a\b" gives a\b, while "a\$"
                // gives a$.
                if (d == QLatin1Char('\\') && i + 1 < command.size() &&
                    QStringLiteral("$`\"\\").contains(command.at(i + 1))) {
                    ++i;
                }
                word += command.at(i);
            }
        } else if (c == QLatin1Char('\\')) {
            // A backslash that ends the command has nothing to escape and is dropped.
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

// An empty result means the program cannot be run. A name with a slash is taken as a path,
// relative to the working folder if need be, and PATH is not searched for it.
QString resolveProgram(const QString& program) {
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo file(program);
        return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

// Each workbook goes into a new file of its own in the private folder, written through the
// handles that were checked, which the spreadsheet program then opens.
class SpreadsheetProgramHandOff final : public HandOff {
public:
    explicit SpreadsheetProgramHandOff(std::function<void(const QString&)> started)
        : m_started(std::move(started)) {}

    // Dropped before complete(), the object takes its unfinished file with it; after complete(),
    // m_file is no longer open and nothing is deleted.
    ~SpreadsheetProgramHandOff() override { abandon(); }

    HandOffTarget prepareTarget() override {
        // A target prepared earlier and never completed is removed first, since the fields
        // describe one file at a time.
        abandon();
        HandOffFolder folder = openHandOffFolder();
        pruneHandOffFolder(folder.fd.get());
        for (int number = 1; number <= kMaxBookNumber; ++number) {
            const std::string name = handOffBookName(number);
            // O_EXCL makes the test for a free name and the creation one step, so an existing file
            // is never opened. With books 1 and 2 present, both tries fail with EEXIST and number
            // 3 is created.
            const int fd = ::openat(folder.fd.get(), name.c_str(),
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                m_file.reset(fd);
                ::fchmod(fd, 0600);  // whatever the umask
                m_folder = std::move(folder);
                m_name = name;
                m_path = m_folder.path + QLatin1Char('/') + QString::fromStdString(name);
                reportPartialFileMade(m_folder.fd.get(), m_name);
                // m_file still owns this descriptor: complete() or abandon() closes it, not the
                // caller.
                return {fd, m_path};
            }
            if (errno != EEXIST) {
                throw Error(QStringLiteral("Could not create a file in \"%1\": %2")
                                .arg(QDir::toNativeSeparators(folder.path), systemMessage(errno)));
            }
        }
        throw Error(QStringLiteral("The folder \"%1\" holds too many workbooks; please empty it.")
                        .arg(QDir::toNativeSeparators(folder.path)));
    }

    void complete() override {
        // Copied because m_path is cleared below, while the messages and the program's arguments
        // still need it.
        const QString path = m_path;
        // Read-only, so that a program that opens it under its own name (Gnumeric, whatever
        // the desktop picks) cannot save the user's work into the cache folder unasked.
        ::fchmod(m_file.get(), 0400);
        // Errors of delayed writes may surface only here or at close, so both results are checked
        // before any program sees the file. errno is saved at once, as the calls that follow may
        // overwrite it.
        const int synced = ::fsync(m_file.get());
        int error = errno;
        struct stat handedOver {};
        const bool known = ::fstat(m_file.get(), &handedOver) == 0;
        // release() gives up ownership, so the result of close can be seen and a later abandon()
        // finds no open file to delete.
        const int closed = ::close(m_file.release());
        // A failed sync keeps its own error; otherwise errno is that of close, and is used only if
        // close failed.
        error = synced == 0 ? errno : error;
        // From here on the file stays: the spreadsheet program gets it, or an error names it.
        reportPartialFileGone();
        if (known && synced == 0 && closed == 0) {
            recordHandOff(m_folder.fd.get(), m_name, HandedOverFile::of(handedOver));
        }
        // Only now, as recording the hand-off needed the folder's descriptor.
        m_folder = {};
        m_path.clear();
        if (synced != 0 || closed != 0) {
            throw Error(QStringLiteral("Could not write the workbook file \"%1\": %2")
                            .arg(QDir::toNativeSeparators(path), systemMessage(error)));
        }
        const auto command = findSpreadsheetProgram();
        if (!command) {
            // A faulty setting is the more useful reason, so it goes before the general one.
            const QString reason = spreadsheetSettingProblem().value_or(
                QStringLiteral("No spreadsheet program was found to open the workbook."));
            throw Error(QStringLiteral("%1 The workbook was kept as \"%2\".")
                            .arg(reason, QDir::toNativeSeparators(path)));
        }
        // For soffice the arguments become --calc, -n and the path; the program itself is passed
        // separately.
        QStringList arguments = command->mid(1);
        arguments << path;
        if (!startDetachedProgram(command->first(), arguments)) {
            throw Error(QStringLiteral("Could not start the spreadsheet program \"%1\". The "
                                       "workbook was kept as \"%2\".")
                            .arg(QDir::toNativeSeparators(command->first()),
                                 QDir::toNativeSeparators(path)));
        }
        // The callback may be empty, and calling an empty std::function throws.
        if (m_started) {
            m_started(command->first());
        }
    }

    void abandon() override {
        if (!m_file.isOpen()) {
            return;
        }
        // The name is unlinked only while it still leads to the file open here, so another file
        // put under that name survives. This needs m_file and m_folder open, hence the resets come
        // after.
        if (nameIsFile(m_folder.fd.get(), m_name, m_file.get())) {
            ::unlinkat(m_folder.fd.get(), m_name.c_str(), 0);
        }
        reportPartialFileGone();
        m_file.reset();
        m_folder = {};
        m_path.clear();
    }

private:
    std::function<void(const QString&)> m_started;
    // Kept open from prepareTarget() on, so that m_name is looked up in that same folder even if
    // its path has since changed.
    HandOffFolder m_folder;
    FileDescriptor m_file;
    std::string m_name;
    QString m_path;
};

// The command that VANTROPE_SPREADSHEET_APP names, or why it names none.
struct Setting {
    std::optional<QStringList> command;
    QString problem;
};

// Three outcomes: nullopt when the variable is unset or blank, a command with an empty problem, or
// a problem without a command.
std::optional<Setting> spreadsheetSetting() {
    const QString custom = qEnvironmentVariable("VANTROPE_SPREADSHEET_APP");
    if (custom.trimmed().isEmpty()) {
        return std::nullopt;  // empty or blank: as if unset
    }
    auto words = splitShellWords(custom);
    if (!words) {
        return Setting{std::nullopt, QStringLiteral("VANTROPE_SPREADSHEET_APP cannot be read as "
                                                    "a command: a quote is not closed.")};
    }
    // A value of '' splits into one empty word, which names no program.
    if (words->isEmpty() || words->first().isEmpty()) {
        return Setting{std::nullopt, QStringLiteral("VANTROPE_SPREADSHEET_APP names no program.")};
    }
    QStringList command = *std::move(words);
    const QString program = resolveProgram(command.first());
    if (program.isEmpty()) {
        return Setting{std::nullopt,
                       QStringLiteral("VANTROPE_SPREADSHEET_APP names the program \"%1\", which "
                                      "was not found or cannot be run.")
                           .arg(command.first())};
    }
    // The resolved path replaces the name, so what is started is the file that was checked.
    command.first() = program;
    return Setting{std::move(command), QString()};
}

}  // namespace

std::optional<QStringList> findSpreadsheetProgram() {
    if (auto setting = spreadsheetSetting()) {
        // Chosen by the user: that one or none.
        return std::move(setting->command);
    }
    if (const QString calc = resolveProgram(QStringLiteral("soffice")); !calc.isEmpty()) {
        // -n: a new untitled document made from the file, as the unsaved workbook it is.
        return QStringList{calc, QStringLiteral("--calc"), QStringLiteral("-n")};
    }
    for (const QString& name : {QStringLiteral("gnumeric"), QStringLiteral("xdg-open")}) {
        if (const QString program = resolveProgram(name); !program.isEmpty()) {
            return QStringList{program};
        }
    }
    return std::nullopt;
}

// Runs the whole lookup again, so it reflects the variable and the disk at this moment, not at an
// earlier findSpreadsheetProgram().
std::optional<QString> spreadsheetSettingProblem() {
    const auto setting = spreadsheetSetting();
    if (!setting || setting->command) {
        return std::nullopt;
    }
    return setting->problem;
}

std::unique_ptr<HandOff> makeSpreadsheetProgramHandOff(
    std::function<void(const QString&)> started) {
    return std::make_unique<SpreadsheetProgramHandOff>(std::move(started));
}

}  // namespace vantrope
