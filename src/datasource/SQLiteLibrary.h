#pragma once

namespace vantrope {

// Sets SQLite up for this program before its first connection opens (later calls do nothing):
// no memory statistics, which would put one process-wide mutex around every allocation and so
// keep connections on several threads from reading in parallel.
void prepareSQLiteLibrary();

}  // namespace vantrope
