/*
 * Finds out whether a database opens by opening it, and turns whatever is thrown on the way, by
 * beforeOpening too, into the text it returns.
 */
#include "datasource/ConnectionFailure.h"

#include "core/Procedure.h"
#include "datasource/Connection.h"
#include "datasource/ConnectionString.h"
#include "datasource/FileLookup.h"

namespace vantrope {

std::optional<QString> connectionFailure(const QString& databasePath,
                                         const std::function<void()>& beforeOpening) {
    try {
        if (!FindOrdinaryFile(databasePath)) {
            return fileLookupFailure(databasePath);
        }
        if (beforeOpening) {
            beforeOpening();
        }
        Connection connection;
        connection.Open(BuildConnectionString(databasePath));
        // Leaving the block destroys the connection, which closes it and releases the file.
        return std::nullopt;
    } catch (...) {
        return describeCurrentException();
    }
}

}  // namespace vantrope
