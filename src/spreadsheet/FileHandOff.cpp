#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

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

// Writes beside the target and renames into place, so the target is either the old file or
// the complete new one.
class FileHandOff final : public HandOff {
public:
    explicit FileHandOff(const QString& target) : m_target(QFileInfo(target).absoluteFilePath()) {}

    QString prepareTarget() override {
        const QFileInfo target(m_target);
        const QString folder = target.absolutePath();
        int error = 0;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const QString path =
                folder + QStringLiteral("/.%1.%2.part")
                             .arg(target.fileName())
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            const int fd = ::open(QFile::encodeName(path).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                return path;
            }
            error = errno;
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
            throw Error(QStringLiteral("Could not save the workbook as \"%1\": %2")
                            .arg(shown(m_target), systemMessage(error)));
        }
        syncPath(QFileInfo(m_target).absolutePath(), O_RDONLY | O_DIRECTORY);
    }

    void abandon(const QString& writtenPath) override {
        ::unlink(QFile::encodeName(writtenPath).constData());
    }

private:
    QString m_target;
};

}  // namespace

std::unique_ptr<HandOff> makeFileHandOff(const QString& targetPath) {
    return std::make_unique<FileHandOff>(targetPath);
}

}  // namespace vantrope
