#pragma once

#include <QString>

struct sqlite3;

namespace vantrope {

// Installs on a read-only handle the authorizer that refuses what such a handle still allows:
// ATTACH and DETACH (another file read, the connection changed), a PRAGMA that sets a value
// (busy_timeout, trusted_schema, cache_size...; one that only reports, as table_info(t) does,
// passes) and load_extension(). It guards every statement prepared on the handle, ours, a
// view's and a user's query alike, so the connection's own SQL sets nothing by PRAGMA either.
// The text of the last refusal goes to *refusal (which must outlive the handle), so that a
// failing prepare can say why instead of SQLite's "not authorized".
void guardQueries(sqlite3* handle, QString* refusal);

}  // namespace vantrope
