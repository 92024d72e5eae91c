/*
 * Makes the default data objects here, where their types are complete; the header only
 * forward-declares them.
 */
#include "export/ExportPorts.h"

#include "datasource/Connection.h"
#include "datasource/Recordset.h"

namespace vantrope {

std::unique_ptr<Connection> DataAccessFactory::createConnection() {
    return std::make_unique<Connection>();
}

std::unique_ptr<Recordset> DataAccessFactory::createRecordset() {
    return std::make_unique<Recordset>();
}

}  // namespace vantrope
