/*
 * Manages the CONFIG database session that the rest of the program shares: one connection, one
 * transaction on it, and statements bound to both. Callers bring the session up with openConfig
 * and then write through executeWrite, which ends each write with a commit or a rollback.
 * QueryScalar stands apart from that shared state: it makes its own transaction and statement on
 * the connection it is given, and turns failures into empty text.
 */
#include "config/DM.h"

namespace vz {

namespace {

QString localProgInfoSql()
{
    return QStringLiteral("SELECT ID, FAJL\n"
                          "FROM MODUL\n"
                          "WHERE KORISTI_SE=1\n"
                          "ORDER BY ID");
}

} // namespace

TDM1::TDM1(const ConnectionSettings& settings)
    : TDM1(settings, Unopened {})
{
    // The delegated constructor has finished by now, so if open throws, the destructor still runs
    // and the members are released.
    DBConfig.open();
}

TDM1::TDM1(const ConnectionSettings& settings, Unopened)
    : trConfig(DBConfig)
    , qry(DBConfig, trConfig)
    , qryLocalProgInfo(DBConfig, trConfig)
{
    DBConfig.setSettings(settings);
    qryLocalProgInfo.setSql(localProgInfoSql());
}

void TDM1::openConfig()
{
    // The connection comes first because the transaction runs on it. Each part is checked
    // separately, so a repeated call changes nothing.
    if (!DBConfig.isConnected()) {
        DBConfig.open();
    }
    if (!trConfig.isActive()) {
        trConfig.start();
    }
}

void TDM1::setServerAndDatabase(const QString& server, const QString& database)
{
    ConnectionSettings settings = DBConfig.settings();
    if (settings.server == server && settings.database == database) {
        return;
    }
    DBConfig.close();
    settings.server = server;
    settings.database = database;
    DBConfig.setSettings(settings);
}

void TDM1::executeWrite(const QString& sql, const QVariantMap& params)
{
    qry.close();
    qry.setSql(QString());
    qry.setSql(sql);
    try {
        for (auto it = params.cbegin(); it != params.cend(); ++it) {
            qry.setParam(it.key(), it.value());
        }
        qry.execute();
        // The commit is inside the try block, so a failed commit is rolled back and passed on just
        // like a failed execute.
        trConfig.commit();
        qry.close();
    } catch (const FbError&) {
        qry.close();
        trConfig.rollback();
        throw;
    }
}

QString QueryScalar(FbConnection* connection, const QString& sql, int fieldIndex, const RegionalSettings& regional)
{
    if (!connection || sql.trimmed().isEmpty()) {
        return {};
    }
    QString result;
    try {
        FbTransaction transaction(*connection);
        FbStatement query(*connection, transaction);
        try {
            query.setSql(sql);
            transaction.start();
            query.execute();
            // Only the first row is fetched. The NULL check precedes the type check, so a NULL
            // date gives empty text, not a formatted one.
            if (query.next() && !query.isNull(fieldIndex)) {
                result = query.isDateTime(fieldIndex) ? regional.formatDateTime(query.asDateTime(fieldIndex))
                                                      : query.asText(fieldIndex);
            }
        } catch (const FbError&) {
            result.clear();
            transaction.rollback();
        }
        query.close();
        // After a failed query the handler above has already rolled back, so there is nothing left
        // to commit.
        if (transaction.isActive()) {
            transaction.commit();
        }
    } catch (...) {
        result.clear(); // the commit failed: treated like any other failure
    }
    return result;
}

} // namespace vz
