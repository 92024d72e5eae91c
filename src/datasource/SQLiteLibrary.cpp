#include "datasource/SQLiteLibrary.h"

#include <sqlite3.h>
#include <mutex>

namespace vantrope {

void prepareSQLiteLibrary() {
    static std::once_flag once;
    // Refused (SQLITE_MISUSE) once SQLite is initialised, as when a test opened a database
    // first: it then goes on with the statistics, which only costs time.
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace vantrope
