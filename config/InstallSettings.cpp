#include "config/InstallSettings.h"

#include "config/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vz {

namespace {

const QString DatabaseSection = QStringLiteral("Database");
const QString NetworkSection = QStringLiteral("Network");
const QString ProgramsSection = QStringLiteral("Programs");

QString quoted(const QString& path)
{
    return QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QString readPasswordFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        throw InstallSettingsError(QStringLiteral("Fajl sa lozinkom baze ne postoji: %1").arg(quoted(path)).toStdString());
    }
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    if (info.permissions() & others) {
        throw InstallSettingsError(
            QStringLiteral("Fajl sa lozinkom baze %1 smeju da čitaju i drugi korisnici. Dozvolite pristup samo vlasniku (chmod 600).")
                .arg(quoted(path))
                .toStdString());
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw InstallSettingsError(
            QStringLiteral("Fajl sa lozinkom baze %1 ne može da se pročita: %2").arg(quoted(path), file.errorString()).toStdString());
    }
    // The first line is the password; a trailing line break is not part of it.
    return QString::fromUtf8(file.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
}

} // namespace

InstallSettings InstallSettings::load(const QString& programFolder)
{
    QStringList candidates;
    const QString fromEnvironment = qEnvironmentVariable("VAZAZEZADUZ_CONF");
    if (!fromEnvironment.isEmpty()) {
        candidates << fromEnvironment;
    }
    candidates << QDir(programFolder).filePath(QLatin1String(FileName))
               << QStringLiteral("/etc/vazazezaduz/") + QLatin1String(FileName);
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(candidate)) {
            return fromFile(candidate);
        }
    }
    return {};
}

InstallSettings InstallSettings::fromFile(const QString& path)
{
    TIniFile ini;
    try {
        ini = TIniFile::fromFile(path);
    } catch (const std::runtime_error& error) {
        throw InstallSettingsError(error.what());
    }
    InstallSettings settings;
    settings.sourcePath = path;
    const auto take = [&ini](const QString& section, const QString& key, QString& field) {
        if (ini.hasKey(section, key)) {
            field = ini.readString(section, key);
        }
    };
    // An empty Server opens the database file with the embedded engine.
    take(DatabaseSection, QStringLiteral("Server"), settings.server);
    take(DatabaseSection, QStringLiteral("Database"), settings.database);
    take(DatabaseSection, QStringLiteral("User"), settings.user);
    take(DatabaseSection, QStringLiteral("PasswordFile"), settings.passwordFile);
    take(ProgramsSection, QStringLiteral("DefaultUpdaterPath"), settings.defaultUpdaterPath);
    take(ProgramsSection, QStringLiteral("DefaultListografPath"), settings.defaultListografPath);
    for (const QString& host : ini.readString(NetworkSection, QStringLiteral("PingHosts")).split(QLatin1Char(';'))) {
        if (!host.trimmed().isEmpty()) {
            settings.pingHosts << host.trimmed();
        }
    }
    const QString requireDigest = ini.readString(QStringLiteral("Updates"), QStringLiteral("RequireDigest")).trimmed();
    settings.requireDigest = requireDigest == QStringLiteral("1") || requireDigest.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    if (!settings.passwordFile.isEmpty() && QFileInfo(settings.passwordFile).isRelative()) {
        settings.passwordFile = QFileInfo(path).absoluteDir().filePath(settings.passwordFile);
    }
    return settings;
}

QStringList InstallSettings::pingList() const
{
    return pingHosts.isEmpty() ? QString::fromLatin1(BuiltInPingHosts).split(QLatin1Char(';')) : pingHosts;
}

ConnectionSettings InstallSettings::connectionSettings() const
{
    ConnectionSettings connection;
    connection.server = server;
    connection.database = database;
    connection.user = user;
    connection.password = passwordFile.isEmpty() ? qEnvironmentVariable("ISC_PASSWORD") : readPasswordFile(passwordFile);
    return connection;
}

} // namespace vz
