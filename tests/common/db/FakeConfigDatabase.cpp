/*
 * Answers the CONFIG database calls from in-memory maps and lists, copying how the real layer
 * treats connections, limits and missing rows. A connection is only a flag, but it decides the
 * answers: some methods open it on demand, others return nothing while it is closed. Writers open
 * the connection, check the text and only then touch a row, so a refused value leaves the tables
 * as they were. Tests fill the public tables directly, with no connection needed.
 */
#include "common/db/FakeConfigDatabase.h"

#include "support/LocalProgInfo.h"

#include <algorithm>

namespace vz::test {

namespace {

constexpr qsizetype MaxParameterBytes = 32765;
constexpr qsizetype VersionChars = 30; // MODUL.VERZIJA
constexpr qsizetype ParameterValueChars = 2000; // PARAMETRI.VREDNOST

// A text parameter is checked by the layer before the server sees it, then
// against its column by the server.
void checkText(const QString& value, int position, qsizetype columnChars)
{
    // Measured in UTF-8 bytes, and before the column check: 32766 plain letters break both limits,
    // but this message is the one reported.
    if (value.toUtf8().size() > MaxParameterBytes) {
        throw FbError(
            QStringLiteral("Parametar %1: tekst je duži od %2 bajtova.").arg(position).arg(MaxParameterBytes));
    }
    // Columns count whole characters, so UCS-4 is used: an emoji takes two QString units but
    // counts as one here. A version of 31 letters gives "expected length 30, actual 31".
    const qsizetype chars = value.toUcs4().size();
    if (chars > columnChars) {
        throw FbError(QStringLiteral("Dynamic SQL Error\n"
                                     "-SQL error code = -303\n"
                                     "-arithmetic exception, numeric overflow, or string truncation\n"
                                     "-string right truncation\n"
                                     "-expected length %1, actual %2")
                          .arg(columnChars)
                          .arg(chars),
            FakeConfigDatabase::truncationCodes());
    }
}

} // namespace

FakeConfigDatabase::FakeConfigDatabase(ConnectionSettings settings)
    : m_settings(std::move(settings))
{
}

ConnectionSettings FakeConfigDatabase::defaultSettings()
{
    ConnectionSettings settings;
    settings.server = QStringLiteral("127.0.0.1");
    settings.database = QStringLiteral("ConfigKNT");
    settings.user = QStringLiteral("SYSDBA");
    return settings;
}

void FakeConfigDatabase::addModule(qint32 id, const QString& file, int inUse)
{
    Module module;
    module.id = id;
    module.file = file;
    module.inUse = inUse;
    modules.insert(id, module);
}

QString FakeConfigDatabase::unreachableText(const ConnectionSettings& settings)
{
    // The client names the host without the port ("127.0.0.1/3050").
    return QStringLiteral("Unable to complete network request to host \"%1\".\n"
                          "-Failed to establish a connection.")
        .arg(settings.server.trimmed().section(QLatin1Char('/'), 0, 0));
}

QList<long> FakeConfigDatabase::unreachableCodes()
{
    return {335544721, 335544722}; // isc_network_error, isc_net_connect_err
}

QList<long> FakeConfigDatabase::truncationCodes()
{
    return {335544569, 335544436, 335544321, 335544914, 335545033}; // isc_dsql_error .. isc_trunc_limits
}

void FakeConfigDatabase::setServerAndDatabase(const QString& server, const QString& database)
{
    // Unchanged values keep an open connection; a real change closes it, and the next connect()
    // uses the new target.
    if (m_settings.server == server && m_settings.database == database) {
        return;
    }
    close();
    m_settings.server = server;
    m_settings.database = database;
}

void FakeConfigDatabase::connect()
{
    // Comes before the unreachable test, so setUnreachable(true) does not disturb a connection
    // that is already open, and repeated calls do not raise the attach count.
    if (m_connected) {
        return;
    }
    // A blank database name is reported even when the server is set unreachable, and without error
    // codes.
    if (m_settings.database.trimmed().isEmpty()) {
        throw FbError(QStringLiteral("Za vezu sa bazom nije zadata baza."));
    }
    if (m_unreachable) {
        throw FbError(unreachableText(m_settings), unreachableCodes());
    }
    m_connected = true;
    ++m_attaches;
}

void FakeConfigDatabase::openConfig()
{
    connect();
}

void FakeConfigDatabase::close()
{
    m_connected = false;
}

QList<ModuleRow> FakeConfigDatabase::installedModules()
{
    // Opens the connection when needed and leaves it open for the caller, unlike parameter().
    openConfig();
    QList<ModuleRow> rows;
    for (const Module& module : std::as_const(modules)) { // a QMap walks in id order, as ORDER BY ID
        // An empty inUse, standing for NULL, does not equal 1, so such a module is left out.
        if (module.inUse == 1) {
            rows.append({module.id, module.file.value_or(QString())});
        }
    }
    return rows;
}

QString FakeConfigDatabase::moduleFile(qint32 id)
{
    // A closed connection gives an empty text here instead of being opened, the same answer as for
    // a missing module or a NULL file.
    if (!m_connected || !modules.contains(id)) {
        return {};
    }
    return modules.value(id).file.value_or(QString());
}

const FakeConfigDatabase::Alias* FakeConfigDatabase::newestAlias() const
{
    // The highest id wins whatever the order of the list: ids 2, 7, 5 give 7. The pointer leads
    // into aliases and holds only until that list changes.
    const auto newest = std::max_element(
        aliases.cbegin(), aliases.cend(), [](const Alias& a, const Alias& b) { return a.id < b.id; });
    return newest == aliases.cend() ? nullptr : &*newest;
}

QString FakeConfigDatabase::databaseVersion(qint32 id)
{
    if (!m_connected) {
        return {};
    }
    // The CONFIG database's version stands in its own module row, the business database's in the
    // newest alias; other ids have none.
    if (id == ModuleId::ConfigDatabase) {
        return modules.contains(id) ? modules.value(id).version.value_or(QString()) : QString();
    }
    if (id == ModuleId::BusinessDatabase) {
        const Alias* alias = newestAlias();
        return alias ? alias->version.value_or(QString()) : QString();
    }
    return {};
}

std::optional<QDateTime> FakeConfigDatabase::databaseDate(qint32 id)
{
    if (!m_connected) {
        return std::nullopt;
    }
    if (id == ModuleId::ConfigDatabase) {
        return modules.contains(id) ? modules.value(id).lastUpdate : std::nullopt;
    }
    if (id == ModuleId::BusinessDatabase) {
        const Alias* alias = newestAlias();
        return alias ? alias->lastUpdate : std::nullopt;
    }
    return std::nullopt;
}

QString FakeConfigDatabase::parameter(const QString& name)
{
    // Closes only what it opened itself: a caller's open connection stays open, while a call on a
    // closed one costs one attach and ends closed again.
    const bool openedHere = !m_connected;
    if (openedHere) {
        openConfig();
    }
    QString value = parameters.value(name).value_or(QString());
    if (openedHere) {
        close();
    }
    return value;
}

void FakeConfigDatabase::setModuleVersion(qint32 id, const QString& version)
{
    openConfig();
    // Checked before the row is looked up, so a text that is too long is refused even for a module
    // that does not exist.
    checkText(version, 1, VersionChars);
    // operator[] on a QMap would insert a missing key, so without this test an update would create
    // the row.
    if (modules.contains(id)) {
        modules[id].version = version;
    }
}

void FakeConfigDatabase::setParameter(const QString& name, const QString& value)
{
    openConfig();
    checkText(value, 1, ParameterValueChars);
    if (parameters.contains(name)) {
        parameters[name] = value;
    }
}

void FakeConfigDatabase::recordWebMessage(const QDateTime& at, const QString& text)
{
    openConfig();
    // In field order after the time: status 3, the text, fromUser and toUser -1, kind 3, priority
    // 2.
    webMessages.append({at, 3, text, -1, -1, 3, 2});
}

} // namespace vz::test
