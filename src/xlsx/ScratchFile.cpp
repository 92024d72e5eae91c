/*
 * Keeps bytes in one nameless temporary file and moves them by offset. open() has to come first:
 * it sets the descriptor that write() and readUpTo() use, and neither opens the file itself.
 * Transfers name their offset, so threads share no file position. A failed write goes through
 * fail(), whose first description checkSound() throws again; a failed read throws a plain Error
 * and leaves that state alone.
 */
#include "xlsx/ScratchFile.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "xlsx/CellStoreError.h"

namespace vantrope {

namespace {

QString storeProblem(int error) {
    return QStringLiteral("Could not keep the cells in a temporary file in \"%1\": %2")
        .arg(QDir::toNativeSeparators(QDir::tempPath()),
             QString::fromLocal8Bit(std::strerror(error)));
}

}  // namespace

ScratchFile::~ScratchFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void ScratchFile::open() {
    checkSound();
    if (m_fd >= 0) {
        return;
    }
    const QByteArray dir = QFile::encodeName(QDir::tempPath());
    int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // File systems without O_TMPFILE: a named file, unlinked at once.
        QByteArray pattern = dir + "/vantrope-cells-XXXXXX";
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            fail(storeProblem(errno));
        }
        ::unlink(pattern.constData());
    }
    m_fd = fd;
}

void ScratchFile::write(const char* data, std::size_t size, std::uint64_t offset) {
    checkSound();
    while (size > 0) {
        const ssize_t written = ::pwrite(m_fd, data, size, off_t(offset));
        if (written < 0) {
            // Interrupted before any byte moved: nothing has advanced, so the same call is
            // repeated.
            if (errno == EINTR) {
                continue;
            }
            fail(storeProblem(errno));
        }
        // pwrite may take less than asked: of 100 bytes at offset 40, 60 written leave 40 for
        // offset 100.
        data += written;
        size -= std::size_t(written);
        offset += std::uint64_t(written);
    }
}

void ScratchFile::read(char* data, std::size_t size, std::uint64_t offset) const {
    // A short read sets no errno, so EIO supplies the message.
    if (readUpTo(data, size, offset) != size) {
        throw Error(storeProblem(EIO));
    }
}

std::size_t ScratchFile::readUpTo(char* data, std::size_t size, std::uint64_t offset) const {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(m_fd, data + done, size - done, off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Error(storeProblem(errno));
        }
        if (got == 0) {
            break;
        }
        done += std::size_t(got);
    }
    return done;
}

void ScratchFile::checkSound() const {
    if (hasFailed()) {
        const std::lock_guard lock(m_mutex);
        throw CellStoreError(m_failure);
    }
}

void ScratchFile::fail(const QString& description) {
    const std::lock_guard lock(m_mutex);
    if (!m_failed.load(std::memory_order_relaxed)) {
        m_failure = description;
        // Set only after the text is stored: a thread that sees the flag through hasFailed() finds
        // the description complete.
        m_failed.store(true, std::memory_order_release);
    }
    throw CellStoreError(m_failure);
}

}  // namespace vantrope
