#pragma once

#include "config/ConfigDatabase.h"
#include "config/firebird/FbConnection.h"
#include "config/firebird/FbError.h"
#include "config/firebird/FbStatement.h"
#include "config/firebird/FbTransaction.h"
#include "support/RegionalSettings.h"

#include <QString>
#include <QVariantMap>

namespace vz {

// The data module: the CONFIG connection, its long-lived transaction and the
// two statements the program shares; the program's ConfigDatabase. One thread
// at a time (the window's, or the run's while a run goes on).
class TDM1 final : public ConfigDatabase {
public:
    // Creates the components and opens DBConfig at once; throws FbError with
    // Firebird's text when the database cannot be reached.
    explicit TDM1(const ConnectionSettings& settings);
    // Creates the components only; DBConfig is opened later (openConfig),
    // so that the window can be made and shown before the first attach.
    struct Unopened { };
    TDM1(const ConnectionSettings& settings, Unopened);
    TDM1(const TDM1&) = delete;
    TDM1& operator=(const TDM1&) = delete;

    FbConnection DBConfig;
    FbTransaction trConfig;
    FbStatement qry;
    FbStatement qryLocalProgInfo;

    ConnectionSettings connectionSettings() const override;
    void setServerAndDatabase(const QString& server, const QString& database) override;
    void connect() override;
    // Opens DBConfig when it is closed and starts trConfig when it is not active.
    void openConfig() override;
    void close() override;
    bool isConnected() const override;

    QList<ModuleRow> installedModules() override;
    QString moduleFile(qint32 id) override;
    QString databaseVersion(qint32 id) override;
    std::optional<QDateTime> databaseDate(qint32 id) override;
    QString parameter(const QString& name) override;
    void setModuleVersion(qint32 id, const QString& version) override;
    void setParameter(const QString& name, const QString& value) override;
    void recordWebMessage(const QDateTime& at, const QString& text) override;

    // A write through qry: close, set the text, the values, execute, commit
    // trConfig, close. The caller opens the connection first (openConfig).
    // On failure trConfig is rolled back, so nothing changes, and the FbError
    // goes to the caller.
    void executeWrite(const QString& sql, const QVariantMap& params = {});
};

// Runs one SELECT in a transaction of its own on `connection` and gives the
// field at `fieldIndex` of the first row as text: a BLOB by its text, DATE and
// TIMESTAMP in the regional format, numbers as their plain text. No row, NULL,
// a blank statement (the database is then not touched), a null connection or
// any failure give empty text. Never throws.
QString QueryScalar(FbConnection* connection, const QString& sql, int fieldIndex, const RegionalSettings& regional);

} // namespace vz
