#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace vantrope {

// A file as stat() gives it: which one, and what a write changes. The default is "none".
struct FileIdentity {
    qint64 device = -1, inode = -1, size = -1, seconds = -1, nanoseconds = -1;
    bool operator==(const FileIdentity&) const = default;
    bool exists() const { return inode >= 0; }
    bool sameFileAs(const FileIdentity& other) const {
        return exists() && device == other.device && inode == other.inode;
    }
};

// By name, links followed; none when it cannot be read.
FileIdentity fileIdentity(const QByteArray& fileName);
// Of an open descriptor.
FileIdentity descriptorIdentity(int fd);

// The header of a write-ahead log (its salts and checkpoint number change with every restart of
// it), read through a descriptor of our own: no process holds locks on a -wal, so closing it
// drops none. Empty when there is none, or it is shorter.
QByteArray walHeader(const QByteArray& walName);

}  // namespace vantrope
