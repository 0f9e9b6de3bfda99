#include "dbsetup/FbDatabaseCreator.h"

#include "config/firebird/FbError.h"
#include "config/firebird/FbStatement.h"
#include "config/firebird/FbTransaction.h"
#include "dbsetup/SqlScript.h"

namespace vz {

void createConfigDatabase(const ConnectionSettings& settings, const QString& schemaSql)
{
    FbConnection connection;
    connection.setSettings(settings);
    connection.createDatabase();
    try {
        FbTransaction transaction(connection);
        FbStatement statement(connection, transaction);
        // DDL text is sent as it is: a ':' in it is not a parameter.
        statement.setParamCheck(false);
        for (const QString& sql : splitSqlScript(schemaSql)) {
            statement.setSql(sql);
            statement.execute();
            // Later statements may refer to what this one made.
            transaction.commit();
        }
        connection.close();
    } catch (const FbError&) {
        try {
            connection.dropDatabase();
        } catch (const FbError&) {
            // Leave the file; the first error is the one worth reporting.
        }
        throw;
    }
}

} // namespace vz
