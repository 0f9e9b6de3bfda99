#pragma once

#include "config/firebird/FbConnection.h"
#include "config/firebird/FbError.h"
#include "config/firebird/FbStatement.h"
#include "config/firebird/FbTransaction.h"
#include "support/RegionalSettings.h"

#include <QString>
#include <QVariantMap>

namespace vz {

// The data module: the CONFIG connection, its long-lived transaction and the
// two statements the program shares. Main thread only.
class TDM1 {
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

    // Open on demand: opens DBConfig when it is closed and starts trConfig when
    // it is not active. Throws FbError.
    void openConfig();

    // A different server or database name (compared case-sensitively) closes
    // the connection first; it is not opened again here.
    void setServerAndDatabase(const QString& server, const QString& database);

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
