#pragma once

#include "config/firebird/FbConnection.h"
#include "config/firebird/FbError.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vz {

// One row of MODUL in use: the module and its file (or, for the CONFIG
// database, the documents folder).
struct ModuleRow {
    qint32 id = 0;
    QString file;

    friend bool operator==(const ModuleRow&, const ModuleRow&) = default;
};

// What the program reads from and writes to the CONFIG database, by meaning.
// Every statement the program runs lives behind this interface, in config/;
// the callers never see SQL. Failures are FbError with the text the database
// layer gives (Firebird's own, or its Serbian text for a closed connection or
// a value too long), so a test double must throw the same.
class ConfigDatabase {
public:
    virtual ~ConfigDatabase() = default;

    // The connection.
    virtual ConnectionSettings connectionSettings() const = 0;
    // A different server or database name (compared case-sensitively) closes
    // the connection first; it is not opened again here.
    virtual void setServerAndDatabase(const QString& server, const QString& database) = 0;
    // Attaches; throws FbError when the database cannot be reached or the
    // connection is open already.
    virtual void connect() = 0;
    // Open on demand: attaches when closed and starts the shared transaction
    // when it is not active. Throws FbError.
    virtual void openConfig() = 0;
    virtual void close() = 0;
    virtual bool isConnected() const = 0;

    // The modules in use (KORISTI_SE=1), by id. Opens on demand; throws FbError.
    virtual QList<ModuleRow> installedModules() = 0;
    // The stored file of module `id` as stored; empty when the row or the
    // value is missing, the connection is closed or the read fails. Never throws.
    virtual QString moduleFile(qint32 id) = 0;
    // The stored version text of the CONFIG database (module 99) or of the
    // business database (the newest ALIAS row); empty as moduleFile.
    virtual QString databaseVersion(qint32 id) = 0;
    // Their last update; nullopt as moduleFile's empty text.
    virtual std::optional<QDateTime> databaseDate(qint32 id) = 0;
    // A row of PARAMETRI; empty when missing or NULL. Attaches when closed and
    // closes again afterwards; a failure to attach throws FbError.
    virtual QString parameter(const QString& name) = 0;

    // Writes: open on demand, commit; a failure rolls back, so nothing
    // changes, and throws FbError. A missing row is not created.
    virtual void setModuleVersion(qint32 id, const QString& version) = 0;
    virtual void setParameter(const QString& name, const QString& value) = 0;
    // A notice for the business system's users (web_msgs), dated `at`.
    virtual void recordWebMessage(const QDateTime& at, const QString& text) = 0;
};

} // namespace vz
