#pragma once

#include <QByteArray>
#include <QString>
#include <initializer_list>

namespace vantrope::test {

// Entries of a file's access list: tag, permission bits (4 read, 2 write, 1 search) and the
// user or group id (kNoId for the entries that have none).
struct AccessEntry {
    enum Tag : quint16 {
        Owner = 1,
        User = 2,
        OwningGroup = 4,
        Group = 8,
        Mask = 0x10,
        Other = 0x20
    };
    quint16 tag;
    quint16 permissions;
    quint32 id;
};
inline constexpr quint32 kNoId = 0xFFFFFFFF;

// Sets the list as the kernel stores it (system.posix_acl_access, or for a folder the list its
// new files get, system.posix_acl_default); false, with errno, where the file system keeps none.
bool setAccessList(const QString& path, std::initializer_list<AccessEntry> entries,
                   const char* which = "system.posix_acl_access");

// A file's extended attribute as stored; empty when it has none.
QByteArray extendedAttribute(const QString& path, const char* name);

}  // namespace vantrope::test
