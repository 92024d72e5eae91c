#include "xlsx/bytes/ScratchFile.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <thread>

#include "core/Error.h"
#include "core/WorkerThreads.h"
#include "xlsx/bytes/CellStoreError.h"

namespace vantrope {

namespace {

QString storeProblem(int error) {
    return QStringLiteral("Could not keep the cells in a temporary file in \"%1\": %2")
        .arg(QDir::toNativeSeparators(QDir::tempPath()), systemMessage(error));
}

// A part this big is closed on a thread of its own.
constexpr std::uint64_t kCloseApartBytes = std::uint64_t(4) << 20;

// One unlinked file in the folder for temporary files; -1 with errno set when none can be made.
int openUnnamedFile() {
    const QByteArray dir = QFile::encodeName(QDir::tempPath());
    int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // File systems without O_TMPFILE: a named file, unlinked at once.
        QByteArray pattern = dir + "/vantrope-cells-XXXXXX";
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) {
            ::unlink(pattern.constData());
        }
    }
    return fd;
}

// Each thread keeps to one part, the threads taking the parts in turn.
int partOfThisThread() {
    static std::atomic<int> threads{0};
    thread_local const int part =
        threads.fetch_add(1, std::memory_order_relaxed) % ScratchFile::kParts;
    return part;
}

}  // namespace

// The last close of a part frees its pages, which for a big store takes longer than all the
// rest of the program's ending: the big parts, files of their own, free theirs side by side.
ScratchFile::~ScratchFile() {
    std::thread closers[kParts];
    for (int part = 0; part < kParts; ++part) {
        const int fd = m_fds[part];
        if (fd < 0) {
            continue;
        }
        if (partSize(part) >= kCloseApartBytes) {
            try {
                closers[part] = startWorkerThread("scratch closer", [fd] { ::close(fd); });
                continue;
            } catch (const std::exception&) {
                // No thread to be had: closed here.
            }
        }
        ::close(fd);
    }
    for (std::thread& closer : closers) {
        if (closer.joinable()) {
            closer.join();
        }
    }
}

void ScratchFile::open() {
    checkSound();
    if (isOpen()) {
        return;
    }
    int fds[kParts];
    for (int part = 0; part < kParts; ++part) {
        fds[part] = openUnnamedFile();
        if (fds[part] < 0) {
            const int error = errno;
            for (int opened = 0; opened < part; ++opened) {
                ::close(fds[opened]);
            }
            fail(storeProblem(error));
        }
    }
    std::copy(std::begin(fds), std::end(fds), std::begin(m_fds));
}

std::uint64_t ScratchFile::reserve(std::uint64_t bytes) {
    const int part = partOfThisThread();
    return (std::uint64_t(part) << kPartShift) | m_ends[part].fetch_add(bytes);
}

std::uint64_t ScratchFile::size() const {
    std::uint64_t total = 0;
    for (const auto& end : m_ends) {
        total += end.load();
    }
    return total;
}

void ScratchFile::write(const char* data, std::size_t size, std::uint64_t offset) {
    checkSound();
    const Place at = place(offset);
    std::uint64_t fileOffset = at.offset;
    while (size > 0) {
        const ssize_t written = ::pwrite(at.descriptor, data, size, off_t(fileOffset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(storeProblem(errno));
        }
        data += written;
        size -= std::size_t(written);
        fileOffset += std::uint64_t(written);
    }
}

void ScratchFile::read(char* data, std::size_t size, std::uint64_t offset) const {
    if (readUpTo(data, size, offset) != size) {
        throw Error(storeProblem(EIO));
    }
}

std::size_t ScratchFile::readUpTo(char* data, std::size_t size, std::uint64_t offset) const {
    const Place at = place(offset);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(at.descriptor, data + done, size - done, off_t(at.offset + done));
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
        m_failed.store(true, std::memory_order_release);
    }
    throw CellStoreError(m_failure);
}

}  // namespace vantrope
