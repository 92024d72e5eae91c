/*
 * Goes straight to the kernel's extended attribute calls, so tests can set and read access lists
 * without an ACL library.
 */
#include "AccessList.h"

#include <sys/xattr.h>
#include <QFile>
#include <QtEndian>

namespace vantrope::test {

bool setAccessList(const QString& path, std::initializer_list<AccessEntry> entries,
                   const char* which) {
    // posix_acl_xattr: version 2, then each entry as tag, permissions and id, little-endian.
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(2, bytes.data());
    for (const AccessEntry& entry : entries) {
        char stored[8];
        // Each entry takes 2 + 2 + 4 = 8 bytes after the 4-byte version, so three entries make 28
        // bytes.
        qToLittleEndian<quint16>(entry.tag, stored);
        qToLittleEndian<quint16>(entry.permissions, stored + 2);
        qToLittleEndian<quint32>(entry.id, stored + 4);
        bytes.append(stored, sizeof stored);
    }
    return ::setxattr(QFile::encodeName(path).constData(), which, bytes.constData(),
                      std::size_t(bytes.size()), 0) == 0;
}

QByteArray extendedAttribute(const QString& path, const char* name) {
    char value[4096];
    // A value longer than the buffer makes the call fail, and the result is then empty, just as
    // for a missing attribute.
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), name, value, sizeof value);
    return size < 0 ? QByteArray() : QByteArray(value, int(size));
}

}  // namespace vantrope::test
