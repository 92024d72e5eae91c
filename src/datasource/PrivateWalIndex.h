#pragma once

namespace vantrope {

// The name of an SQLite VFS, registered on first use, that is the default one except that the
// index of a database's write-ahead log lives in the memory of the connection that reads it
// instead of in a -shm file beside the database. Opening a WAL database through it leaves no
// -shm behind; the file locks on the database stay those of the default VFS. Nothing tells
// other programs about this index, so a writer that comes while it is in use is noticed only
// by what it changes in the files.
const char* privateWalIndexVfsName();

}  // namespace vantrope
