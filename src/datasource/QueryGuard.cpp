/*
 * Vets statements while SQLite compiles them: guardQueries registers authorize on the handle, and
 * SQLite calls it for the actions a statement would take. A denial makes the prepare fail and
 * leaves its reason in the caller's string, which travels as the callback's data pointer. Actions
 * not singled out here pass, so keeping writes out is left to the read-only handle.
 */
#include "datasource/QueryGuard.h"

#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <iterator>

namespace vantrope {

namespace {

// Pragmas whose argument names what to report on (a table, an index, a limit of lines) and
// never a new value.
constexpr const char* kReportingPragmas[] = {
    "collation_list",   "compile_options", "database_list", "foreign_key_check",
    "foreign_key_list", "function_list",   "index_info",    "index_list",
    "index_xinfo",      "integrity_check", "module_list",   "pragma_list",
    "quick_check",      "table_info",      "table_list",    "table_xinfo",
};

bool isReportingPragma(const char* name) {
    return std::any_of(
        std::begin(kReportingPragmas), std::end(kReportingPragmas),
        [name](const char* reporting) { return ::strcasecmp(name, reporting) == 0; });
}

QString text(const char* value) {
    return QString::fromUtf8(value != nullptr ? value : "");
}

int authorize(void* data, int action, const char* first, const char* second, const char*,
              const char*) {
    auto* const refusal = static_cast<QString*>(data);
    switch (action) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
            *refusal = QStringLiteral(
                "ATTACH and DETACH are not allowed: a query reads the database it was given "
                "and no other file.");
            return SQLITE_DENY;
        case SQLITE_PRAGMA:
            if (second != nullptr && !isReportingPragma(first)) {
                *refusal = QStringLiteral(
                               "PRAGMA %1 = %2 is not allowed: it would change a setting, and "
                               "a query may only read them.")
                               .arg(text(first), text(second));
                return SQLITE_DENY;
            }
            return SQLITE_OK;
        case SQLITE_FUNCTION:
            // For this action SQLite gives the function's name in second, not first.
            if (second != nullptr && ::strcasecmp(second, "load_extension") == 0) {
                *refusal = QStringLiteral(
                    "load_extension() is not allowed: it would load a program library into "
                    "the exporter.");
                return SQLITE_DENY;
            }
            return SQLITE_OK;
        default:
            return SQLITE_OK;
    }
}

}  // namespace

// A later statement that passes does not clear the text of an earlier refusal.
void guardQueries(sqlite3* handle, QString* refusal) {
    sqlite3_set_authorizer(handle, authorize, refusal);
}

}  // namespace vantrope
