/*
 * Takes the marks by which a changed or exchanged file is recognised; whatever cannot be read
 * gives an empty value instead of an error.
 */
#include "datasource/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrope {

namespace {

// The values follow the order of FileIdentity's fields, since they are assigned by position.
FileIdentity identityOf(const struct stat& info) {
    return {qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec)};
}

}  // namespace

FileIdentity fileIdentity(const QByteArray& fileName) {
    struct stat info {};
    if (::stat(fileName.constData(), &info) != 0) {
        // Two missing files compare equal with ==, but sameFileAs is false for them.
        return {};
    }
    return identityOf(info);
}

FileIdentity descriptorIdentity(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return {};
    }
    return identityOf(info);
}

QByteArray walHeader(const QByteArray& walName) {
    constexpr int kHeaderBytes = 32;
    // O_NONBLOCK keeps the open from waiting should the name lead to a pipe.
    const int fd = ::open(walName.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return {};
    }
    QByteArray header(kHeaderBytes, '\0');
    const bool read = ::pread(fd, header.data(), kHeaderBytes, 0) == kHeaderBytes;
    ::close(fd);
    return read ? header : QByteArray();
}

}  // namespace vantrope
