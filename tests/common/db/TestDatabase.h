#pragma once

#include "config/firebird/FbConnection.h"
#include "platform/UniqueFd.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

namespace vz::test {

// A fresh CONFIG database (schema from db/config-schema.sql) for one test,
// dropped again when the object goes. Throws when it cannot be made, with the
// reason in the text; ISC_PASSWORD must be set (tools/firebird-server.sh
// prints the export).
class TestDatabase {
public:
    enum class Location {
        ServerTempFile, // a file in its own temp folder, through the server on 127.0.0.1
        ConfigKntAlias, // the file of the server's alias "ConfigKNT" (env VZ_TEST_ALIAS_DB), recreated
        EmbeddedTempFile // a file in its own temp folder, opened by the embedded engine in this process
    };

    explicit TestDatabase(Location location = Location::ServerTempFile);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // How the program would connect to it (for ConfigKntAlias: server
    // "127.0.0.1", database "ConfigKNT").
    ConnectionSettings settings() const;
    // The database file.
    QString filePath() const { return m_filePath; }

    // Runs one statement with named parameters in a transaction of its own and commits.
    void exec(const QString& sql, const QVariantMap& params = {}) const;

    // SYSDBA and ISC_PASSWORD from the environment; throws when it is not set.
    static ConnectionSettings credentials();
    static QString schemaSql();

private:
    // Attaches directly to the file (through the server or embedded).
    ConnectionSettings fileSettings() const;
    void drop() noexcept;

    Location m_location;
    // The alias names one file for the whole machine: runs of the tests side by side take turns.
    UniqueFd m_aliasTurn;
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_filePath;
};

} // namespace vz::test
