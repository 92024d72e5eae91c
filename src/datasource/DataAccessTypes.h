#pragma once

#include <QtGlobal>

namespace vantrope {

// The settings of the data-access objects, with the numbers those objects have always given
// them; only the values this program uses, or that a caller may reasonably pass, are named.

// Where a cursor lives; both behave alike here.
enum class CursorLocation : qint16 { Server = 2, Client = 3 };

// Every kind reads a fixed snapshot here.
enum class CursorType : int { ForwardOnly = 0, Keyset = 1, Dynamic = 2, Static = 3 };

// Records are only read: ReadOnly is the one lock type accepted.
enum class LockType : int { ReadOnly = 1, Pessimistic = 2, Optimistic = 3, BatchOptimistic = 4 };

// Accepted for compatibility; the database is opened read-only whatever the mode says.
enum class ConnectMode : int { Read = 1, Write = 2, ReadWrite = 3 };

// The schemas a connection can list; only the tables schema is supported.
enum class SchemaKind : qint16 { Tables = 20 };

}  // namespace vantrope
