#pragma once

namespace vantrope {

class Connection;

// One state of the database for everything read through a connection while the session lives:
// every record set opened on it reads the snapshot fixed when the session began, so a commit
// that another program makes meanwhile shows in none of them rather than in some. Writers that
// take the database's locks either write past the snapshot (WAL) or wait until the session ends
// (rollback journal). A writer that copies pages into a file this connection reads without its
// locks cannot be held off; the read that meets it fails with "Another program changed the
// database while it was read, ..." (see lost()).
//
// Ends with its destruction, or earlier with the connection's Close. One session at a time on a
// connection, begun while no record set is open on it.
class ReadSession {
public:
    // Throws Error when the connection is not open, already reads, or the database cannot be
    // read (a lock held past the busy timeout).
    explicit ReadSession(Connection& connection);
    ~ReadSession();
    ReadSession(const ReadSession&) = delete;
    ReadSession& operator=(const ReadSession&) = delete;

    // Whether a read of the session met another program's change to the files: what is read
    // from then on is no longer of the session's one state, and the reads fail alike.
    bool lost() const;

private:
    Connection& m_connection;
};

}  // namespace vantrope
