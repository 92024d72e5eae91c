#pragma once

#include <QString>
#include <vector>

#include "datasource/Connection.h"
#include "datasource/Recordset.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vantrope {

// The inside of the data layer, shared by its sources (and by tests that need the handle).

struct Connection::Impl {
    sqlite3* db = nullptr;  // null while closed
    // Open record sets share one read transaction, begun by the first and ended by the last.
    std::vector<Recordset::Impl*> openRecordsets;
    bool ownsReadTransaction = false;

    void attach(Recordset::Impl& recordset);
    void detach(Recordset::Impl& recordset) noexcept;
    void close() noexcept;  // closes the open record sets first
    [[noreturn]] void throwLastError() const;
};

struct Recordset::Impl {
    Connection::Impl* connection = nullptr;  // set while open
    sqlite3_stmt* statement = nullptr;
    bool eof = true;
    qint64 recordCount = 0;
    std::vector<QString> names;
    std::vector<int> types;  // computed once at open

    void step();
    void close() noexcept;
};

}  // namespace vantrope
