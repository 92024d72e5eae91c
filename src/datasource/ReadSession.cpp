/*
 * Ties a session on the connection to an object's lifetime; if beginSession throws, no destructor
 * runs and endSession is not called.
 */
#include "datasource/ReadSession.h"

#include "datasource/Connection.h"
#include "datasource/ConnectionImpl.h"

namespace vantrope {

ReadSession::ReadSession(Connection& connection) : m_connection(connection) {
    m_connection.impl().beginSession();
}

ReadSession::~ReadSession() {
    m_connection.impl().endSession();
}

bool ReadSession::lost() const {
    return m_connection.impl().snapshotLost;
}

}  // namespace vantrope
