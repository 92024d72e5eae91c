#pragma once

#include <QByteArray>
#include <QString>

#include "datasource/ConnectionImpl.h"

namespace vantrope {

// What is checked of a database file as it is opened, each failure an Error whose description
// names the file by path, as the user gave it; fileName is its encoded name.

// Refuses what SQLite would take for an empty database or would block on (a pipe) before it
// is handed over.
void checkFileKind(const QString& path, const QByteArray& fileName);

// The name every program that opens the file uses in the end: SQLite follows links, and looks
// for -wal, -shm and -journal beside the file they lead to.
QByteArray resolvedName(const QString& path, const QByteArray& fileName);

// SQLite looks for the -wal beside the name it is given. A file of several names (hard links)
// may have its latest commits in a -wal beside another one, and would be read as it was before
// them; nothing tells where that other name is.
void checkWalBesideName(const QString& path, const QByteArray& fileName, const WalFiles& wal);

// Reads the schema once, so that whatever is not an SQLite database fails here and not at the
// first query; the header is read under the same read lock, when no writer is half way.
void checkDatabase(const ConnectionImpl& connection, const QString& path,
                   const QByteArray& fileName);

}  // namespace vantrope
