/*
 * Creates a real Firebird database from the repository's schema and drops it when the object goes.
 * The constructor settles the file path first, because each direct attach, whether to create,
 * change or drop, takes its settings from that path and the chosen location. For the shared alias
 * file it also holds a machine-wide lock from before the first drop until after the last. Tests
 * connect with settings(), while exec() makes a separate connection straight to the file.
 */
#include "common/db/TestDatabase.h"

#include "config/firebird/FbError.h"
#include "config/firebird/FbStatement.h"
#include "config/firebird/FbTransaction.h"
#include "dbsetup/FbDatabaseCreator.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>

#ifndef VZ_REPO_SOURCE_DIR
#error "VZ_REPO_SOURCE_DIR must name the repository (set by tests/common/db/CMakeLists.txt)"
#endif

namespace vz::test {

namespace {

const QString LoopbackServer = QStringLiteral("127.0.0.1");

QString aliasFile()
{
    const QString path = qEnvironmentVariable("VZ_TEST_ALIAS_DB");
    if (path.isEmpty())
        throw std::runtime_error("VZ_TEST_ALIAS_DB is not set: run eval \"$(bash tools/firebird-server.sh)\" first");
    return path;
}

} // namespace

ConnectionSettings TestDatabase::credentials()
{
    const QString password = qEnvironmentVariable("ISC_PASSWORD");
    // The constructor comes here first, so a missing password stops it before a lock or folder is
    // taken.
    if (password.isEmpty())
        throw std::runtime_error(
            "ISC_PASSWORD is not set: run eval \"$(bash tools/firebird-server.sh)\" before the database tests");
    const QString user = qEnvironmentVariable("ISC_USER");
    return {QString(), QString(), user.isEmpty() ? QStringLiteral("SYSDBA") : user, password};
}

QString TestDatabase::schemaSql()
{
    // The path is fixed at build time, so the tests find the schema from whatever folder they run
    // in.
    const QString path = QStringLiteral(VZ_REPO_SOURCE_DIR "/db/config-schema.sql");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return QString::fromUtf8(file.readAll());
}

TestDatabase::TestDatabase(Location location)
    : m_location(location)
{
    const ConnectionSettings who = credentials();
    if (location == Location::ConfigKntAlias) {
        m_filePath = aliasFile();
        // Read-only is enough for flock, so a lock file made by another user still serves.
        m_aliasTurn = UniqueFd(::open("/tmp/vz-test-configknt.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0644));
        // Blocks until the other run lets go. The descriptor is a member, so it outlives the
        // destructor's drop() and the next run cannot start on a file still being dropped.
        if (m_aliasTurn.valid() && ::flock(m_aliasTurn.get(), LOCK_EX) != 0)
            throw std::runtime_error("cannot wait for the ConfigKNT alias database");
        // Must follow the lock, or it could drop the database another run is using. The remove()
        // after it takes care of a file that could not be attached and dropped.
        drop(); // a file left by an earlier run
        QFile::remove(m_filePath);
    } else {
        m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vz-fbtest-XXXXXX"));
        if (!m_folder->isValid())
            throw std::runtime_error("cannot make a temp folder: " + m_folder->errorString().toStdString());
        // The server may run as its own user ("firebird"); it must be able to create the file here.
        QFile::setPermissions(m_folder->path(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
                | QFileDevice::ExeOther);
        m_filePath = m_folder->filePath(QStringLiteral("config.fdb"));
    }
    createConfigDatabase(fileSettings(), schemaSql());
}

TestDatabase::~TestDatabase()
{
    // Runs while the members still exist, so the database goes before its temp folder and before
    // the lock.
    drop();
}

ConnectionSettings TestDatabase::fileSettings() const
{
    ConnectionSettings settings = credentials();
    // An empty server name selects the embedded engine; the other two locations go through the
    // server on the loopback address.
    settings.server = m_location == Location::EmbeddedTempFile ? QString() : LoopbackServer;
    settings.database = m_filePath;
    return settings;
}

ConnectionSettings TestDatabase::settings() const
{
    ConnectionSettings settings = fileSettings();
    // Only the database name differs from fileSettings(): the alias replaces the path, so the
    // program's own alias lookup is exercised.
    if (m_location == Location::ConfigKntAlias)
        settings.database = QStringLiteral("ConfigKNT");
    return settings;
}

void TestDatabase::exec(const QString& sql, const QVariantMap& params) const
{
    // Locals are destroyed in reverse order, so the statement goes before its transaction and the
    // transaction before the connection.
    FbConnection connection;
    connection.setSettings(fileSettings());
    connection.open();
    FbTransaction transaction(connection);
    FbStatement statement(connection, transaction);
    statement.setSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        statement.setParam(it.key(), it.value());
    statement.execute();
    transaction.commit();
}

void TestDatabase::drop() noexcept
{
    // Only FbError is caught, and fileSettings() reads ISC_PASSWORD again: it has to stay set for
    // the life of the object, since another exception leaving a noexcept function ends the
    // process.
    try {
        FbConnection connection;
        connection.setSettings(fileSettings());
        connection.open();
        connection.dropDatabase();
    } catch (const FbError&) {
        // Nothing there to drop, or still in use by the test; the temp folder goes anyway.
    }
}

} // namespace vz::test
