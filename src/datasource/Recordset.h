#pragma once

#include <QString>
#include <memory>

#include "datasource/DataAccessTypes.h"
#include "datasource/FieldValue.h"

namespace vantrope {

class Connection;
class Recordset;
struct RecordsetImpl;

// A field of a record set's current row; a light handle, valid while the record set is open.
// Name and Type fail once the record set is closed, Value also at EOF.
class Field {
public:
    Field(const Recordset& recordset, int index) : m_recordset(&recordset), m_index(index) {}

    QString Name() const;
    int Type() const;  // data type code, see field_type
    // Of the current row; throws at EOF. A Text or Blob of more than largestBytes is judged by
    // its length alone: it comes back with unmadeSize set and no bytes, so that a giant value (a
    // zeroblob of a gigabyte) takes no memory.
    FieldValue Value(std::size_t largestBytes = std::size_t(-1)) const;

private:
    const Recordset* m_recordset;
    int m_index;
};

// The rows of one query, streamed: memory does not grow with the number of rows. The row count
// and the rows come from one read transaction, so they agree even while another process writes;
// record sets open on one connection at the same time share that transaction. A record set may
// be opened again after Close. Reading a closed record set fails with Error.
class Recordset {
public:
    Recordset();   // closed
    ~Recordset();  // closes
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    void setCursorLocation(CursorLocation location);  // the row count is exact either way

    // Runs the query (checked as QueryCheck.h says) on an open connection; every cursor
    // type reads a fixed snapshot, the lock type must be ReadOnly. Afterwards the record set
    // stands on its first row (or at EOF for none).
    void Open(const QString& source, Connection& connection, CursorType cursorType,
              LockType lockType);

    int state() const;  // 0 closed, 1 open
    void Close();

    bool Eof() const;
    // Known from the start, counted by an evaluation of its own: exact for a query whose rows
    // do not differ between evaluations, while a view over random() or the clock may deliver
    // more or fewer, so readers go by Eof and take the count for progress only. For a table
    // damaged part way (a corrupt page, a file cut short) it counts the rows before the damage,
    // and the move onto the damage fails. -1 for a forward-only cursor, which is not counted.
    qint64 RecordCount() const;
    int FieldCount() const;                   // Fields.count
    Field Fields(int index) const;            // from 0; throws when out of range
    Field Fields(const QString& name) const;  // by name, without regard to case
    // Fails at EOF. A failed read leaves the record set at EOF, so a loop over the rows ends;
    // so does reaching the end through a connection that other programs cannot see (a WAL
    // database read without its -shm) when one of them changed the files meanwhile (the rows
    // may then be no snapshot).
    void MoveNext();

    // The inside (ConnectionImpl.h), for the connection and for tests.
    RecordsetImpl& impl() const;
    explicit Recordset(std::unique_ptr<RecordsetImpl> impl);

private:
    std::unique_ptr<RecordsetImpl> m_impl;
};

}  // namespace vantrope
