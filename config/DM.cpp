/*
 * Runs the SQL against the CONFIG database. Single values are read in a short transaction of their
 * own that turns a failure into an empty result, while the module list and the writes share one
 * transaction and one connection and let errors through. That shared transaction ends with each
 * write, so the methods using it first call openConfig, which reopens whatever is missing.
 */
#include "config/DM.h"

#include "support/LocalProgInfo.h"

namespace vz {

namespace {

// The first row's field `fieldIndex`, read in a transaction of its own;
// nullopt for no row, NULL, a closed connection or any failure.
template <typename Read>
auto readScalar(FbConnection& connection, const QString& sql, const QVariantMap& params, int fieldIndex, Read read)
    -> std::optional<decltype(read(std::declval<FbStatement&>()))>
{
    std::optional<decltype(read(std::declval<FbStatement&>()))> result;
    try {
        // A separate transaction leaves the shared one alone: a failed read rolls back only
        // itself, not work pending elsewhere.
        FbTransaction transaction(connection);
        FbStatement query(connection, transaction);
        try {
            query.setSql(sql);
            for (auto it = params.cbegin(); it != params.cend(); ++it) {
                query.setParam(it.key(), it.value());
            }
            transaction.start();
            query.execute();
            // No row and NULL both leave the result unset, so callers cannot tell them apart.
            if (query.next() && !query.isNull(fieldIndex)) {
                result = read(query);
            }
        } catch (const FbError&) {
            // A value may already have been read when the error came; it is discarded so that no
            // result outlives its rolled back transaction.
            result.reset();
            transaction.rollback();
        }
        query.close();
        // After a rollback the transaction is no longer active, so only a successful read is
        // committed.
        if (transaction.isActive()) {
            transaction.commit();
        }
    } catch (...) {
        result.reset(); // the commit failed: treated like any other failure
    }
    return result;
}

// Folds "nothing there" and "could not be read" into the same empty text as a stored empty value.
QString firstText(FbConnection& connection, const QString& sql, const QVariantMap& params = {})
{
    return readScalar(connection, sql, params, 0, [](const FbStatement& query) {
        return query.asText(0);
    }).value_or(QString());
}

// installedModules reads the columns by position, so ID has to stay first and FAJL second.
QString localProgInfoSql()
{
    return QStringLiteral("SELECT ID, FAJL\n"
                          "FROM MODUL\n"
                          "WHERE KORISTI_SE=1\n"
                          "ORDER BY ID");
}

} // namespace

// Delegates first, so the object already counts as constructed when open() runs: if attaching
// throws, the destructor still runs.
TDM1::TDM1(const ConnectionSettings& settings)
    : TDM1(settings, Unopened {})
{
    DBConfig.open();
}

// Prepares settings and statement without attaching; the first openConfig or connect does that.
TDM1::TDM1(const ConnectionSettings& settings, Unopened)
    : trConfig(DBConfig)
    , qry(DBConfig, trConfig)
    , qryLocalProgInfo(DBConfig, trConfig)
{
    DBConfig.setSettings(settings);
    qryLocalProgInfo.setSql(localProgInfoSql());
}

// The two checks are separate because a connection can be open with no transaction, as it is after
// every commit in executeWrite.
void TDM1::openConfig()
{
    if (!DBConfig.isConnected()) {
        DBConfig.open();
    }
    if (!trConfig.isActive()) {
        trConfig.start();
    }
}

// Unchanged names return early and keep an open connection. Otherwise only these two fields are
// replaced in a copy of the settings, so the others carry over.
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

// Expects openConfig to have been called, since it commits the shared transaction without starting
// it. On an error the statement is closed, the transaction rolled back and the same exception
// passed on.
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
        trConfig.commit();
        qry.close();
    } catch (const FbError&) {
        qry.close();
        trConfig.rollback();
        throw;
    }
}

ConnectionSettings TDM1::connectionSettings() const
{
    return DBConfig.settings();
}

void TDM1::connect()
{
    DBConfig.open();
}

void TDM1::close()
{
    DBConfig.close();
}

bool TDM1::isConnected() const
{
    return DBConfig.isConnected();
}

// The shared transaction stays active after the read; the next openConfig finds it and does not
// start another.
QList<ModuleRow> TDM1::installedModules()
{
    openConfig();
    qryLocalProgInfo.close();
    qryLocalProgInfo.setSql(localProgInfoSql());
    qryLocalProgInfo.execute();
    QList<ModuleRow> rows;
    while (qryLocalProgInfo.next()) {
        rows.append({static_cast<qint32>(qryLocalProgInfo.asInteger(0)), qryLocalProgInfo.asText(1)});
    }
    qryLocalProgInfo.close();
    return rows;
}

// Does not open on demand: on a closed connection the read fails inside readScalar and the result
// is empty.
QString TDM1::moduleFile(qint32 id)
{
    return firstText(DBConfig, QStringLiteral("SELECT FAJL FROM MODUL WHERE ID=:ID"), {{QStringLiteral("ID"), id}});
}

// Ids other than these two return empty text without a query. The newest ALIAS row is the one with
// the highest ID.
QString TDM1::databaseVersion(qint32 id)
{
    if (id == ModuleId::ConfigDatabase) {
        return firstText(DBConfig, QStringLiteral("SELECT VERZIJA FROM MODUL WHERE ID=99"));
    }
    if (id == ModuleId::BusinessDatabase) {
        return firstText(DBConfig, QStringLiteral("SELECT VERSION FROM ALIAS WHERE ID=(SELECT MAX(ID) FROM ALIAS)"));
    }
    return {};
}

std::optional<QDateTime> TDM1::databaseDate(qint32 id)
{
    QString sql;
    if (id == ModuleId::ConfigDatabase) {
        sql = QStringLiteral("SELECT LAST_UPD FROM MODUL WHERE ID=99");
    } else if (id == ModuleId::BusinessDatabase) {
        sql = QStringLiteral("SELECT LAST_UPD FROM ALIAS WHERE ID=(SELECT MAX(ID) FROM ALIAS)");
    } else {
        return std::nullopt;
    }
    return readScalar(DBConfig, sql, {}, 0, [](const FbStatement& query) { return query.asDateTime(0); });
}

// Leaves the connection as it found it: opened here, it is closed again after the value has been
// copied out; open before, it stays open. Attaching happens outside readScalar, so that failure
// reaches the caller, while a failed read gives empty text.
QString TDM1::parameter(const QString& name)
{
    const bool openedHere = !DBConfig.isConnected();
    if (openedHere) {
        openConfig();
    }
    QString value = firstText(DBConfig, QStringLiteral("SELECT VREDNOST FROM PARAMETRI WHERE NAZIV=:NAZIV"),
        {{QStringLiteral("NAZIV"), name}});
    if (openedHere) {
        DBConfig.close();
    }
    return value;
}

void TDM1::setModuleVersion(qint32 id, const QString& version)
{
    openConfig();
    executeWrite(QStringLiteral("UPDATE MODUL SET VERZIJA = :VERZIJA WHERE ID = :ID"),
        {{QStringLiteral("VERZIJA"), version}, {QStringLiteral("ID"), id}});
}

void TDM1::setParameter(const QString& name, const QString& value)
{
    openConfig();
    executeWrite(QStringLiteral("UPDATE PARAMETRI SET VREDNOST = :vrednost WHERE NAZIV = :naziv"),
        {{QStringLiteral("vrednost"), value}, {QStringLiteral("naziv"), name}});
}

// Inserts without looking for an earlier notice, so two calls with the same text write two rows.
void TDM1::recordWebMessage(const QDateTime& at, const QString& text)
{
    openConfig();
    executeWrite(QStringLiteral("insert into web_msgs (datum_vreme, status, poruka, from_zapid, to_zapid, "
                                "tip, prioritet)\r\nvalues (:datum_vreme, :status, :poruka, -1, -1, 3, 2)"),
        QVariantMap {
            {QStringLiteral("datum_vreme"), at}, {QStringLiteral("status"), 3}, {QStringLiteral("poruka"), text}});
}

// A null connection or blank SQL gives empty text, as does a failed read. Dates are formatted with
// the given regional settings, other types as the database layer's text. The same fieldIndex
// serves the NULL test and the read.
QString QueryScalar(FbConnection* connection, const QString& sql, int fieldIndex, const RegionalSettings& regional)
{
    if (!connection || sql.trimmed().isEmpty()) {
        return {};
    }
    return readScalar(*connection, sql, {}, fieldIndex, [fieldIndex, &regional](const FbStatement& query) {
        return query.isDateTime(fieldIndex) ? regional.formatDateTime(query.asDateTime(fieldIndex))
                                            : query.asText(fieldIndex);
    }).value_or(QString());
}

} // namespace vz
