#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "shell/Error.h"
#include "spreadsheet/HandOff.h"
#include "spreadsheet/SpreadsheetProgram.h"

namespace vantrope {

namespace {

constexpr int kNameAttempts = 100;

QString systemMessage(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

void syncPath(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The partial file being written, which a signal that ends the program removes first, so that
// no half-written sibling of the target is left behind. One at a time: a program writes one
// workbook at a time.
char g_partial[4096];
volatile sig_atomic_t g_hasPartial = 0;
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGTERM};

void removePartialAndEnd(int signal) {
    if (g_hasPartial) {
        ::unlink(g_partial);
    }
    // The handler was reset on entry: the signal, unblocked on return, ends the program as
    // it would have.
    ::raise(signal);
}

// Only where the program has left a signal's default (ending) in place.
void removePartialOnEndingSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : kEndingSignals) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0 ||
                (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) {
                continue;
            }
            struct sigaction action {};
            action.sa_handler = removePartialAndEnd;
            sigemptyset(&action.sa_mask);
            for (const int other : kEndingSignals) {
                sigaddset(&action.sa_mask, other);
            }
            action.sa_flags = SA_RESETHAND;
            ::sigaction(signal, &action, nullptr);
        }
    });
}

void setPartial(const QByteArray& path) {
    g_hasPartial = 0;
    if (std::size_t(path.size()) < sizeof g_partial) {
        std::memcpy(g_partial, path.constData(), std::size_t(path.size()) + 1);
        g_hasPartial = 1;
    }
}

// Writes beside the target and renames into place, so the target is either the old file or
// the complete new one.
class FileHandOff final : public HandOff {
public:
    explicit FileHandOff(const QString& target) : m_target(QFileInfo(target).absoluteFilePath()) {
        removePartialOnEndingSignals();
    }

    QString prepareTarget() override {
        const QFileInfo target(m_target);
        const QString folder = target.absolutePath();
        int error = 0;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const QString path =
                folder + QStringLiteral("/.%1.%2.part")
                             .arg(target.fileName())
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            // A signal that comes while the file is made waits until it is known.
            sigset_t ending;
            sigset_t previous;
            sigemptyset(&ending);
            for (const int signal : kEndingSignals) {
                sigaddset(&ending, signal);
            }
            ::pthread_sigmask(SIG_BLOCK, &ending, &previous);
            const int fd = ::open(QFile::encodeName(path).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            error = errno;
            if (fd >= 0) {
                ::close(fd);
                setPartial(QFile::encodeName(path));
            }
            ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            if (fd >= 0) {
                return path;
            }
            if (error != EEXIST) {
                break;
            }
        }
        throw Error(QStringLiteral("Could not create a file in the folder \"%1\": %2")
                        .arg(shown(folder), systemMessage(error)));
    }

    void complete(const QString& writtenPath) override {
        syncPath(writtenPath, O_RDONLY);
        if (::rename(QFile::encodeName(writtenPath).constData(),
                     QFile::encodeName(m_target).constData()) != 0) {
            const int error = errno;
            ::unlink(QFile::encodeName(writtenPath).constData());
            g_hasPartial = 0;
            throw Error(QStringLiteral("Could not save the workbook as \"%1\": %2")
                            .arg(shown(m_target), systemMessage(error)));
        }
        g_hasPartial = 0;
        syncPath(QFileInfo(m_target).absolutePath(), O_RDONLY | O_DIRECTORY);
    }

    void abandon(const QString& writtenPath) override {
        ::unlink(QFile::encodeName(writtenPath).constData());
        g_hasPartial = 0;
    }

private:
    QString m_target;
};

}  // namespace

std::unique_ptr<HandOff> makeFileHandOff(const QString& targetPath) {
    return std::make_unique<FileHandOff>(targetPath);
}

}  // namespace vantrope
